// The editor's one file writer: every file it writes goes through the game's atomic save, so a
// save never leaves half a file behind and a failed one keeps the old file. Names are
// game-relative ('@'): writes land in the home folder.
#include "data/data_save.h"
#include "editor/editor_save.h"

int editor_write_file(const char *name, const void *data, size_t len) {
    if (!name || name[0] != '@' || (!data && len)) return 0;
    return data_save_bytes(name, data, len);
}
