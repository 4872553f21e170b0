// zvload: simulated riders for measuring a race server. Each rider goes through the handshake
// as the game does (and again after every session restart), then sends a bike state 32 times a
// second, erosion strokes at the rate asked for, and acknowledges every reliable message.
// Reports what it measured, nothing it did not.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "bike/bike_erosion_stroke.h"
#include "net/net_packet.h"
#include "net/net_reliable.h"

namespace {

// Help text, printed to stdout for --help and to stderr on bad arguments. main checks the limits
// it states (1 to 160 riders, port 1 to 65535) and also caps --strokes at 100, which the text does
// not mention.
const char USAGE[] =
    "usage: zvload [--riders N] [--seconds S] [--host IP] [--port N] [--strokes R]\n"
    "              [--server-pid PID]\n"
    "Simulated riders for a race server: each goes through the handshake as the game does,\n"
    "follows session restarts, sends a bike state 32 times a second and R erosion strokes a\n"
    "second (default 0; a rider at full speed makes about 1.5), and acknowledges every reliable\n"
    "message. On a loopback host each rider sends from its own address (127.0.1.N), as players\n"
    "do. With the server's process id the server's CPU time and memory are reported.\n"
    "  --riders N      riders, 1 to 160 (default 40)\n"
    "  --seconds S     how long to run (default 60)\n"
    "  --host IP       the server's IPv4 address (default 127.0.0.1)\n"
    "  --port N        the server's UDP port (default 19800)\n"
    "  --strokes R     erosion strokes each racing rider sends a second (default 0)\n"
    "  --server-pid P  the server's process, for its CPU time and memory\n"
    "Exit code 0 when every rider raced to the end, 2 when some did not, 1 on bad arguments.\n";

// Uses the monotonic clock, so a change of wall-clock time does not disturb send pacing, the
// stroke schedule or the run length.
double now_seconds(void) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

// The values are not consecutive. The final report prints stages by these numbers and indexes a
// 16-entry table with them.
enum { CONTACT = 0, INFO = 3, TRACK_ACK = 5, BIKE_ACK = 7, READY = 9, RACING = 11, RESTART = 14 };

// One simulated client with its own UDP socket, stage, assigned slot and key, the session it
// follows, and counters for the report. main clears it with memset, so a fresh rider is in CONTACT
// with no send time and nothing counted.
struct rider {
    int fd;
    int stage;
    int refused; // the server said full
    int dropped; // the server ended the connection
    int restarts;
    uint32_t slot, key, session;
    net_reliable *rel; // strokes to the server
    // The value returned in the bike acknowledgement, taken from the latest NET_S_RIDER. It is
    // reset to NET_NO_SLOT with each new session.
    int highest;
    // server_tic is the last tic from a clock or states packet and is echoed in every state. tic
    // is the rider's own and goes up by 4 per state, which is 128 a second at 32 states a second.
    int server_tic, tic;
    // Setting last_send to 0 makes the next handshake call send at once. next_stroke of 0 means
    // the schedule starts from the current time.
    double last_send, next_stroke;
    uint32_t stroke_number;
    long long bytes_in, strokes_in;
    // Set once, at the first entry to RACING, and never reset by restarts. A value of 0 at the end
    // is how a rider counts as never having raced.
    double racing_since;
};

// Searches from the last ')' because the command name in parentheses may contain spaces or
// parentheses. The fields after it are skipped up to utime and stime. Returns -1 if the process is
// gone or the line does not parse. For example, 250 ticks at 100 ticks a second is 2.5 s.
double cpu_seconds(int pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE *f = fopen(path, "r");
    if (!f) return -1;
    char buf[1024];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    const char *p = strrchr(buf, ')');
    unsigned long ut = 0, st = 0;
    if (!p || sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ut, &st) != 2)
        return -1;
    return (double)(ut + st) / (double)sysconf(_SC_CLK_TCK);
}

// A line of /proc/PID/status in kB ("VmRSS", "VmHWM"), -1 when unknown.
long memory_kb(int pid, const char *key) {
    // Checking for ':' right after the key stops a longer key with the same prefix from matching.
    // atol skips the spaces and stops at " kB".
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", pid);
    FILE *f = fopen(path, "r");
    if (!f) return -1;
    long kb = -1;
    size_t n = strlen(key);
    while (fgets(line, sizeof line, f))
        if (strncmp(line, key, n) == 0 && line[n] == ':') kb = atol(line + n + 1);
    fclose(f);
    return kb;
}

// Send errors are ignored. Losses are covered by the once-a-second handshake resend and by the
// reliable layer.
void send_to(rider *r, const sockaddr_in *to, const uint8_t *b, int n) {
    sendto(r->fd, b, (size_t)n, 0, (const sockaddr *)to, sizeof *to);
}

