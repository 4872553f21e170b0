// What the Agones SDK sidecar sends: a GameServer reply or a line of its watch stream, read for
// the GameServer's state. Its length is the input's, nothing is zero-terminated.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/zvserver/zvserver_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 16) return 0;
    // A copy of exactly the input's length, so reading past it is caught.
    char *text = (char *)malloc(size ? size : 1);
    memcpy(text, data, size);
    char state[32];
    if (zvserver_agones_state(text, (int)size, state, sizeof state)) {
        size_t n = strlen(state);
        if (n == 0 || n >= sizeof state) abort();
    }
    free(text);
    return 0;
}
