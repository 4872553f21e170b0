// The track module's log: progress lines, messages for the user, and the verbose level.
#pragma once

// Log line tap for tests and tools: receives every line the track module logs.
extern void (*track_log_tap)(const char *line); // seam: tests and tools read the log

// Logs through the platform log (and the tap).
void track_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// A message the user should see: the message log (which also writes the platform log).
void track_message(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Verbose level of the program (command line): 1 logs progress details, 2 also digests.
extern int track_verbose;
