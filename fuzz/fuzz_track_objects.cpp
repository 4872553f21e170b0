// The track object files over arbitrary text: billboards, statues, decals, flaggers and cameras
// (downloaded tracks carry them), then the object grid and a save of what was read.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/zv_alloc.h"
#include "track/track_flaggers.h"
#include "track/track_objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    int mode = data[0] % 5, checkpoints = data[1];
    std::string text((const char *)data + 2, size - 2);
    track_objects_free();
    switch (mode) {
    case 0:
        track_billboards_parse(text.c_str());
        zv_free(track_billboards_format());
        break;
    case 1:
        track_statues_parse(text.c_str());
        track_objects_grid_rebuild();
        zv_free(track_statues_format());
        break;
    case 2:
        track_decals_parse(text.c_str());
        break;
    case 3:
        track_flaggers_parse(text.c_str(), checkpoints);
        break;
    default:
        track_cameras_parse(text.c_str());
        for (int i = 0; i < OBJECTS_CAMERA_GATES; i++)
            track_camera_for_checkpoint(i);
        break;
    }
    track_objects_free();
    return 0;
}
