// zvserver under Agones: the SDK sidecar's REST interface on 127.0.0.1, spoken through libcurl's
// multi interface from the server's loop. A call is started when due and finished when libcurl
// says so; nothing waits. Time-outs are short, failed calls are retried with back-off, the
// sidecar may come up after the server, and each kind of trouble (no answer, an error status,
// a watch stream that is not JSON) is logged once until the sidecar answers well again.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <ctime>

#include "base/zv_alloc.h"
#include "tools/zvserver/zvserver_host.h"

namespace {

enum call_kind {
    CALL_READY,
    CALL_HEALTH,
    CALL_LABEL_TRACK,
    CALL_LABEL_RIDERS,
    CALL_LABEL_STATE,
    CALL_SHUTDOWN,
    CALL_GAMESERVER,
    CALL_WATCH,
    CALL_COUNT
};

const char *const CALL_PATH[CALL_COUNT] = {"/ready",          "/health",          "/metadata/label",
                                           "/metadata/label", "/metadata/label",  "/shutdown",
                                           "/gameserver",     "/watch/gameserver"};
const char *const LABEL_KEY[CALL_COUNT] = {nullptr, nullptr, "track", "riders", "state"};

// Health well inside the fleet's period (5 s by default, three misses allowed).
constexpr double HEALTH_PERIOD = 2.0;
// A call that takes longer than this has failed; a health call ends before the next is due.
constexpr long CALL_TIMEOUT_MS = 1500;
constexpr long CONNECT_TIMEOUT_MS = 1000;
constexpr double BACKOFF_FIRST = 0.25, BACKOFF_MAX = 5.0;
// Replies and watch lines longer than this are not the sidecar's.
constexpr size_t REPLY_MAX = 64 * 1024;

struct call {
    int kind;
    zvserver_agones *owner;
    CURL *easy;     // in flight, or null
    double due;     // when it starts next; HUGE_VAL while not wanted
    double backoff; // the wait after the next failure
    char body[192]; // what a PUT or POST sends
    char *reply;    // what the GameServer calls read (REPLY_MAX bytes); others drop replies
    size_t reply_len;
    int garbled;      // the reply (or a watch line) was not the sidecar's JSON
    char want[64];    // labels: the value the server wants shown ...
    char sent[64];    // ... the value the sidecar took ...
    char sending[64]; // ... and the value in flight
};

} // namespace

struct zvserver_agones {
    zvserver *s;
    CURLM *multi;
    curl_slist *json; // Content-Type: application/json
    char base[48];    // http://127.0.0.1:PORT
    call calls[CALL_COUNT];
    char state[32]; // the GameServer's state, as last heard
    double allocated_at;
    int shutdown_taken;
    // Trouble logged and not yet over: no answer, an error status, a garbled reply.
    int down, erring, garbled;
    long failed; // calls failed since the trouble was logged
};

