// Scanning the file list for tracks.
#include "track/track_list.h"

#include <cstring>
#include <strings.h>

#include "base/zv_alloc.h"
#include "data/data_file.h"
#include "data/data_index.h"
#include "track/track_log.h"
#include "track/track_status.h"

track_list_state track_list;

// A file whose name ends in any of these marks its directory as a track. Each marker begins with
// '/', so the last '/' in a matching name is the marker's own.
static const char *const track_markers[] = {"/terrain.hf", "/terrain.hf.gz", "/terrain.hf.scram",
                                            "/terrain.hf.gz.scram"};

enum { TRACK_LONG_NAME_MAX = 1024 };

// Copies exactly n bytes and terminates them, so s need not end at n.
static char *track_strndup(const char *s, size_t n) {
    char *d = (char *)zv_alloc(n + 1);
    memcpy(d, s, n);
    d[n] = 0;
    return d;
}

void track_list_free(void) {
    for (int i = 0; i < track_list.count; i++) {
        zv_free(track_list.dirs[i]);
        zv_free(track_list.long_names[i]);
    }
    zv_free(track_list.dirs);
    zv_free(track_list.long_names);
    // Zeroing the count, capacity and pointers lets the next add start the arrays afresh.
    memset(&track_list, 0, sizeof track_list);
}

int track_list_find(const char *dir) {
    // An exact match wins over a case-insensitive one: with 'tracks/A' and 'tracks/a' listed,
    // 'tracks/a' finds the second.
    for (int i = 0; i < track_list.count; i++)
        if (strcmp(track_list.dirs[i], dir) == 0) return i;
    for (int i = 0; i < track_list.count; i++)
        if (strcasecmp(track_list.dirs[i], dir) == 0) return i;
    return -1;
}

// The long name: desc's characters up to the first NUL, line feed, carriage return or the end.
static char *track_long_name(const char *dir) {
    // Room for '@', the directory (under 1024 characters, as the scan requires) and '/desc'.
    char name[TRACK_LONG_NAME_MAX + 16];
    snprintf(name, sizeof name, "@%s/desc", dir);
    data_file *f = data_open(name, "rb");
    // Without a desc file, the directory itself is the long name.
    if (!f) return track_strndup(dir, strlen(dir));
    char buf[TRACK_LONG_NAME_MAX];
    size_t n = 0;
    int c;
    // Stops when data_getc gives 0 or less, at a line end, or after 1023 characters; a desc that
    // starts with a line end gives an empty long name.
    while (n + 1 < sizeof buf && (c = data_getc(f)) > 0 && c != '\n' && c != '\r')
        buf[n++] = (char)c;
    data_close(f);
    return track_strndup(buf, n);
}

static void track_list_add(const char *dir, size_t len) {
    if (track_list.count == track_list.capacity) {
        // Both arrays grow together, doubling from 16, so they always share one capacity.
        int cap = track_list.capacity ? track_list.capacity * 2 : 16;
        track_list.dirs = (char **)zv_realloc(track_list.dirs, sizeof(char *) * cap);
        track_list.long_names = (char **)zv_realloc(track_list.long_names, sizeof(char *) * cap);
        track_list.capacity = cap;
    }
    char *d = track_strndup(dir, len);
    track_list.dirs[track_list.count] = d;
    track_list.long_names[track_list.count] = track_long_name(d);
    track_list.count++;
}

int track_scan(void) {
    // A rescan replaces the previous list.
    track_list_free();
    const char *const *files = data_index_build();
    for (int f = 0; files && files[f]; f++) {
        const char *name = files[f];
        size_t len = strlen(name);
        int marked = 0;
        for (const char *m : track_markers) {
            size_t ml = strlen(m);
            if (len >= ml && strcmp(name + len - ml, m) == 0) marked = 1;
        }
        if (!marked) continue;
        // Example: 'tracks/x/terrain.hf.gz' gives the directory 'tracks/x', length 8. A marker at
        // the root gives length 0 and is skipped.
        size_t dlen = (size_t)(strrchr(name, '/') - name);
        if (dlen == 0 || dlen >= TRACK_LONG_NAME_MAX) continue;
        // A track stored in two forms (terrain.hf and terrain.hf.gz) is listed once.
        int seen = 0;
        // The duplicate check ignores case and searches the list from the start.
        for (int i = 0; i < track_list.count && !seen; i++)
            seen = strlen(track_list.dirs[i]) == dlen &&
                   strncasecmp(track_list.dirs[i], name, dlen) == 0;
        if (seen) continue;
        track_pump();
        track_list_add(name, dlen);
    }
    // Insertion sort keeps equal long names in file-list order.
    for (int i = 1; i < track_list.count; i++)
        for (int j = i;
             j > 0 && strcasecmp(track_list.long_names[j - 1], track_list.long_names[j]) > 0; j--) {
            char *t = track_list.dirs[j];
            track_list.dirs[j] = track_list.dirs[j - 1];
            track_list.dirs[j - 1] = t;
            t = track_list.long_names[j];
            track_list.long_names[j] = track_list.long_names[j - 1];
            track_list.long_names[j - 1] = t;
        }
    // At any verbose level, each directory and its long name go to the log after sorting.
    if (track_verbose)
        for (int i = 0; i < track_list.count; i++)
            track_log("%s -> %s\n", track_list.dirs[i], track_list.long_names[i]);
    return track_list.count;
}
