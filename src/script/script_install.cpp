// Until the simulation calls the script host plainly, the host takes its place in the track
// loader's, the race tic's and the demo player's steps.
#include "demo/demo.h"
#include "race/race.h"
#include "script/script.h"
#include "track/track_hooks.h"

void script_install(void) {
    track_steps.script_reset = script_reset;
    track_steps.script_run = script_run;
    race_steps.script_tic = script_tic;
    demo_sink.script = script_message;
}
