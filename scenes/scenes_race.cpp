#include "scenes/scenes_race.h"

#include "race/race.h"
#include "race/race_robots.h"
#include "robot/robot_race.h"
#include "session/session.h"

int scenes_race_start(const scenes_field *f) {
    static const char *const names[3] = {"mike", "travis", "rick"};
    if (f->robots < 0 || f->robots > 40) return -1;
    int lineup[RACE_SLOTS] = {};
    // The middle of the start pad first, as a small field lines up.
    int first = 20 - f->robots / 2;
    for (int s = first; s < first + f->robots; s++)
        lineup[s] = RACE_ROBOT;
    if (f->human) lineup[first + f->robots] = RACE_HUMAN;
    race_seed(f->seed);
    race_robots_shuffle(f->seed);
    session_race_limits(0, f->laps);
    session_race_lineup(lineup);
    for (int s = first; s < first + f->robots + (f->human ? 1 : 0); s++) {
        if (!session_race_bike(s)) return -1;
        if (s >= first + f->robots) {
            robot_reset_slot(s);
            continue;
        }
        // Learning races: one robot in four explores (faster than its lines, offering what beat
        // them), the rest test lines, the untried first, and rate them by their runs.
        int explorer = f->learning && (s & 3) == 1;
        const char *personality = !f->learning ? names[s % 3] : explorer ? "mike" : "tester";
        robot_set_personality(s, personality, f->seed * 1000 + (unsigned)s);
        robot_reset_slot(s);
        robot_set_explorer(s, explorer);
    }
    session_race_bikes_done();
    session_race_reset();
    return first;
}

void scenes_race_hash(char hex[41]) {
    uint32_t random[RACE_SLOTS];
    robot_random_states(random);
    race_state_hash(random, hex);
}
