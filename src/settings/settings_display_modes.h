// The display-mode list the "Video Mode" item and the configuration key video_mode choose from,
// built once at start from the platform's modes.
#pragma once

struct platform_display_mode;

// The list: "Default Fullscreen", "Windowed", then "%dx%d" for every platform mode
// with the first mode's colour depth.
enum { SETTINGS_DISPLAY_MODE_NAME = 30 };

struct settings_display_mode {
    char name[SETTINGS_DISPLAY_MODE_NAME];
    int width, height; // 0 x 0: the desktop size (entry 0) or xres x yres (entry 1)
};

enum { SETTINGS_DISPLAY_MODE_FULLSCREEN = 0, SETTINGS_DISPLAY_MODE_WINDOWED = 1 };

// Builds the list from a platform list ended by a zero width (null: no modes); returns the count.
int settings_display_modes_build(const struct platform_display_mode *modes);
void settings_display_modes_free(void);
int settings_display_mode_count(void);
const settings_display_mode *settings_display_mode_at(int i);
// Index of the entry with this name, or -1.
int settings_display_mode_find(const char *name);
