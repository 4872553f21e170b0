// Files sent by clients: "sendfile" opens a part file in the upload folder, "sendpart -" parts
// append raw bytes, "namefile NAME" gives it its name. The sender is a stranger: names are
// plain file names, sizes are capped, the folder has a quota of bytes and files, a part without
// an open offer is dropped, and nothing already in the folder is written through or replaced:
// the part file is created anew (never opened through a link someone left in its place) and a
// finished file only takes a name nothing has.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/zvserver/zvserver.h"

namespace {

const char OFFER[] = "sendfile";
const char PART[] = "sendpart -";
const char NAME[] = "namefile ";
const int NAME_MAX_CHARS = 200;

void answer(zvserver *s, zvserver_client *c, const char *text) {
    zvserver_queue(s, c, NET_M_COMMAND, text, (int)strlen(text));
}

int starts(const uint8_t *b, int len, const char *prefix) {
    int n = (int)strlen(prefix);
    return len >= n && memcmp(b, prefix, (size_t)n) == 0;
}

void part_name(const zvserver *s, const zvserver_client *c, char *out, size_t size) {
    snprintf(out, size, ".part%d", zvserver_slot(s, c));
}

int open_folder(const zvserver *s) {
    return open(s->cfg.upload_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Letters, digits, '_' and '.', not starting with '.': never a path, never hidden.
int name_ok(const char *name) {
    if (!name[0] || name[0] == '.') return 0;
    for (const char *p = name; *p; p++)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
              *p == '_' || *p == '.'))
            return 0;
    return 1;
}

// The folder's stored files (part files and anything hidden left out): how many, how large.
void folder_use(int dir, int *files, long long *bytes) {
    *files = 0;
    *bytes = 0;
    int fd = dup(dir);
    DIR *d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0) close(fd);
        return;
    }
    rewinddir(d);
    while (dirent *e = readdir(d)) {
        struct stat st;
        if (e->d_name[0] == '.' || fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        (*files)++;
        if (S_ISREG(st.st_mode)) *bytes += st.st_size;
    }
    closedir(d);
}

void deny(zvserver *s, zvserver_client *c, const char *why) {
    zvserver_log(s, "slot %d: file refused: %s", zvserver_slot(s, c), why);
    zvserver_upload_drop(s, c);
    answer(s, c, "senddenied");
}

// The part file, created here and now: whatever had its name (a stale part, or a link planted
// to make us write elsewhere) is removed, not followed.
FILE *create_part(int dir, const char *name) {
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(dir, name, flags, 0600);
    if (fd < 0 && errno == EEXIST && unlinkat(dir, name, 0) == 0)
        fd = openat(dir, name, flags, 0600);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, "wb");
    if (!f) close(fd);
    return f;
}

void offer(zvserver *s, zvserver_client *c) {
    zvserver_upload_drop(s, c);
    if (!s->cfg.upload_dir[0]) {
        deny(s, c, "this server takes no files");
        return;
    }
    int dir = open_folder(s);
    if (dir < 0) {
        deny(s, c, "cannot open the upload folder");
        return;
    }
    int files;
    long long bytes;
    folder_use(dir, &files, &bytes);
    long long quota = (long long)s->cfg.upload_quota_mb * 1024 * 1024;
    if (files >= s->cfg.upload_max_files || bytes >= quota) {
        close(dir);
        deny(s, c, "the upload folder is full");
        return;
    }
    char name[32];
    part_name(s, c, name, sizeof name);
    c->upload = create_part(dir, name);
    close(dir);
    if (!c->upload) {
        deny(s, c, "cannot write the upload folder");
        return;
    }
    long long room = quota - bytes, cap = (long long)s->cfg.upload_max_kb * 1024;
    c->upload_room = (long)(room < cap ? room : cap);
    c->upload_bytes = 0;
    answer(s, c, "sendready");
}

void part(zvserver *s, zvserver_client *c, const uint8_t *b, int len) {
    if (!c->upload) return; // no offer open: a stray or hostile part
    int n = len - (int)strlen(PART);
    if (c->upload_bytes + n > c->upload_room) {
        deny(s, c, "too large");
        return;
    }
    if (fwrite(b + strlen(PART), 1, (size_t)n, c->upload) != (size_t)n) {
        deny(s, c, "write failed");
        return;
    }
    c->upload_bytes += n;
}

void finish(zvserver *s, zvserver_client *c, const uint8_t *b, int len) {
    if (!c->upload) return;
    char name[NAME_MAX_CHARS + 1];
    int n = len - (int)strlen(NAME);
    if (n > NAME_MAX_CHARS || n <= 0) {
        deny(s, c, "bad name");
        return;
    }
    memcpy(name, b + strlen(NAME), (size_t)n);
    name[n] = 0;
    if (strlen(name) != (size_t)n || !name_ok(name)) {
        deny(s, c, "bad name");
        return;
    }
    int ok = fclose(c->upload) == 0;
    c->upload = nullptr;
    char from[32], to[NAME_MAX_CHARS + 16];
    part_name(s, c, from, sizeof from);
    int dir = open_folder(s);
    // A name already taken keeps its file; the new one takes the first free ".N" name.
    int stored = 0;
    snprintf(to, sizeof to, "%s", name);
    for (int k = 1; ok && dir >= 0 && k <= 100; k++) {
        if (renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) {
            stored = 1;
            break;
        }
        if (errno != EEXIST) break;
        snprintf(to, sizeof to, "%s.%d", name, k);
    }
    if (!stored) {
        if (dir >= 0) unlinkat(dir, from, 0);
        zvserver_log(s, "slot %d: file %s could not be stored", zvserver_slot(s, c), name);
    } else {
        zvserver_log(s, "slot %d (%s) sent %s/%s (%ld bytes)", zvserver_slot(s, c), c->name,
                     s->cfg.upload_dir, to, c->upload_bytes);
    }
    if (dir >= 0) close(dir);
}

} // namespace

void zvserver_upload_drop(zvserver *s, zvserver_client *c) {
    if (!c->upload) return;
    fclose(c->upload);
    c->upload = nullptr;
    char name[32];
    part_name(s, c, name, sizeof name);
    int dir = open_folder(s);
    if (dir < 0) return;
    unlinkat(dir, name, 0);
    close(dir);
}

int zvserver_upload_text(zvserver *s, zvserver_client *c, const uint8_t *b, int len) {
    if (len == (int)strlen(OFFER) && starts(b, len, OFFER)) {
        offer(s, c);
        return 1;
    }
    if (starts(b, len, PART)) {
        part(s, c, b, len);
        return 1;
    }
    if (starts(b, len, NAME)) {
        finish(s, c, b, len);
        return 1;
    }
    return 0;
}