namespace {

double clock_seconds(void) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

int is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A JSON key ("name" followed by ':') at or after p; the position after the colon, or null.
const char *find_key(const char *p, const char *end, const char *name) {
    size_t n = strlen(name);
    for (; p + n + 2 <= end; p++) {
        if (*p != '"' || memcmp(p + 1, name, n) != 0 || p[n + 1] != '"') continue;
        const char *q = p + n + 2;
        while (q < end && is_space(*q))
            q++;
        if (q < end && *q == ':') return q + 1;
    }
    return nullptr;
}

void state_heard(zvserver_agones *a, const char *state, double now) {
    if (!strcmp(state, a->state)) return;
    snprintf(a->state, sizeof a->state, "%s", state);
    zvserver_log(a->s, "agones: the GameServer is %s", state);
    if (!strcmp(state, "Allocated") && a->allocated_at == 0) a->allocated_at = now;
}

// The watch stream's whole lines so far, each a {"result": GameServer}; 0 at one that is not.
int watch_lines(zvserver_agones *a, call *c) {
    while (char *nl = (char *)memchr(c->reply, '\n', c->reply_len)) {
        int len = (int)(nl - c->reply);
        char state[32];
        int blank = 1;
        for (int i = 0; i < len; i++)
            blank &= is_space(c->reply[i]);
        int ok = blank || zvserver_agones_state(c->reply, len, state, sizeof state);
        c->reply_len -= (size_t)len + 1;
        memmove(c->reply, nl + 1, c->reply_len);
        if (!ok) return 0;
        if (blank) continue;
        if (a->garbled) zvserver_log(a->s, "agones: the watch stream reads well again");
        a->garbled = 0;
        state_heard(a, state, clock_seconds());
    }
    return 1;
}

size_t on_data(char *data, size_t size, size_t count, void *ctx) {
    call *c = (call *)ctx;
    size_t n = size * count;
    if (!c->reply) return n;
    long status = 0;
    curl_easy_getinfo(c->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return n; // an error's text: its status says enough
    if (c->reply_len + n <= REPLY_MAX) {
        memcpy(c->reply + c->reply_len, data, n);
        c->reply_len += n;
        if (c->kind != CALL_WATCH || watch_lines(c->owner, c)) return n;
    }
    c->garbled = 1;
    return 0; // libcurl ends the transfer
}

void start(zvserver_agones *a, call *c, double now) {
    CURL *e = curl_easy_init();
    if (!e) {
        c->due = now + 1.0;
        return;
    }
    char url[96];
    snprintf(url, sizeof url, "%s%s", a->base, CALL_PATH[c->kind]);
    curl_easy_setopt(e, CURLOPT_URL, url);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_PROXY, ""); // the sidecar is local whatever the environment says
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, CONNECT_TIMEOUT_MS);
    // The watch stream stays open for as long as the sidecar keeps it.
    if (c->kind != CALL_WATCH) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, CALL_TIMEOUT_MS);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, a->json);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, c);
    snprintf(c->body, sizeof c->body, "{}");
    if (LABEL_KEY[c->kind]) {
        snprintf(c->sending, sizeof c->sending, "%s", c->want);
        snprintf(c->body, sizeof c->body, "{\"key\": \"%s\", \"value\": \"%s\"}",
                 LABEL_KEY[c->kind], c->sending);
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
    }
    if (c->kind != CALL_GAMESERVER && c->kind != CALL_WATCH)
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, c->body);
    c->reply_len = 0;
    c->garbled = 0;
    c->easy = e;
    if (curl_multi_add_handle(a->multi, e) != CURLM_OK) {
        curl_easy_cleanup(e);
        c->easy = nullptr;
        c->due = now + 1.0;
    }
}

void trouble(zvserver_agones *a, call *c, CURLcode result, long status) {
    a->failed++;
    const char *path = CALL_PATH[c->kind];
    if (c->garbled) {
        if (!a->garbled)
            zvserver_log(a->s,
                         "agones: %s sent something that is not a GameServer; the race goes "
                         "on and it is read again later",
                         path);
        a->garbled = 1;
    } else if (result != CURLE_OK) {
        if (!a->down)
            zvserver_log(a->s,
                         "agones: the SDK sidecar at %s does not answer %s (%s); the race "
                         "goes on and the calls are retried",
                         a->base, path, curl_easy_strerror(result));
        a->down = 1;
    } else {
        if (!a->erring)
            zvserver_log(a->s,
                         "agones: the SDK sidecar at %s answers %s with HTTP %ld; the race "
                         "goes on and the calls are retried",
                         a->base, path, status);
        a->erring = 1;
    }
}

void done(zvserver_agones *a, CURL *e, CURLcode result, double now) {
    call *c = nullptr;
    for (call &k : a->calls)
        if (k.easy == e) c = &k;
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(a->multi, e);
    curl_easy_cleanup(e);
    if (!c) return;
    c->easy = nullptr;
    char state[32] = "";
    int answered = result == CURLE_OK && status >= 200 && status <= 299;
    if (answered && c->kind == CALL_GAMESERVER &&
        !zvserver_agones_state(c->reply, (int)c->reply_len, state, sizeof state))
        c->garbled = 1;
    if (!answered || c->garbled) {
        // A transfer the server ended itself was garbled, not lost.
        trouble(a, c, c->garbled ? CURLE_OK : result, status);
        // Health keeps its own period; everything else backs off.
        if (c->kind != CALL_HEALTH) {
            c->due = now + c->backoff;
            c->backoff = fmin(c->backoff * 2, BACKOFF_MAX);
        }
        return;
    }
    if (a->down || a->erring)
        zvserver_log(a->s, "agones: the SDK sidecar answers again (%ld calls failed meanwhile)",
                     a->failed);
    a->down = a->erring = 0;
    a->failed = 0;
    c->backoff = BACKOFF_FIRST;
    switch (c->kind) {
    case CALL_READY:
        zvserver_log(a->s, "agones: Ready taken");
        c->due = HUGE_VAL;
        a->calls[CALL_GAMESERVER].due = now;
        a->calls[CALL_WATCH].due = now;
        for (int k = CALL_LABEL_TRACK; k <= CALL_LABEL_STATE; k++)
            a->calls[k].due = now;
        break;
    case CALL_GAMESERVER:
        c->due = HUGE_VAL;
        state_heard(a, state, now);
        break;
    case CALL_WATCH: // the sidecar closed the stream: open it again in a while
        c->due = now + 1.0;
        break;
    case CALL_SHUTDOWN:
        c->due = HUGE_VAL;
        a->shutdown_taken = 1;
        zvserver_log(a->s, "agones: Shutdown taken");
        break;
    case CALL_HEALTH:
        break;
    default: // a label
        memcpy(c->sent, c->sending, sizeof c->sent);
        break;
    }
}

} // namespace