// A stroke of 64 points along a line through the middle of the track, as a wheel leaves it.
int make_stroke(int k, uint8_t *out) {
    // Varying k moves the line. For k = 100, x starts at 403 and z is 411, and the 64 points 0.9
    // apart span about 56.7 units along x. The encoded length is returned.
    bike_stroke_point pts[BIKE_STROKE_MAX_POINTS];
    for (int i = 0; i < BIKE_STROKE_MAX_POINTS; i++) {
        pts[i].x = 400.0f + (float)(k % 97) + i * 0.9f;
        pts[i].z = 400.0f + (float)(k % 89);
        pts[i].ex = 0.5f;
        pts[i].ez = 0.1f;
        pts[i].count = 8;
    }
    return bike_erosion_stroke_encode(pts, BIKE_STROKE_MAX_POINTS, 0.85, -0.05, 0.95, 0.05, 1024.0,
                                      out);
}

// Called from net_reliable_receive for each message it delivers. Only strokes are counted.
void count_message(void *ctx, int type, const uint8_t *, int) {
    if (type == NET_M_STROKE) ((rider *)ctx)->strokes_in++;
}

// Each case checks the current stage, so late or repeated packets from an earlier stage change
// nothing. A stage change clears last_send, so handshake, which runs right after the receives,
// answers in the same loop pass.
void handle(rider *r, const sockaddr_in *to, const uint8_t *b, int n, double now) {
    if (!net_packet_ok(b, n, 1)) return;
    switch (b[0]) {
    case NET_S_WELCOME: // in INFO: another slot offered, the first was taken meanwhile
        if (r->stage == CONTACT || r->stage == INFO)
            r->slot = net_get32(b + 1), r->key = net_get32(b + 5), r->stage = INFO,
            r->last_send = 0;
        break;
    case NET_S_RACE:
        if (r->stage == INFO || r->stage == RESTART)
            r->session = net_get32(b + 1), r->stage = TRACK_ACK, r->highest = NET_NO_SLOT,
            r->last_send = 0;
        break;
    case NET_S_RIDER:
        if (r->stage == TRACK_ACK || r->stage == BIKE_ACK)
            r->highest = (int)net_get32(b + 5), r->stage = BIKE_ACK, r->last_send = 0;
        break;
    case NET_S_OWN_RIDER:
        if (r->stage == TRACK_ACK || r->stage == BIKE_ACK) r->stage = READY, r->last_send = 0;
        break;
    case NET_S_CLOCK:
    case NET_S_STATES:
        if (r->stage != READY && r->stage != RACING) break;
        // Clock or states packets carrying a different session number are ignored.
        if (net_get32(b + 1) != r->session) break;
        if (r->stage == READY) {
            r->stage = RACING;
            if (r->racing_since == 0) r->racing_since = now;
        }
        r->server_tic = (int)net_get32(b + 5);
        break;
    case NET_S_RESTART:
        // Only a higher session number counts, so a repeated restart for the current session does
        // not add to restarts twice.
        if ((r->stage == READY || r->stage == RACING) && net_get32(b + 1) > r->session) {
            r->session = net_get32(b + 1);
            // Stroke timing starts again from when racing resumes instead of making up for the
            // time lost during the restart.
            r->next_stroke = 0;
            r->stage = RESTART;
            r->restarts++;
            r->last_send = 0;
        }
        break;
    case NET_S_ACK:
        net_reliable_acked(r->rel, net_get32(b + 1), now);
        break;
    case NET_S_RELIABLE: {
        // Each message counts once, in order, however often the server had to send it.
        if (net_reliable_receive(r->rel, net_get32(b + 1), b[5], b + 6, n - 6, count_message, r)) {
            uint8_t a[NET_ACK3_LEN];
            send_to(r, to, a, net_build3(a, NET_C_ACK, r->slot, r->key, net_get32(b + 1)));
        }
        break;
    }
    case NET_S_FULL:
        // A full server only counts as a refusal before the rider has been given a slot.
        if (r->stage == CONTACT) r->refused = 1;
        break;
    case NET_S_DISCONNECT:
    case NET_S_TEXT:
        // Once dropped, the rider sends no handshake, strokes or states.
        if (r->stage != CONTACT) r->dropped = 1;
        break;
    default:
        break;
    }
}

