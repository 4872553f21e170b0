// The one way the game writes a file: whole, to a temporary name beside it, flushed and synced to
// the disk, and only then renamed over the file. A kill, a crash or a full disk therefore leaves
// either the old file or the new one, each whole; a failed save keeps the old file and tells the
// user which file could not be written and why.
#pragma once

#include <cstddef>

#include "data/data_file.h"

enum {
    // The file being replaced is kept beside the new one as "%s.~N~" (the first free N).
    DATA_SAVE_KEEP_OLD = 1,
};

// Opens a writer for name ('@' names resolve to the home directory; folders along the way are
// made). The bytes go to temp when given (resolved the same way), else to name + ".tmp". Null,
// with a message, when the temporary cannot be made. Write with data_write, data_printf...
data_file *data_save_open(const char *name, const char *temp = nullptr, int flags = 0);
// Flushes, syncs, closes and renames the temporary over the file; 1 when the new file is in
// place. On any failure the temporary is removed, the old file stays and a message says so.
int data_save_close(data_file *f);
// Drops the temporary of an open save; the old file stays untouched.
void data_save_abandon(data_file *f);
// The whole of bytes as name.
int data_save_bytes(const char *name, const void *bytes, size_t len, int flags = 0);
// A byte copy of from (a path, or an '@' name in the home directory) saved as to.
int data_save_copy(const char *from, const char *to);
