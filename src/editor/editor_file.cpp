// The editor's one file writer: every file it writes goes through editor_write_file, so a save
// never leaves half a file behind. Names are game-relative ('@'): writes land in the home folder.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "data/data_file.h"
#include "editor/editor_save.h"

enum { WRITE_BLOCK = 1 << 20 };

int editor_write_file(const char *name, const void *data, size_t len) {
    if (!name || name[0] != '@' || (!data && len)) return 0;
    char tmp[DATA_NAME_MAX + 1];
    int n = snprintf(tmp, sizeof tmp, "%s.tmp~", name);
    if (n < 0 || (size_t)n >= sizeof tmp) return 0;
    data_file *f = data_open(tmp, "wb");
    if (!f) return 0;
    int ok = 1;
    const char *p = (const char *)data;
    for (size_t done = 0; ok && done < len;) {
        int chunk = len - done > WRITE_BLOCK ? WRITE_BLOCK : (int)(len - done);
        ok = data_write(f, p + done, chunk) == chunk;
        done += (size_t)chunk;
    }
    // The bytes reach the disk before the name moves: a crash leaves the old file or the new.
    ok = ok && fflush(f->file) == 0 && fsync(fileno(f->file)) == 0;
    ok = data_close(f) && ok;
    if (ok) ok = data_rename(tmp, name);
    if (!ok) {
        char path[DATA_NAME_MAX + 1];
        if (data_home_path(tmp, path, sizeof path)) remove(path);
    }
    return ok;
}
