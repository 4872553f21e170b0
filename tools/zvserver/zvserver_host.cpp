// The hosting hooks of zvserver's loop: the summary the orchestrator and the service manager are
// told, when the server is done (empty, or its rotation ridden), and the loop's step figures.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>

#include "tools/zvserver/zvserver_host.h"

namespace {

constexpr int AGONES_DEFAULT_PORT = 9358;
constexpr int AGONES_EMPTY_SECONDS = 60;
// After asking Agones to shut the server down, SIGTERM should follow at once; if it does not
// (the sidecar is gone), the server stops by itself this much later.
constexpr double SHUTDOWN_GRACE = 30.0;

double clock_seconds(clockid_t clock = CLOCK_MONOTONIC) {
    timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

// Times this thread gave up the processor to wait (for I/O, a lock, a sleep); the processor
// taken away by other processes does not count.
long waits(void) {
    rusage r;
    getrusage(RUSAGE_THREAD, &r);
    return r.ru_nvcsw;
}

// The sidecar's port: AGONES_SDK_HTTP_PORT when the server runs under Agones (or the setting
// asks for it), else 0.
int agones_port(zvserver *s) {
    const char *env = getenv("AGONES_SDK_HTTP_PORT");
    int want = s->cfg.agones < 0 ? env != nullptr : s->cfg.agones;
    if (!want) return 0;
    if (!env || !env[0]) return AGONES_DEFAULT_PORT;
    char *end;
    long port = strtol(env, &end, 10);
    if (*end || port < 1 || port > 65535) {
        zvserver_log(s, "agones: AGONES_SDK_HTTP_PORT=%.20s is not a port: using %d", env,
                     AGONES_DEFAULT_PORT);
        return AGONES_DEFAULT_PORT;
    }
    return (int)port;
}

void finish(zvserver_host *h, zvserver *s, const char *why, double now) {
    h->done = why;
    if (h->agones) {
        zvserver_log(s, "%s: asking Agones to shut the server down", why);
        zvserver_agones_shutdown(h->agones, now);
        h->stop_at = now + SHUTDOWN_GRACE;
    } else {
        zvserver_log(s, "%s: stopping", why);
        h->stop_at = now;
    }
}

} // namespace

void zvserver_summary_of(const zvserver *s, zvserver_summary *out) {
    const char *dir = strrchr(s->track_dir, '/');
    dir = dir ? dir + 1 : s->track_dir;
    // Label values are letters, digits, '-', '_' and '.', beginning and ending with a letter or
    // digit, 63 at most.
    int n = 0;
    for (; *dir && n < 63; dir++)
        if ((*dir >= 'a' && *dir <= 'z') || (*dir >= 'A' && *dir <= 'Z') ||
            (*dir >= '0' && *dir <= '9') || (n > 0 && strchr("-_.", *dir)))
            out->track[n++] = *dir;
    while (n > 0 && strchr("-_.", out->track[n - 1]))
        n--;
    out->track[n] = 0;
    out->riders = zvserver_client_count(s);
    int racing = 0;
    for (int i = 0; i < s->cfg.max_clients; i++)
        racing |= s->clients[i].stage == ZVS_RACING && s->clients[i].race_slot < NET_SLOTS;
    out->state = s->finish_tic >= 0                     ? "results"
                 : racing && s->tic >= s->gate_drop_tic ? "racing"
                                                        : "waiting";
}

void zvserver_host_start(zvserver_host *h, zvserver *s, double now) {
    memset(h, 0, sizeof *h);
    h->empty_since = -1;
    int port = agones_port(s);
    if (port) h->agones = zvserver_agones_open(s, port, now);
    // Under an orchestrator a server that has nothing more to do makes room for a fresh one;
    // elsewhere it keeps serving unless the settings say otherwise.
    h->empty_seconds = s->cfg.empty_shutdown_seconds >= 0 ? s->cfg.empty_shutdown_seconds
                       : port                             ? AGONES_EMPTY_SECONDS
                                                          : 0;
    h->rotations = s->cfg.rotations >= 0 ? s->cfg.rotations : port ? 1 : 0;
    zvserver_notify_open(&h->notify, s, now);
    zvserver_summary sum;
    zvserver_summary_of(s, &sum);
    zvserver_notify_ready(&h->notify, s, &sum);
    if (h->agones) zvserver_agones_step(h->agones, &sum, now);
}

int zvserver_host_step(zvserver_host *h, zvserver *s, double woke) {
    double now = clock_seconds(), cpu = clock_seconds(CLOCK_THREAD_CPUTIME_ID);
    long waited = waits();
    zvserver_summary sum;
    zvserver_summary_of(s, &sum);
    if (sum.riders > 0) {
        h->had_rider = 1;
        h->empty_since = -1;
    } else if (h->empty_since < 0) {
        // Empty after its first rider left, or allocated to riders who have not come.
        double allocated = h->agones ? zvserver_agones_allocated_at(h->agones) : 0;
        if (h->had_rider || allocated > 0) h->empty_since = now;
    }
    if (!h->done && h->empty_seconds > 0 && h->empty_since >= 0 &&
        now - h->empty_since >= h->empty_seconds)
        finish(h, s, "empty since its riders left", now);
    if (!h->done && h->rotations > 0 && s->races_ended >= h->rotations * s->cfg.track_count)
        finish(h, s, "the track rotation is done", now);
    if (h->agones) zvserver_agones_step(h->agones, &sum, now);
    zvserver_notify_step(&h->notify, s, &sum, now);

    double end = clock_seconds();
    cpu = clock_seconds(CLOCK_THREAD_CPUTIME_ID) - cpu;
    waited = waits() - waited;
    h->steps++;
    if (end - now > h->longest_hosting) h->longest_hosting = end - now;
    if (cpu > h->longest_hosting_cpu) h->longest_hosting_cpu = cpu;
    // Over the tic by its own doing: working that long, or waiting on something, not the
    // machine giving the processor to others meanwhile.
    if (end - now > ZVSERVER_TIC_SECONDS && (cpu > ZVSERVER_TIC_SECONDS || waited > 0))
        h->hosting_over++;
    if (end - woke > h->longest_step) h->longest_step = end - woke;
    if (h->done && now >= h->stop_at) {
        if (h->agones) zvserver_log(s, "no SIGTERM after the shutdown call: stopping");
        return 0;
    }
    return 1;
}

void zvserver_host_stop(zvserver_host *h, zvserver *s) {
    zvserver_notify_stopping(&h->notify, s);
    if (h->agones) zvserver_agones_close(h->agones);
    h->agones = nullptr;
    zvserver_log(s,
                 "loop: %ld steps, the longest %.3f ms; hosting calls at most %.3f ms (%.3f ms "
                 "working), %ld over the %.3f ms tic by their own doing",
                 h->steps, h->longest_step * 1e3, h->longest_hosting * 1e3,
                 h->longest_hosting_cpu * 1e3, h->hosting_over, ZVSERVER_TIC_SECONDS * 1e3);
}
