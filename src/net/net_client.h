// The game's side of a race-server connection: the handshake that ends with the server's track
// loaded and checked, the clock kept in step with the server's, bike states every fourth tic,
// reliable messages both ways and the server's commands. One connection per process.
#pragma once

#include <cstdint>

#include "net/net_packet.h"
#include "net/net_reliable.h"

enum net_state {
    NET_CONTACTING = 0,
    NET_INTRODUCED = 3,
    NET_TRACK_KNOWN = 5,
    NET_RIDERS = 7,
    NET_LOADED = 9,
    NET_RACING = 11,
    NET_RESTARTING = 14,
    NET_FAILED = 15,
};

enum {
    NET_FAKE_QUEUE = 1024,
    NET_PACKET_MAX = 2048,
    NET_SCRIPT_QUEUE = 16,
    NET_MODEL_NAME = 64,
    NET_TIC_MAX = 1 << 26, // server tics beyond this (over 145 hours) are not believed
    NET_FUTURE_TICS = 512, // a state this far ahead of the server's clock is refused
    // A server tic further ahead of where the server's clock should be by now is not believed:
    // one made-up clock packet must not set our clock running ahead for the session.
    NET_CLOCK_AHEAD_MAX = 128,
    // Clock packets this far behind the expected tic, this many in a row, mean the tic we
    // believed was wrong: the server's own packets win.
    NET_CLOCK_BEHIND_MAX = 256,
    NET_CLOCK_BEHIND_COUNT = 64,
    NET_BEHIND_JUMP = 256,  // racing this many tics behind the server's clock, we skip ahead
    NET_SEND_PER_STEP = 64, // reliable messages sent in one network step at most
    NET_PING_RING = 64,     // our last states' tics and send times, for the round trip
};

constexpr double NET_SILENCE_SECONDS = 5.0; // a server silent this long has gone away

struct net_remote_rider {
    char model[NET_MODEL_NAME];
    char number[8];
    char name[64];
};

struct net_fake_packet {
    double arrival;
    int length;
    uint8_t bytes[NET_PACKET_MAX];
};

struct net_client_state {
    int open; // a connection exists (socket, or a test's transport)
    char target[NET_NAME_MAX + 1];
    int state;
    int slot;
    int lineup[NET_SLOTS];
    int gate_drop_tic;
    int time_limit, laps;
    uint8_t fingerprint[20];
    char track_dir[256];
    int race_slot;
    int highest; // highest rider received, NET_NO_SLOT for none
    uint32_t key, session, client_id;
    double last_send;
    net_reliable rel;
    int server_tic_seen;
    int server_tic;
    double server_tic_at; // net clock when the newest server tic arrived
    int clock_behind;     // clock packets in a row far behind the expected tic
    int estimate;
    int lag; // our round trip in tics: the tic the server echoed, against ours now
    // The same in real time: when each of our last states went out, and the round trip of the
    // newest one the server echoed (our own tics run slow when the frames do).
    int ping_tic[NET_PING_RING];
    double ping_sent[NET_PING_RING];
    int ping_ms;
    int slot_lag[NET_SLOTS];
    int last_state_tic[NET_SLOTS];
    net_remote_rider riders[NET_SLOTS];
    char redirect[NET_NAME_MAX + 1];
    double redirect_time; // 0 when none pending
    int redirect_due;
    int progress_sent;
    double next_alive;
    double next_rider_check;
    char rider_sent[NET_MESSAGE_MAX + 1];
    // Script messages wait here until a track script takes them.
    char script_queue[NET_SCRIPT_QUEUE][NET_MESSAGE_MAX + 1];
    int script_count;
    // Fake lag and loss of the receiving side.
    net_fake_packet *fake; // NET_FAKE_QUEUE entries, made when first needed
    int fake_head, fake_count;
    uint32_t fake_rng;
    int reached_racing;  // the race state was reached in this connection
    double racing_since; // net clock when it was first reached
    int races_started;   // races of this connection (restarts start another)
    double last_heard;   // net clock of the last packet from the server
    int strokes;         // erosion strokes of this session applied to our ground
    // Our own tic rate, measured to say why we fell behind the server's clock.
    int rate_tic;
    double rate_at;
    double behind_said;
    // The server's packet 8 asked for its track: the program loads it (session_load with the
    // network lineup, time limit and laps) and answers with net_track_loaded. Until then the
    // network step handles no further packet.
    int load_pending;
    // The erosion rate the server set (erode command), -1 for none: the program's own comes back
    // when it goes to -1 (the connection closed).
    int erosion_rate;
    // The network step in progress: its clock reading, and whether the socket was read.
    double step_time;
    int step_polled;
};

