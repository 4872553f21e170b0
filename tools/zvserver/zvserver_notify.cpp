// zvserver under systemd (Type=notify): libsystemd's sd_notify tells the service manager that
// the server is ready, what it carries, and, from the loop itself, that the loop still turns: a
// loop that hangs misses the watchdog and systemd restarts the service. Without NOTIFY_SOCKET
// nothing is sent.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <systemd/sd-daemon.h>

#include "tools/zvserver/zvserver_host.h"

namespace {

void status_text(const zvserver_summary *sum, char *out, int room) {
    snprintf(out, (size_t)room, "%s: %d rider%s, %s", sum->track, sum->riders,
             sum->riders == 1 ? "" : "s", sum->state);
}

// One notification; a failure is logged once, until one gets through again.
void send(zvserver_notify *n, zvserver *s, const char *what) {
    int r = sd_notify(0, what);
    if (r > 0) {
        if (n->failing) zvserver_log(s, "systemd: notifications get through again");
        n->failing = 0;
        return;
    }
    if (!n->failing)
        zvserver_log(s, "systemd: can't notify NOTIFY_SOCKET=%.200s: %s; the race goes on",
                     getenv("NOTIFY_SOCKET"), r < 0 ? strerror(-r) : "not sent");
    n->failing = 1;
}

} // namespace

void zvserver_notify_open(zvserver_notify *n, zvserver *s, double now) {
    memset(n, 0, sizeof *n);
    const char *socket = getenv("NOTIFY_SOCKET");
    n->on = socket && socket[0];
    if (!n->on) return;
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        // Twice within the time systemd waits, as sd_watchdog_enabled advises.
        n->watchdog_period = (double)usec * 1e-6 / 2;
        n->next_watchdog = now;
    }
    zvserver_log(s, "systemd: notifying %.200s%s", socket,
                 n->watchdog_period > 0 ? ", watchdog on" : "");
}

void zvserver_notify_ready(zvserver_notify *n, zvserver *s, const zvserver_summary *sum) {
    if (!n->on) return;
    status_text(sum, n->status, sizeof n->status);
    char line[200];
    snprintf(line, sizeof line, "READY=1\nSTATUS=%s", n->status);
    send(n, s, line);
}

void zvserver_notify_step(zvserver_notify *n, zvserver *s, const zvserver_summary *sum,
                          double now) {
    if (!n->on) return;
    if (n->watchdog_period > 0 && now >= n->next_watchdog) {
        // On a steady beat; a loop that fell behind (a track loading) starts a new one.
        n->next_watchdog += n->watchdog_period;
        if (n->next_watchdog <= now) n->next_watchdog = now + n->watchdog_period;
        send(n, s, "WATCHDOG=1");
    }
    if (now - n->status_at < 1.0) return;
    char text[sizeof n->status];
    status_text(sum, text, sizeof text);
    if (!strcmp(text, n->status)) return;
    memcpy(n->status, text, sizeof text);
    n->status_at = now;
    char line[200];
    snprintf(line, sizeof line, "STATUS=%s", text);
    send(n, s, line);
}

void zvserver_notify_stopping(zvserver_notify *n, zvserver *s) {
    if (n->on) send(n, s, "STOPPING=1\nSTATUS=stopping");
}
