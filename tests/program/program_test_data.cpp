// The game links the digest of the data built with it; the start-up tests here run against the
// data set in the build tree, so the digest is that set's.
#include "data/data_check.h"

#include <cstdint>

extern "C" const uint8_t *zv_data_release_digest(void) {
    static uint8_t digest[20];
    static int state; // 0 unread, 1 present, -1 missing
    if (!state) state = data_check_hash_file(ZV_BINARY_DIR "/zzzz.saf", digest) ? 1 : -1;
    return state > 0 ? digest : nullptr;
}