extern net_client_state net_client;

// What the program tells the network; set at start-up (setup_page_open before every step).
struct net_program_options {
    const char *password;
    float fake_lag;      // seconds, 0..1
    int fake_loss;       // percent, 0..100
    int setup_page_open; // the bike setup page or a list page is showing: the rider waits
};
extern net_program_options net_program;

// How packets leave; the socket installs its own when a connection opens.
extern void (*net_transmit)(const uint8_t *bytes, int length); // seam: tests capture packets
// Called as a connection closes, while the race and its ground are still there; and the time
// in seconds that paces resends and handshakes (the platform clock by default).
extern void (*net_close_tap)(void); // seam: tests read what the connection left behind
extern double (*net_clock)(void);   // seam: tests and fuzzers run the clock

// ---- the calls of the menus, the command line and the loop -----------------------------------
// Sets the target to connect to; the next network step connects. "zelvo:" before the name is
// removed. The menu's Connect and --connect both call this.
void net_connect_request(const char *address);
// The menu's Disconnect: closes at once while contacting ("Disconnected"), else asks the
// server to end the connection (state 15) and closes when it answers.
void net_disconnect_request(void);
// Sends packet 15 ("Disconnecting") and clears the connection.
void net_disconnect(void);
void net_request_restart(void);
// The network step, once per tic: connects, receives, handles, sends. It stops early when the
// server asks for its track (load_pending): the program loads it, calls net_track_loaded, and
// the step goes on from where it stopped.
void net_update(void);
// The answer to load_pending: ok is whether the track loaded. A track whose fingerprint differs
// from the server's fails the connection ("Client track modified - ..."). Then the network step
// that stopped goes on.
void net_track_loaded(int ok);
// Appends a reliable message; "Not connected to server" without a connection. 0 when the
// outgoing list is full (the caller tries again later).
int net_send_reliable(int type, const void *body, int length);
int net_connected(void);
// Splits "host[:port]" at the last ':'; a part after it that is not a decimal port leaves the
// whole name as the host. Returns the port (NET_PORT by default).
int net_split_address(const char *name, char *host, int host_size);

// ---- the state machine, without a socket ---------------------------------------------------
// Opens the connection record (state 0, client id) as connecting does after the socket exists.
void net_client_open(uint32_t client_id);
// Closes the record: slot, key, session, numbers, race options back to their defaults.
void net_client_close(void);
// One packet from the server (already filtered by address).
void net_client_handle(const uint8_t *p, int len);
// One received datagram through the fake lag and loss queue.
void net_client_receive(const uint8_t *p, int len, double now);
// Sends what the state asks for at time now (handshake, state, keepalive, reliable); ends a
// connection whose server has been silent too long.
void net_client_send(double now);
// Our round trip to the server in milliseconds, real time (0 until the server echoed one of our
// states).
int net_ping_ms(void);
// A line for the HUD on where the online race stands for us: "Waiting for riders" while the
// race is being set up, the countdown to the gate drop, or that we watch until the next race.
// 0 when there is nothing to say.
int net_status_line(char *out, int size);
// The program's answer to load_pending (see net_track_loaded), without going on with the step.
void net_client_track_loaded(int ok);
// Handles one reliable message from the server (also used by tests).
void net_client_message(int type, const uint8_t *body, int length);
// A server command of a message 24.
void net_client_command(const char *text);

// ---- the network in a race start and the race tic -------------------------------------------
// The server's track directory while a network race loads; null otherwise.
const char *net_track(void);
// After the lineup of a network race is set: the local user's race slot (-1 for none).
void net_race_lineup(void);
// Whether a slot of a network race holds a remote rider (its bike comes from net_bike_create).
int net_remote_slot(int slot);
// A remote rider's bike (posed from the history like a replay); 0 when the slot is not a remote
// rider's or the bike cannot be made.
int net_bike_create(int slot);
// After race control's reset of a network race: the server's gate drop, the remote delay of a
// watcher (127 tics), and no erosion until the server's erode command.
void net_race_reset(void);
// Online, an erosion stroke goes to the server (which sends it back to every rider) instead of
// the ground: 1 when it was taken; room says whether the outgoing list can take another.
int net_send_stroke(const uint8_t *stroke, int length);
int net_stroke_room(void);
