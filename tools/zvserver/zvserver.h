// zvserver: the race server. It admits game clients over UDP, hands out slots, sends each the
// race, the other riders and its own rider, keeps the race clock (128 tics a second), relays
// states, chat, strokes, script messages and lap progress, and runs restarts and sessions.
// The logic here has no socket: packets come in through zvserver_handle and leave through the
// send call of the server record, so tests and fuzzers drive it directly.
//
// Everyone who sends us a datagram may be lying about where it comes from. So a contact gets
// only a welcome no larger than itself, whose key is a keyed hash of the sender's address (no
// slot, no record); a slot is taken only by a client info that carries that key back (so the
// address is really the sender's) and, on a server with a password, the proof of it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "net/net_packet.h"
#include "net/net_reliable.h"

enum {
    ZVSERVER_MAX_CLIENTS = 160,
    ZVSERVER_TRACKS = 16,
    ZVSERVER_TEXT = 256,
    ZVSERVER_RIDER_TEXT = 983,
    ZVSERVER_SECRET = 16,          // bytes of the key secret, from the system's random source
    ZVSERVER_SEND_PER_UPDATE = 64, // reliable messages sent to one client in one update at most
    ZVSERVER_STROKE_ROOM = 64,     // room kept in a client's reliable list for other messages
};

// A handshake from an address whose slot has been silent this long takes that slot over.
constexpr double ZVSERVER_TAKEOVER_SILENCE = 3.0;
// Keys are valid in the key period they were made in and the next one.
constexpr double ZVSERVER_KEY_PERIOD = 30.0;

struct zvserver_config {
    int port;
    char password[ZVSERVER_TEXT];
    char tracks[ZVSERVER_TRACKS][ZVSERVER_TEXT]; // the rotation, in order
    int track_count;
    int laps;
    int time_limit_minutes;
    int max_clients;  // 1..160
    int erosion_rate; // 1024 x the erosion factor; 0 keeps the ground as it is
    int knockout[16];
    int knockout_count;
    float off_course_bias, off_course_scale;
    int arcade;
    int start_seconds;      // from a session's start to the gate drop
    int timeout_seconds;    // a client silent this long is dropped
    int handshake_seconds;  // a handshake that gets no further this long is dropped
    int late_restarts;      // countdown restarts per race for riders joining the grid late
    int finish_seconds;     // after the winner's finish, the session ends this much later
    int session_seconds;    // a session ends after this long whatever happened; 0 never
    int address_slots;      // slots one IPv4 address may hold
    int address_handshakes; // handshakes one IPv4 address may have under way at once
    int chat_burst;         // chat lines a client may send at once ...
    int chat_seconds;       // ... and one more every this many seconds
    int stroke_log_mb;      // the session's erosion strokes kept for late joiners, at most
    int verbose;
    char upload_dir[ZVSERVER_TEXT]; // where sent files land; empty refuses them
    int upload_max_kb;              // the largest file taken
    int upload_quota_mb;            // all files of the folder together
    int upload_max_files;           // files in the folder
    // Hosting (zvserver_host.h). -1 in each: the default that fits where the server runs.
    int agones; // the Agones SDK sidecar: 1 yes, 0 no, -1 when AGONES_SDK_HTTP_PORT is set
    int empty_shutdown_seconds; // empty this long after its first rider left: the server is done; 0
                                // never
    int rotations; // times through the track rotation before the server is done; 0 forever
};

enum zvserver_stage {
    ZVS_FREE = 0,
    ZVS_RACE_SENT,  // admitted: the race went out, waiting for its acknowledgement
    ZVS_RIDERS,     // sending the other riders
    ZVS_OWN_SENT,   // the client's own rider went out, waiting for ready
    ZVS_RACING,     // in the race: clock and states
    ZVS_RESTARTING, // a new session was announced
};

