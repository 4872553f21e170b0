// Whole-file saves: temporary, flush, sync, rename; on failure the old file stays.
#include "data/data_save.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "base/zv_alloc.h"
#include "base/zv_message.h"

namespace {

// Heap copy of s with its terminator, freed later by free_names.
char *copy_text(const char *s) {
    size_t n = strlen(s) + 1;
    char *d = (char *)zv_alloc(n);
    memcpy(d, s, n);
    return d;
}

void free_names(data_file *f) {
    zv_free(f->save_temp);
    zv_free(f->save_path);
    f->save_temp = f->save_path = nullptr;
}

// The rename itself must reach the disk too: sync the folder that holds the file.
void sync_folder(const char *path) {
    // "saves/a.txt" syncs "saves", "/a.txt" syncs "/" and "a.txt" syncs ".".
    char dir[DATA_PATH_MAX + 1];
    const char *slash = strrchr(path, '/');
    size_t n = slash ? (size_t)(slash - path) : 0;
    if (n == 0 || n > DATA_PATH_MAX) {
        snprintf(dir, sizeof dir, "%s", slash ? "/" : ".");
    } else {
        memcpy(dir, path, n);
        dir[n] = 0;
    }
    int fd = open(dir, O_RDONLY | O_DIRECTORY);
    // A folder that cannot be opened is not synced; the save has already succeeded by then.
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

void report(const char *path, int err, int kept) {
    // An error of 0 is reported as EIO so the message always names a cause.
    zv_message_add("Can't write \"%.900s\": %s%s", path, strerror(err ? err : EIO),
                   kept ? "; the old file is kept" : "");
}

} // namespace

data_file *data_save_open(const char *name, const char *temp, int flags) {
    if (!name) return nullptr;
    char path[DATA_PATH_MAX + 1], tmp[DATA_PATH_MAX + 1];
    int ok = data_home_path(name, path, sizeof path);
    if (ok && temp)
        ok = data_home_path(temp, tmp, sizeof tmp);
    else if (ok)
        ok = snprintf(tmp, sizeof tmp, "%s.tmp", path) < (int)sizeof tmp;
    // A temporary equal to the target would be renamed onto itself, so it is refused.
    if (!ok || strcmp(path, tmp) == 0) {
        zv_message_add("Can't write \"%.900s\": no place for it", name);
        return nullptr;
    }
    // Cleared so report sees 0, and thus EIO, if data_open fails without setting errno.
    errno = 0;
    data_file *f = data_open(tmp, "wb");
    if (!f) {
        report(path, errno, 0);
        return nullptr;
    }
    f->save_temp = copy_text(tmp);
    f->save_path = copy_text(path);
    f->save_flags = flags;
    return f;
}

void data_save_abandon(data_file *f) {
    if (!f) return;
    if (f->file) fclose(f->file);
    f->file = nullptr;
    if (f->save_temp) remove(f->save_temp);
    free_names(f);
    zv_free(f);
}

int data_save_close(data_file *f) {
    if (!f) return 0;
    // A file not opened by data_save_open is closed as usual.
    if (!f->save_temp) return data_close(f);
    int err = 0;
    // The steps are flush, sync, close, optional backup, then rename; the first error stops the
    // rest, and the old file stays until the rename.
    if (fflush(f->file) != 0 || ferror(f->file)) err = errno ? errno : EIO;
    if (!err && fsync(fileno(f->file)) != 0) err = errno;
    if (fclose(f->file) != 0 && !err) err = errno ? errno : EIO;
    f->file = nullptr;
    if (!err && (f->save_flags & DATA_SAVE_KEEP_OLD) && !data_backup(f->save_path))
        err = errno ? errno : EIO;
    if (!err && rename(f->save_temp, f->save_path) != 0) err = errno;
    if (err) {
        report(f->save_path, err, 1);
        data_save_abandon(f);
        return 0;
    }
    // Reached only after the rename succeeded, so the new directory entry is made durable too.
    sync_folder(f->save_path);
    free_names(f);
    zv_free(f);
    return 1;
}

int data_save_bytes(const char *name, const void *bytes, size_t len, int flags) {
    data_file *f = data_save_open(name, nullptr, flags);
    if (!f) return 0;
    // A zero length writes nothing and still replaces the file with an empty one.
    if (len > 0 && fwrite(bytes, 1, len, f->file) != len) {
        report(f->save_path, errno, 1);
        data_save_abandon(f);
        return 0;
    }
    return data_save_close(f);
}

int data_save_copy(const char *from, const char *to) {
    char src[DATA_PATH_MAX + 1];
    // The source resolves through the home directory like to.
    if (!data_home_path(from, src, sizeof src)) return 0;
    FILE *in = fopen(src, "rb");
    if (!in) return 0;
    data_file *out = data_save_open(to);
    if (!out) {
        fclose(in);
        return 0;
    }
    char buf[65536];
    size_t n;
    int ok = 1;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0)
        if (fwrite(buf, 1, n, out->file) != n) break;
    if (ferror(in)) ok = 0;
    fclose(in);
    if (!ok) {
        data_save_abandon(out);
        return 0;
    }
    return data_save_close(out);
}