int zvserver_agones_state(const char *text, int len, char *out, int room) {
    const char *p = text, *end = text + (len > 0 ? len : 0);
    while (p < end && is_space(*p))
        p++;
    while (end > p && is_space(end[-1]))
        end--;
    if (end - p < 2 || *p != '{' || end[-1] != '}') return 0;
    for (const char *q = p; q < end; q++)
        if ((unsigned char)*q < 32 && *q != '\t' && *q != '\r') return 0;
    const char *status = find_key(p, end, "status");
    const char *v = status ? find_key(status, end, "state") : nullptr;
    if (!v) return 0;
    while (v < end && is_space(*v))
        v++;
    if (v >= end || *v != '"') return 0;
    int n = 0;
    for (v++; v < end && *v != '"'; v++) {
        if (n + 1 >= room || !((*v >= 'A' && *v <= 'Z') || (*v >= 'a' && *v <= 'z'))) return 0;
        out[n++] = *v;
    }
    if (v >= end || n == 0) return 0;
    out[n] = 0;
    return 1;
}

zvserver_agones *zvserver_agones_open(zvserver *s, int port, double now) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        zvserver_log(s, "agones: libcurl can't start: the server runs without Agones");
        return nullptr;
    }
    zvserver_agones *a = (zvserver_agones *)zv_alloc_zeroed(1, sizeof *a);
    a->s = s;
    snprintf(a->base, sizeof a->base, "http://127.0.0.1:%d", port);
    for (int k = 0; k < CALL_COUNT; k++) {
        call *c = &a->calls[k];
        c->kind = k;
        c->owner = a;
        c->due = HUGE_VAL;
        c->backoff = BACKOFF_FIRST;
        if (k == CALL_GAMESERVER || k == CALL_WATCH) c->reply = (char *)zv_alloc(REPLY_MAX);
    }
    // The port is bound and the track loaded: Ready now, and health from the start.
    a->calls[CALL_READY].due = now;
    a->calls[CALL_HEALTH].due = now;
    a->multi = curl_multi_init();
    a->json = curl_slist_append(nullptr, "Content-Type: application/json");
    if (!a->multi || !a->json) {
        zvserver_log(s, "agones: libcurl can't start: the server runs without Agones");
        zvserver_agones_close(a);
        return nullptr;
    }
    zvserver_log(s, "agones: the SDK sidecar is at %s", a->base);
    return a;
}

void zvserver_agones_step(zvserver_agones *a, const zvserver_summary *sum, double now) {
    char riders[16];
    snprintf(riders, sizeof riders, "%d", sum->riders);
    const char *want[CALL_COUNT] = {nullptr, nullptr, sum->track, riders, sum->state};
    for (call &c : a->calls) {
        if (LABEL_KEY[c.kind]) snprintf(c.want, sizeof c.want, "%s", want[c.kind]);
        if (c.easy || now < c.due || (LABEL_KEY[c.kind] && !strcmp(c.want, c.sent))) continue;
        if (c.kind == CALL_HEALTH) c.due = now + HEALTH_PERIOD;
        start(a, &c, now);
    }
    int running = 0;
    curl_multi_perform(a->multi, &running);
    int left = 0;
    while (CURLMsg *m = curl_multi_info_read(a->multi, &left))
        if (m->msg == CURLMSG_DONE) done(a, m->easy_handle, m->data.result, now);
}

void zvserver_agones_shutdown(zvserver_agones *a, double now) {
    call *c = &a->calls[CALL_SHUTDOWN];
    if (c->due == HUGE_VAL && !a->shutdown_taken) c->due = now;
}

double zvserver_agones_allocated_at(const zvserver_agones *a) {
    return a->allocated_at;
}

void zvserver_agones_close(zvserver_agones *a) {
    for (call &c : a->calls) {
        if (c.easy) {
            curl_multi_remove_handle(a->multi, c.easy);
            curl_easy_cleanup(c.easy);
        }
        zv_free(c.reply);
    }
    if (a->multi) curl_multi_cleanup(a->multi);
    curl_slist_free_all(a->json);
    zv_free(a);
    curl_global_cleanup();
}