// Resends the message for the current stage at most once a second until the server's reply moves
// the stage, so each lost datagram costs about a second. RACING has nothing to send here. For
// index 3, desc is "crf250\n3\nLoad 3" and the id is 1003.
void handshake(rider *r, int index, const sockaddr_in *to, double now) {
    if (r->dropped || r->stage == RACING || now - r->last_send < 1.0) return;
    r->last_send = now;
    uint8_t p[NET_RELIABLE_MAX];
    uint8_t cred[20] = {};
    char desc[64];
    snprintf(desc, sizeof desc, "crf250\n%d\nLoad %d", index, index);
    int len = 0;
    if (r->stage == CONTACT) len = net_build_contact(p, 0, 1, (uint32_t)(1000 + index), 2);
    if (r->stage == INFO)
        len = net_build_info(p, r->slot, r->key, 0, 1, (uint32_t)(1000 + index), cred, desc);
    if (r->stage == TRACK_ACK) len = net_build3(p, NET_C_TRACK_ACK, r->slot, r->key, r->session);
    if (r->stage == BIKE_ACK)
        len = net_build_bike_ack(p, r->slot, r->key, r->session, (uint32_t)r->highest);
    if (r->stage == READY) len = net_build3(p, NET_C_READY, r->slot, r->key, r->session);
    if (r->stage == RESTART) len = net_build3(p, NET_C_RESTART_ACK, r->slot, r->key, r->session);
    send_to(r, to, p, len);
}

} // namespace

