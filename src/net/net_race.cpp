// The network in a race: the server's track and lineup at a race start, remote riders' bikes,
// the server's gate drop, and erosion strokes that travel through the server.
#include <cstring>

#include "bike/bike.h"
#include "demo/demo.h"
#include "net/net_client.h"
#include "race/race.h"
#include "race/race_robots.h"

const char *net_track(void) {
    return net_client.open && net_client.state == NET_LOADED ? net_client.track_dir : nullptr;
}

void net_race_lineup(void) {
    if (race.network && net_client.open)
        race.local_slot = net_client.race_slot < NET_SLOTS ? net_client.race_slot : -1;
}

int net_remote_slot(int slot) {
    return race.network && net_client.open && slot >= 0 && slot < NET_SLOTS &&
           race.lineup[slot] == RACE_REMOTE_HUMAN && bike_world.world;
}

int net_bike_create(int slot) {
    if (!net_remote_slot(slot)) return 0;
    race.present[slot] = 0;
    if (bike_world.bikes[slot].present) bike_destroy(&bike_world.bikes[slot]);
    demo_history_clear_slot(slot);
    bike_record *b = bike_create(slot, race_model_name(net_client.riders[slot].model), 1);
    if (!b) return 0;
    float x, z, heading;
    race_grid_position(slot, &x, &z, &heading);
    bike_place(b, x, z, heading);
    bike_apply_remote_values(b);
    race.present[slot] = 1;
    race.status[slot] = RACE_REPLAYED;
    return 1;
}

void net_race_reset(void) {
    if (!race.network || !net_client.open) return;
    race.remote_delay = net_client.race_slot < NET_SLOTS ? 0 : 127;
    race_set_gate_drop(net_client.gate_drop_tic);
    race.erosion_rate = -1; // until the server's erode command
}

int net_send_stroke(const uint8_t *stroke, int length) {
    if (!net_client.open || !race.network) return 0;
    if (length <= 0 || length > NET_MESSAGE_MAX - 4) return 1; // too long to travel: not ours
    uint8_t body[NET_MESSAGE_MAX];
    net_put32(body, net_client.session);
    memcpy(body + 4, stroke, (size_t)length);
    net_reliable_queue(&net_client.rel, NET_M_STROKE, body, length + 4);
    return 1;
}

int net_stroke_room(void) {
    return !net_client.open || net_reliable_room(&net_client.rel) > 8;
}
