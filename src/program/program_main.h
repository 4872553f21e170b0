// The program: start-up in its fixed order, the main loop, shutdown in its fixed order.
#pragma once

enum { PROGRAM_GO_ON = -1 };

// The whole run; returns the process exit code.
int program_main(int argc, char **argv);
// Start-up up to the main loop: PROGRAM_GO_ON when the loop is to run, else the exit code (what
// start-up had opened is closed again where the run gets that far).
int program_start(int argc, char **argv);
// Shutdown after the main loop; returns the exit code.
int program_shutdown(void);

// 1 when a GL context draws this run's frames; 0 on a back end without one (nothing is drawn).
int program_drawing(void);
// The window takes the "Video Mode" of the settings now.
void program_switch_video_mode(void);
// 1 when the generic bike models match the shipped ones (online play needs it).
int program_stock_models(void);
// SHA-1 over the seven generic model files as 40 hex digits.
void program_generic_models_digest(char hex[41]);
