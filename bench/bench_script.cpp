// The default track's frills script at work, headless: the track loads with its script and 40
// robots through the game's own loader, the field rides 20 s past the gate drop, then the
// script's tic and frame handlers are timed call by call (median and mean microseconds), and
// race tics are timed in alternating blocks with and without the script's tic call, so its share
// of a 40-robot tic shows beside the tic without it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_input_ride.h"
#include "data/data_index.h"
#include "race/race.h"
#include "robot/robot_race.h"
#include "script/script.h"
#include "session/session.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "track/track_objects.h"

namespace {

double now(void) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double mean(const std::vector<double> &v) {
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / (double)v.size();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

const int ROBOTS = 40, CALLS = 2000, BLOCK = 256, BLOCKS = 12;

} // namespace

int main(void) {
    char home[] = "/tmp/zv_bench_script_XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("XDG_DATA_HOME", home, 1);
    setenv("ZV_HOME", ZV_BINARY_DIR, 1);
    data_index_build();
    if (!track_scan() || !bike_world_create()) {
        fprintf(stderr, "bench_script: no data set at %s\n", ZV_BINARY_DIR);
        return 1;
    }
    race_fixed_seed = 7;
    int lineup[RACE_SLOTS] = {};
    for (int k = 0; k < ROBOTS; k++)
        lineup[k] = RACE_ROBOT;
    track_select("tracks/pinehollow");
    if (!session_load(lineup, 0, 0, 0, 3, 2)) return 1;
    script_info info;
    script_info_get(&info);
    if (!info.loaded || !info.frills) {
        fprintf(stderr, "bench_script: the track's frills script did not load (%s)\n", info.error);
        return 1;
    }
    while (race.tic < race.gate_drop_tic + 20 * 128)
        session_tic();

    static const float eye[3] = {300, 20, 300}, axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<double> tic_us, frame_us;
    for (int i = 0; i < CALLS; i++) {
        double t0 = now();
        script_tic(race.tic + i);
        double t1 = now();
        script_frame(race.tic + i, eye, axes);
        double t2 = now();
        tic_us.push_back((t1 - t0) * 1e6);
        frame_us.push_back((t2 - t1) * 1e6);
    }

    // Race tics in blocks, the script's tic call on in every other one (the riders-only tic
    // leaves out the script, and the demo step and HUD sample, which do nothing here).
    std::vector<double> with, without;
    for (int b = 0; b < BLOCKS; b++) {
        session_riders_only = b % 2 ? 0 : 1;
        double t0 = now();
        for (int t = 0; t < BLOCK; t++)
            session_tic();
        (b % 2 ? with : without).push_back((now() - t0) / BLOCK * 1e6);
    }
    session_riders_only = 0;
    script_info_get(&info);
    double tic = median(tic_us), frame = median(frame_us), tic_mean = mean(tic_us);
    double plain = median(without), scripted = median(with);
    printf("bench_script: default track frills.js, %d robots, %d calls each\n", ROBOTS, CALLS);
    // Every 32nd tic the script reads the whole running order and every rider's position.
    printf("  tic handler    %8.1f us median, %.1f us mean\n", tic, tic_mean);
    printf("  frame handler  %8.1f us median, %.1f us mean\n", frame, mean(frame_us));
    printf("  race tic       %8.1f us without the script's tic, %.1f us with it\n", plain,
           scripted);
    printf("  script share   %8.2f %% of a %d-robot tic (handler mean / tic without)\n",
           100.0 * tic_mean / plain, ROBOTS);
    printf("  heap           %zu bytes now, %zu at most; error \"%s\"\n", info.heap_bytes,
           info.heap_peak, info.error);
    script_reset();
    std::string cmd = std::string("rm -rf '") + home + "'";
    return system(cmd.c_str()) == 0 ? 0 : 1;
}
