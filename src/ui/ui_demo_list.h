// The demo list the Playback page shows: data names under "demos/" ending ".zvdemo" and their
// display names (file name without directory and extension), built at start from the file list
// and refreshed from the home folder when the page opens.
#pragma once

// Builds the list from a file list (null-terminated); returns the count. With debug level on
// each pair is logged.
int ui_demo_list_build(const char *const *file_list);
// Adds the demos of the home folder's "demos/" that the list lacks (recorded, named or moved
// to a backup since it was built); returns how many.
int ui_demo_list_refresh(void);
void ui_demo_list_free(void);
int ui_demo_count(void);
// Data name and display name of demo i; null outside the list.
const char *ui_demo_name(int i);
const char *ui_demo_display_name(int i);
