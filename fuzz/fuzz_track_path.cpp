// A track's path file, as a downloaded track or an author's script brings it: parsed, and when
// it parses, checked against its ground and (when it passes, on the smallest ground only) built
// and drawn. Its length is the input's, nothing is zero-terminated.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/zv_alloc.h"
#include "track/track_build.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 16) return 0;
    char *text = (char *)malloc(size ? size : 1);
    memcpy(text, data, size);
    track_path path;
    char why[TRACK_PATH_WHY_MAX];
    if (track_path_parse(text, size, &path, why, sizeof why)) {
        if (path.count < TRACK_PATH_POINTS_MIN || path.count > TRACK_PATH_POINTS_MAX) abort();
        for (int i = 0; i < path.count; i++)
            if (!std::isfinite(path.points[i].x) || !std::isfinite(path.points[i].width)) abort();
        static float line[3 * 4096];
        track_build_preview(&path, track_path_extent(&path), line, 4096);
        if (track_build_check(&path, track_path_extent(&path), why, sizeof why) &&
            path.size == 513) {
            track_build_files files;
            if (track_build_make(&path, &files, why, sizeof why)) track_build_files_free(&files);
        }
        size_t len = 0;
        zv_free(track_path_format(&path, &len));
    } else if (!why[0]) {
        abort(); // a refusal always says why
    }
    free(text);
    return 0;
}
