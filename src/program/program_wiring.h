// The drawing side of the program (see program_wiring.cpp).
#pragma once

struct platform_window;

// Loads the GL entry points and logs the context strings; 0 when that failed. *major and *minor
// receive the context version, *es 1 for an OpenGL ES context.
int program_gl_start(platform_window *w, int *major, int *minor, int *es);
// Clear colour and the drawing settings from the render settings.
void program_gl_setup(void);
// The ground's GL objects and the GL layer go.
void program_gl_stop(void);
// The HUD's pictures: tachometer, shifter, pit board, title.
void program_load_hud_pictures(void);
// What the simulation reaches up to while a track loads: textures and models, the ground's GL
// objects, the loading screen, the HUD's map and suspension graph; the renderer's name for the
// server. Only a run that draws sets these.
void program_wire_drawing(void);
