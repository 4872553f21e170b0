// The race server runs no track scripts: it relays their messages. It links this layer in place
// of the script host, so the loading sequence and the tic it shares with the game call these
// and nothing runs.
#include "script/script.h"

void script_reset(void) {}

void script_run(const char *, int) {}

void script_tic(int) {}

void script_frame(int, const float *, const float *) {}

void script_message(const char *) {}
