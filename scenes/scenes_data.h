// The data set a benchmark runs on, in a scratch folder of its own.
#pragma once

// Copies the packed data set saf into a new temporary folder and points the game and home data
// roots at it, so nothing a run saves lands beside the build; the file index is built. 0, with
// a message naming who on stderr, when that cannot be done.
int scenes_data_scratch(const char *saf, const char *who);
// Removes the folder the last scenes_data_scratch made; 1 when it is gone.
int scenes_data_scratch_remove(void);
