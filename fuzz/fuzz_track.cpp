// The track's readers over arbitrary input: tileinfo, texturelist and the tile map from memory,
// and a whole terrain load (terrain.hf, tileinfo, tilemap) from a scratch directory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "data/data_file.h"
#include "track/track_terrain.h"
#include "track/track_tiles.h"

static data_file *fuzz_stream(const uint8_t *data, size_t size) {
    // fmemopen may refuse a zero-length buffer, so an empty input gets a one-byte window. The
    // stream is still told its true length, 0.
    FILE *fp = fmemopen((void *)data, size ? size : 1, "rb");
    if (!fp) return nullptr;
    return data_open_stream(fp, 0, (int32_t)size, 0, 0);
}

static void fuzz_write(const std::string &path, const uint8_t *data, size_t size) {
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp) return;
    fwrite(data, 1, size, fp);
    fclose(fp);
}

static std::string fuzz_dir;

static void fuzz_cleanup(void) {
    for (const char *f : {"/terrain.hf", "/tileinfo", "/tilemap"})
        unlink((fuzz_dir + f).c_str());
    rmdir(fuzz_dir.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the reader and is then dropped: 0 reads tileinfo, 1 a texturelist, 2 a
    // tile map, 3 a whole terrain from the scratch folder. For example, a first byte of 7 gives
    // mode 3.
    int mode = data[0] % 4;
    data++;
    size--;
    if (mode < 3) {
        track_terrain_create(3, 1.0f, nullptr);
        data_file *f = fuzz_stream(data, size);
        if (!f) return 0;
        if (mode == 0)
            track_tiles_load_tileinfo(f);
        else if (mode == 1)
            track_tiles_load_texturelist(f);
        else
            track_tilemap_load(f);
        data_close(f);
        // t runs from -1 through tiles.count, so the tile queries also get the index just below
        // the loaded tiles and the one just past them.
        for (int t = -1; t <= tiles.count; t++) {
            float light, full;
            (void)track_tiles_friction(t, 3.0f);
            track_tiles_roll_resist(t, 7.0f, &light, &full);
        }
        (void)track_tile_at(5.0f, 9.0f);
        track_terrain_free();
        return 0;
    }
    std::string &dir = fuzz_dir;
    // The scratch folder is made once per process and removed at exit. Its tileinfo and tilemap
    // never change (the tilemap holds only the first four bytes of the tileinfo text), so only
    // terrain.hf varies between inputs.
    if (dir.empty()) {
        char tmpl[] = "/tmp/zv_fuzz_track_XXXXXX";
        if (!mkdtemp(tmpl)) return 0;
        dir = tmpl;
        atexit(fuzz_cleanup);
        static const uint8_t tileinfo[] = "texture dirt.png\naddtile\n";
        fuzz_write(dir + "/tileinfo", tileinfo, sizeof tileinfo - 1);
        fuzz_write(dir + "/tilemap", tileinfo, 4);
    }
    // Keep the grid small enough for the fuzzer's memory limit.
    char head[33];
    size_t n = size < 32 ? size : 32;
    memcpy(head, data, n);
    head[n] = 0;
    // The header's integer wraps in 32 bits as the scanner reads it.
    if ((int32_t)(uint32_t)strtoul(head, nullptr, 10) > 8) return 0;
    fuzz_write(dir + "/terrain.hf", data, size);
    if (track_terrain_load(dir.c_str())) {
        (void)track_terrain_height(1.5f, 2.5f);
        float n[3];
        track_terrain_normal(-1.0f, 1e9f, n);
    }
    track_terrain_free();
    return 0;
}
