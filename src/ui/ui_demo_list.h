// The demo list the Playback page shows: data names under "demos/" ending ".zvdemo" and their
// display names (file name without directory and extension), built at start from the file list.
#pragma once

// Builds the list from a file list (null-terminated); returns the count. With debug level on
// each pair is logged.
int ui_demo_list_build(const char *const *file_list);
void ui_demo_list_free(void);
int ui_demo_count(void);
// Data name and display name of demo i; null outside the list.
const char *ui_demo_name(int i);
const char *ui_demo_display_name(int i);