struct zvserver_client {
    int stage;
    uint32_t addr; // network order
    uint16_t port; // network order
    uint32_t key, client_id;
    uint32_t session;
    int race_slot;
    int rider_sent; // highest other slot sent, -1 none
    char rider[ZVSERVER_RIDER_TEXT];
    char name[64];
    uint8_t state[NET_STATE];
    int have_state, state_tic, echo_tic, lag;
    double last_heard;
    double stage_time; // when the handshake last got further
    int loading;       // its own rider went out: the game loads the track, silent, until ready
    int restart_vote;
    int options_sent;   // the session's race options went out
    int announced;      // the others were told this rider joined
    const char *doomed; // why it is dropped at the next step (it cannot be served)
    // Chat allowance: lines that may be sent now, refilled with time.
    double chat_tokens, chat_at, chat_warned_at;
    // Script message allowance, kept the same way.
    double script_tokens, script_at;
    // Lap progress: the gate positions the server saw the rider pass (race control's record of
    // its slot), what it claimed and was accepted, and a claim waiting for the rider's states.
    int progress, progress_tic;
    int claim, claim_tic;
    int have_pos;
    float pos_x, pos_z;
    int pos_tic;
    int told[NET_SLOTS]; // every rider's progress as this client was last told it
    int told_version;    // the server's progress version when it was last told
    // Erosion strokes: the next one of the session's log for this client, and whether its
    // backlog shrinks.
    int stroke_next;
    int backlog_then, backlog_strikes;
    double backlog_at;
    FILE *upload;      // the file being received, or null
    long upload_bytes; // bytes of it so far
    long upload_room;  // bytes it may have: the file cap, or what the folder's quota leaves
    net_reliable rel;
};

struct zvserver {
    zvserver_config cfg;
    zvserver_client *clients; // cfg.max_clients records
    uint32_t session;
    int tic;          // tics since the session began
    double tic_start; // time of tic 0
    int gate_drop_tic;
    int track; // index in the rotation
    char track_dir[ZVSERVER_TEXT];
    uint8_t fingerprint[20];
    int finish_tic;       // tic of the winner's finish, -1 while nobody finished
    int races_ended;      // sessions that ended as races end (a finish or the time), not restarts
    int finish_positions; // gate positions that finish the race; 0 unknown
    // A rider joined the grid after others had their rider lists: the session starts again
    // (once nobody is in the middle of receiving riders) so that everyone sees everyone; a
    // race is started again this way at most cfg.late_restarts times (once by default), later
    // joiners watch until the next one.
    int restart_pending;
    int late_restarts;    // of this race
    int progress_version; // counts accepted progress, so clients told everything are skipped
    // Riders who joined and are not announced yet: gathered for a second into one line, so a
    // field arriving together costs everyone one message, not one per rider.
    char joined[200];
    int joined_count, joined_named; // riders joined, and those of them named in the line
    int joined_first;               // the slot of the first, who is not told of himself alone
    double joined_at;
    uint8_t secret[ZVSERVER_SECRET];
    // The session's erosion strokes in the order they are relayed: (16-bit length, bytes) runs
    // in one buffer, with the offset of each.
    uint8_t *log_bytes;
    long log_size, log_room;
    uint32_t *log_offset;
    int log_count, log_slots;
    int log_full;     // the session's log reached its bound: the ground changes no more
    int ground_count; // strokes applied to the server's own ground
    double last_stroke_at;
    int hashed_count; // strokes covered by the last ground line in the log, -1 none
    // Refusals logged this second; more are counted, not logged.
    double refusals_at;
    int refusals;
    // Where packets go; the program's socket or a test's capture.
    void (*send)(void *ctx, uint32_t addr, uint16_t port, const uint8_t *bytes, int length);
    void *send_ctx;
    // Log lines go here (standard error in the program).
    FILE *log;
    // Counters for the load figures.
    uint64_t packets_in, packets_out, bytes_out;
};

void zvserver_config_defaults(zvserver_config *c);
// key=value lines ('#' comments); 1 on success, else *line has the bad line's number.
int zvserver_config_text(zvserver_config *c, const char *text, int *line);
int zvserver_config_file(zvserver_config *c, const char *path);
// The command line over the configuration; 1 to run, 0 to exit with *code.
int zvserver_parse_args(zvserver_config *c, int argc, char **argv, int *code);

// Creates the client table and draws the key secret from the system's random source; the track
// fingerprint and directory are set by the caller (or by zvserver_load_track). 0 when memory ran
// out or no random bytes could be had.
int zvserver_init(zvserver *s, const zvserver_config *cfg);
void zvserver_free(zvserver *s);
// The game's data and track loader as the game sets them up (ZV_HOME); 0 without tracks.
int zvserver_data_init(void);
// Loads rotation entry i through the game's track loader; 1 when loaded.
int zvserver_load_track(zvserver *s, int i);
// One datagram from addr:port at time now.
void zvserver_handle(zvserver *s, uint32_t addr, uint16_t port, const uint8_t *p, int len,
                     double now);
