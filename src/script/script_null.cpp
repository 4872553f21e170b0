// This build carries no script interpreter. The program links this layer in its place: a track
// that ships a script still loads and races (its scripted objects stay where the track's files
// put them), the log says the script was not run, and script messages are dropped.
#include "script/script.h"

#include "data/data_index.h"
#include "platform/platform.h"

void script_reset(void) {}

void script_run(const char *name, int) {
    if (data_index_exists(name))
        platform_log("Track script %s not run: this build has no script host\n", name);
}

void script_tic(int) {}

void script_message(const char *) {}