int main(int argc, char **argv) {
    int count = 40, port = NET_PORT, pid = 0;
    double seconds = 60, stroke_rate = 0;
    const char *host = "127.0.0.1";
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            fputs(USAGE, stdout);
            return 0;
        }
        // Every option takes a value, so the next argument is always consumed. atoi gives 0 for
        // non-numbers, which the range check rejects for riders and port.
        const char *v = i + 1 < argc ? argv[++i] : nullptr;
        if (!v) {
            fprintf(stderr, "zvload: %s needs a value\n%s", a, USAGE);
            return 1;
        }
        if (!strcmp(a, "--riders"))
            count = atoi(v);
        else if (!strcmp(a, "--seconds"))
            seconds = atof(v);
        else if (!strcmp(a, "--port"))
            port = atoi(v);
        else if (!strcmp(a, "--host"))
            host = v;
        else if (!strcmp(a, "--strokes"))
            stroke_rate = atof(v);
        else if (!strcmp(a, "--server-pid"))
            pid = atoi(v);
        else {
            fprintf(stderr, "zvload: unknown option %s\n%s", a, USAGE);
            return 1;
        }
    }
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    // Writing !(seconds > 0) and !(stroke_rate >= 0) also rejects NaN.
    if (count < 1 || count > 160 || !(seconds > 0) || !(stroke_rate >= 0) || stroke_rate > 100 ||
        port < 1 || port > 65535 || inet_pton(AF_INET, host, &to.sin_addr) != 1) {
        fputs(USAGE, stderr);
        return 1;
    }
    // An address counts as loopback when its first octet is 127.
    int loopback = (ntohl(to.sin_addr.s_addr) >> 24) == 127;
    std::vector<rider> riders((size_t)count);
    for (int i = 0; i < count; i++) {
        rider &r = riders[(size_t)i];
        memset(&r, 0, sizeof r);
        r.fd = socket(AF_INET, SOCK_DGRAM, 0);
        r.highest = NET_NO_SLOT;
        r.rel = new net_reliable;
        net_reliable_reset(r.rel);
        if (loopback) {
            sockaddr_in me = {};
            me.sin_family = AF_INET;
            me.sin_addr.s_addr = htonl(0x7f000100u + (uint32_t)i + 1);
            if (bind(r.fd, (const sockaddr *)&me, sizeof me) != 0)
                fprintf(stderr, "zvload: rider %d sends from the default address\n", i);
        }
    }
    uint8_t state[NET_STATE] = {};
    // cpu0 is the baseline so the report shows only CPU time used during the run. all_racing stays
    // -1 until every rider races at once.
    double start = now_seconds(), cpu0 = pid ? cpu_seconds(pid) : -1, all_racing = -1;
    double next_state = start;
    std::vector<pollfd> fds((size_t)count);
    long long strokes_sent = 0;
    while (now_seconds() - start < seconds) {
        for (int i = 0; i < count; i++)
            fds[(size_t)i] = {riders[(size_t)i].fd, POLLIN, 0};
        // The 2 ms timeout keeps the schedules running when nothing arrives. It also bounds how
        // late a state or stroke can be sent.
        poll(fds.data(), fds.size(), 2);
        double now = now_seconds();
        for (int i = 0; i < count; i++) {
            rider &r = riders[(size_t)i];
            uint8_t b[2048];
            ssize_t n;
            // Drains every waiting datagram without blocking before answering, so packets that
            // arrive together are all handled first.
            while ((n = recv(r.fd, b, sizeof b, MSG_DONTWAIT)) > 0) {
                r.bytes_in += n;
                handle(&r, &to, b, (int)n, now);
            }
            handshake(&r, i, &to, now);
            if (r.stage == RACING && !r.dropped && stroke_rate > 0 && now >= r.next_stroke &&
                net_reliable_room(r.rel) > 0) {
                // The stroke time advances from the previous due time, not from now, so the
                // average rate holds: at 1.5 strokes a second the step is 0.667 s. While the
                // reliable queue has no room, due strokes wait, then go out on successive passes
                // until the schedule is back on time.
                r.next_stroke = (r.next_stroke > 0 ? r.next_stroke : now) + 1.0 / stroke_rate;
                uint8_t body[4 + BIKE_STROKE_MAX_BYTES];
                net_put32(body, r.session);
                // The counter is shared by all riders, so shapes vary across riders and repeat
                // every 1000 strokes.
                int len = make_stroke((int)(strokes_sent % 1000), body + 4);
                net_reliable_queue(r.rel, NET_M_STROKE, body, len + 4);
                strokes_sent++;
            }
            // Sends every message net_reliable_due hands back. Nothing goes out in CONTACT, before
            // the rider has a slot and key.
            while (const net_message *m =
                       r.stage != CONTACT ? net_reliable_due(r.rel, now) : nullptr) {
                uint8_t p[NET_RELIABLE_MAX];
                send_to(
                    &r, &to, p,
                    net_build_reliable_c(p, r.slot, r.key, m->number, m->type, m->body, m->length));
            }
        }
        int racing = 0;
        for (auto &r : riders)
            racing += r.stage == RACING && !r.dropped;
        // Records only the first moment every rider is racing at the same time.
        if (racing == count && all_racing < 0) all_racing = now - start;
        if (now >= next_state) {
            // States follow a fixed 1/32 s schedule. After a late pass, one state goes out per
            // pass until the schedule is caught up.
            next_state += 1.0 / 32;
            for (auto &r : riders)
                if (r.stage == RACING && !r.dropped) {
                    r.tic += 4;
                    uint8_t p[NET_STATE_LEN];
                    send_to(
                        &r, &to, p,
                        net_build_state(p, r.slot, r.key, r.session, r.server_tic, r.tic, state));
                }
        }
    }
    double took = now_seconds() - start;
    double cpu = pid ? cpu_seconds(pid) - cpu0 : -1;
    long rss = pid ? memory_kb(pid, "VmRSS") : -1, peak = pid ? memory_kb(pid, "VmHWM") : -1;
    long long bytes = 0, strokes_in = 0;
    int refused = 0, dropped = 0, racing = 0, restarts = 0, never = 0;
    for (auto &r : riders) {
        bytes += r.bytes_in;
        strokes_in += r.strokes_in;
        // A refusal counts only if the rider was still without a slot at the end.
        refused += r.refused && r.stage == CONTACT;
        dropped += r.dropped;
        racing += r.stage == RACING && !r.dropped;
        never += r.racing_since == 0;
        // Reports the most restarts any single rider followed, not a sum.
        if (r.restarts > restarts) restarts = r.restarts;
        uint8_t p[NET_DISCONNECT_LEN];
        // Only riders that were given a slot send a disconnect.
        if (r.stage != CONTACT) send_to(&r, &to, p, net_build_disconnect(p, r.slot, r.key));
        close(r.fd);
        delete r.rel;
    }
    printf("riders %d over %.1f s: racing at the end %d, never raced %d, refused %d, dropped by "
           "the server %d, session restarts followed %d\n",
           count, took, racing, never, refused, dropped, restarts);
    if (racing < count) {
        // Where the others stand, by handshake state (the game's numbers).
        int at[16] = {};
        for (auto &r : riders)
            if (!(r.stage == RACING && !r.dropped)) at[r.stage & 15]++;
        printf("not racing at the end, by state:");
        for (int k = 0; k < 16; k++)
            if (at[k]) printf(" %d in %d", at[k], k);
        printf("\n");
    }
    if (all_racing >= 0)
        printf("all %d racing after %.2f s\n", count, all_racing);
    else
        printf("never all racing at once\n");
    printf("received %.1f kB/s per rider (%.0f bytes/s in all)\n", bytes / took / count / 1000.0,
           bytes / took);
    if (stroke_rate > 0)
        printf("strokes sent %lld (%.1f a second per rider); received %.1f a second per rider\n",
               strokes_sent, strokes_sent / took / count, strokes_in / took / count);
    if (pid && cpu >= 0)
        printf("server CPU %.2f s in %.1f s: %.1f %% of one core; memory %.1f MB now, %.1f MB at "
               "most\n",
               cpu, took, 100 * cpu / took, rss / 1024.0, peak / 1024.0);
    else if (pid)
        printf("server process %d not found: no CPU or memory figures\n", pid);
    // Returns 2 unless every rider is racing and not dropped at the end.
    return racing == count ? 0 : 2;
}