// Runs the clock up to time now: one step per tic (states every 4th), resends, time-outs.
void zvserver_update(zvserver *s, double now);
// A new session on the next track of the rotation: every client is told to restart.
void zvserver_restart(zvserver *s, double now);
// Every client is told the server goes away.
void zvserver_shutdown(zvserver *s);
int zvserver_client_count(const zvserver *s);
int zvserver_slot(const zvserver *s, const zvserver_client *c);
void zvserver_log(zvserver *s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// A refusal worth a log line; at most a few a second reach the log, so a flood cannot fill it.
void zvserver_log_refusal(zvserver *s, double now, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

// ---- between the server's files ---------------------------------------------------------------
// One packet to a client's address.
void zvserver_out(zvserver *s, const zvserver_client *c, const uint8_t *b, int len);
void zvserver_out_to(zvserver *s, uint32_t addr, uint16_t port, const uint8_t *b, int len);
// Queues a reliable message; a client whose list is full cannot be served and is dropped at the
// next step. 0 then.
int zvserver_queue(zvserver *s, zvserver_client *c, int type, const void *body, int len);
// Ends a client's connection now (the record is cleared); why goes to the log and the others.
void zvserver_drop(zvserver *s, zvserver_client *c, const char *why);
// A line of text (message 19) to every admitted client but `except` (may be null).
void zvserver_announce(zvserver *s, const zvserver_client *except, const char *text);
// A rider joined: "NAME joined", with the others who joined within the same second.
void zvserver_announce_join(zvserver *s, const zvserver_client *c, double now);
void zvserver_announce_flush(zvserver *s, double now);
// Admitted clients of an address; *handshakes counts those not racing yet. `except` is left out.
int zvserver_address_count(const zvserver *s, uint32_t addr, const zvserver_client *except,
                           int *handshakes);
void zvserver_send_race(zvserver *s, zvserver_client *c);

// Admission (zvserver_admit.cpp): the contact answered without a record, the client info that
// takes a slot. The key a contact from addr:port with this client id is given for slot.
uint32_t zvserver_key(const zvserver *s, uint32_t addr, uint16_t port, uint32_t client_id, int slot,
                      double now, int previous_period);
void zvserver_contact(zvserver *s, uint32_t addr, uint16_t port, const uint8_t *p, double now);
void zvserver_info(zvserver *s, uint32_t addr, uint16_t port, const uint8_t *p, int len,
                   double now);

// Chat (zvserver_chat.cpp): a client's console text that is not a file transfer, relayed as
// "name: text" within the client's allowance, control characters made spaces.
void zvserver_chat(zvserver *s, zvserver_client *from, const uint8_t *b, int len, double now);
// Copies text without control characters (each becomes a space), at most max characters.
void zvserver_clean_text(char *out, int max, const uint8_t *p, int len);

// Script messages (zvserver_script.cpp): a track script's message 32 of this session goes to
// every racing client, the sender included, within the sender's allowance (the chat's numbers);
// the server runs no scripts.
void zvserver_script(zvserver *s, zvserver_client *from, const uint8_t *b, int len, double now);

// Lap progress (zvserver_progress.cpp).
void zvserver_progress_reset(zvserver *s, zvserver_client *c);
// A rider's bike state at its tic: gate passes are counted from its positions.
void zvserver_progress_state(zvserver *s, zvserver_client *c, const uint8_t *state, int tic);
// A rider's message 21; taken only as far as the rider's own gate passes go.
void zvserver_progress_claim(zvserver *s, zvserver_client *c, const uint8_t *b, int len);
// Queues one message 21 with the riders whose progress this client has not been told.
void zvserver_progress_feed(zvserver *s, zvserver_client *c);

// Erosion strokes (zvserver_strokes.cpp): the session's log, the server's own ground, and each
// client's way through the log.
void zvserver_strokes_reset(zvserver *s);
void zvserver_stroke_add(zvserver *s, const uint8_t *stroke, int len, double now);
void zvserver_strokes_feed(zvserver *s, zvserver_client *c, double now);
void zvserver_strokes_free(zvserver *s);
// The ground as it stands, hashed (FNV-1a over the height bits).
uint64_t zvserver_ground_hash(void);
// Logs the ground hash once strokes stopped coming for a while.
void zvserver_ground_report(zvserver *s, double now);

// File uploads (zvserver_upload.cpp). A client's console text that belongs to a file transfer
// (sendfile, sendpart, namefile): 1 when it was one and has been handled, 0 for chat.
int zvserver_upload_text(zvserver *s, zvserver_client *c, const uint8_t *b, int len);
// Drops the file a client was sending (it leaves, or a new offer replaces it).
void zvserver_upload_drop(zvserver *s, zvserver_client *c);
