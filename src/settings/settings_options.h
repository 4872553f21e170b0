// The command line: 46 options matched in a fixed order, each writing its settings in the
// registry (the run's own settings, the displays, and the render settings it sets over the
// derived ones). Parsing never ends the process; it reports what to print and the exit code, so
// every option can be checked in a test.
#pragma once

#include <cstdio>

enum { SETTINGS_OPTIONS_GO_ON = -1, SETTINGS_OPTIONS_TEXT_SIZE = 1024 };

struct settings_options_result {
    int exit_code;  // SETTINGS_OPTIONS_GO_ON, or the code to end the process with
    int show_usage; // --help or -h: print the usage to standard output
    char stderr_text[SETTINGS_OPTIONS_TEXT_SIZE]; // what to print to standard error first
};

// Scans argv[1..argc-1] into the registry over what it holds (the defaults and the
// configuration); the entries an option sets are marked given. Stops at the first error.
void settings_options_parse(int argc, char **argv, settings_options_result *out);

// One line per option with its argument and what it does.
void settings_options_usage(FILE *out);
// Number of entries in the option table and the name of entry i in matching order.
int settings_options_count(void);
const char *settings_options_name(int i);
