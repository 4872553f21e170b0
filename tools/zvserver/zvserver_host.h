// Hosting: what an orchestrator (Agones' SDK sidecar) and a service manager (systemd) learn from
// the server's own loop: that it is ready once the port is bound, that it is alive while the loop
// runs (a loop that hangs stops saying so), what it carries (track, riders, state), and when it
// has nothing more to do. Every call is made from the loop without waiting on the other side, so
// a missing, slow or broken peer costs the race nothing; each kind of trouble is logged once.
#pragma once

#include "tools/zvserver/zvserver.h"

// A tic of the server's clock, the budget of one step of its loop.
constexpr double ZVSERVER_TIC_SECONDS = 1.0 / 128;

// What the server carries, as the orchestrator's labels and the service's status show it.
struct zvserver_summary {
    char track[64];    // the track's folder name, made of label characters
    int riders;        // clients admitted, those still in their handshake included
    const char *state; // "waiting" (no race under way), "racing", "results" (someone finished)
};
void zvserver_summary_of(const zvserver *s, zvserver_summary *out);

// ---- Agones (zvserver_agones.cpp) -------------------------------------------------------------
// The sidecar's REST interface on 127.0.0.1:port through libcurl's multi interface, driven from
// the loop: Ready once (retried with back-off until taken), Health every 2 s, the labels track,
// riders and state whenever they change, the GameServer and its watch stream (for Allocated),
// Shutdown when asked.
struct zvserver_agones;
// Null when libcurl cannot be set up (logged).
zvserver_agones *zvserver_agones_open(zvserver *s, int port, double now);
void zvserver_agones_step(zvserver_agones *a, const zvserver_summary *sum, double now);
void zvserver_agones_shutdown(zvserver_agones *a, double now);
// When the sidecar said the GameServer is Allocated, else 0.
double zvserver_agones_allocated_at(const zvserver_agones *a);
void zvserver_agones_close(zvserver_agones *a);
// The GameServer's status.state in one line of the sidecar's JSON (a reply to GET /gameserver or
// a {"result": ...} line of the watch stream): 1 with the state in out, 0 for anything else.
int zvserver_agones_state(const char *text, int len, char *out, int room);

// ---- systemd (zvserver_notify.cpp) ------------------------------------------------------------
// sd_notify: READY=1 with a STATUS= line, the status again when it changes (at most once a
// second), WATCHDOG=1 every half of the watchdog time the unit sets, STOPPING=1 at the end.
struct zvserver_notify {
    int on;                 // NOTIFY_SOCKET was set
    double watchdog_period; // seconds between pings; 0 without a watchdog
    double next_watchdog, status_at;
    char status[160];
    int failing; // the last notification failed (logged once until one gets through)
};
void zvserver_notify_open(zvserver_notify *n, zvserver *s, double now);
void zvserver_notify_ready(zvserver_notify *n, zvserver *s, const zvserver_summary *sum);
void zvserver_notify_step(zvserver_notify *n, zvserver *s, const zvserver_summary *sum, double now);
void zvserver_notify_stopping(zvserver_notify *n, zvserver *s);

// ---- the loop's hooks (zvserver_host.cpp) -----------------------------------------------------
struct zvserver_host {
    zvserver_agones *agones; // null without Agones
    zvserver_notify notify;
    int empty_seconds; // the settings as they apply here (0: off)
    int rotations;
    int had_rider;
    double empty_since; // -1 while someone is on the server or nobody came yet
    const char *done;   // why the server has nothing more to do; null while it has
    double stop_at;     // under Agones: when to stop if no SIGTERM came after Shutdown
    // The loop's figures: steps, the longest step from wake-up to sleep, the longest hosting
    // part of a step (wall clock and working), and the hosting parts that went over the tic by
    // their own doing (working or waiting that long).
    long steps, hosting_over;
    double longest_step, longest_hosting, longest_hosting_cpu;
};

// After the port is bound: the server is ready.
void zvserver_host_start(zvserver_host *h, zvserver *s, double now);
// Once per loop step, after the server's own work; woke is when the step began. 0 when the
// server has nothing more to do and should stop.
int zvserver_host_step(zvserver_host *h, zvserver *s, double woke);
// The loop ended: the service manager hears that the server stops; the loop's figures are logged.
void zvserver_host_stop(zvserver_host *h, zvserver *s);
