// zvserver's configuration file and command line.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/zvserver/zvserver.h"

namespace {

// Reads base 10 with strtol and rejects overflow (errno), empty text, anything after the digits
// and values outside lo..hi, leaving *out untouched on failure; "12x" stops at 'x' and fails.
int parse_int(const char *v, int lo, int hi, int *out) {
    char *end;
    errno = 0;
    long n = strtol(v, &end, 10);
    if (errno || end == v || *end || n < lo || n > hi) return 0;
    *out = (int)n;
    return 1;
}

// Takes any finite, non-negative number that strtof reads in full, with no upper bound; "-1",
// "inf" and "nan" fail.
int parse_float(const char *v, float *out) {
    char *end;
    float f = strtof(v, &end);
    if (end == v || *end || !std::isfinite(f) || f < 0) return 0;
    *out = f;
    return 1;
}

// Exact and case-sensitive: "Yes" or "on" is refused; the comma expressions store the value and
// then return 1.
int parse_yes(const char *v, int *out) {
    if (!strcmp(v, "1") || !strcmp(v, "yes") || !strcmp(v, "true")) return *out = 1, 1;
    if (!strcmp(v, "0") || !strcmp(v, "no") || !strcmp(v, "false")) return *out = 0, 1;
    return 0;
}

// One setting; 1 when the key is known and the value good.
int set(zvserver_config *c, const char *key, const char *v) {
    if (!strcmp(key, "port")) return parse_int(v, 1, 65535, &c->port);
    // Always accepted: a password longer than the field is cut short by snprintf, not refused.
    if (!strcmp(key, "password")) return snprintf(c->password, sizeof c->password, "%s", v), 1;
    if (!strcmp(key, "track")) {
        // Each track line adds to the rotation.
        if (c->track_count >= ZVSERVER_TRACKS || !v[0] || strlen(v) >= ZVSERVER_TEXT) return 0;
        // The length check above means the copy never truncates; tracks are not de-duplicated, so
        // a track named in both the file and the command line enters the rotation twice.
        snprintf(c->tracks[c->track_count++], ZVSERVER_TEXT, "%s", v);
        return 1;
    }
    if (!strcmp(key, "laps")) return parse_int(v, 0, 1000, &c->laps);
    if (!strcmp(key, "time_limit")) return parse_int(v, 0, 600, &c->time_limit_minutes);
    if (!strcmp(key, "max_clients")) return parse_int(v, 1, ZVSERVER_MAX_CLIENTS, &c->max_clients);
    if (!strcmp(key, "erosion_rate")) return parse_int(v, 0, 102400, &c->erosion_rate);
    if (!strcmp(key, "knockout")) {
        // Each knockout line replaces the whole list rather than adding to it.
        c->knockout_count = 0;
        const char *p = v;
        // Numbers may be separated by any run of spaces, tabs or commas: "100, 200 300" gives
        // three entries; a seventeenth number leaves p unfinished, so the check below fails.
        while (*p && c->knockout_count < 16) {
            char *end;
            long n = strtol(p, &end, 10);
            if (end == p || n < 0 || n > 460800) return 0;
            c->knockout[c->knockout_count++] = (int)n;
            p = end + strspn(end, " \t,");
        }
        // Succeeds only when the whole value was consumed; an empty value succeeds with an empty
        // list.
        return *p == 0;
    }
    if (!strcmp(key, "off_course_bias")) return parse_float(v, &c->off_course_bias);
    if (!strcmp(key, "off_course_scale")) return parse_float(v, &c->off_course_scale);
    if (!strcmp(key, "arcade")) return parse_yes(v, &c->arcade);
    if (!strcmp(key, "start_seconds")) return parse_int(v, 1, 600, &c->start_seconds);
    if (!strcmp(key, "timeout")) return parse_int(v, 2, 3600, &c->timeout_seconds);
    if (!strcmp(key, "handshake_timeout")) return parse_int(v, 2, 3600, &c->handshake_seconds);
    if (!strcmp(key, "late_restarts")) return parse_int(v, 0, 100, &c->late_restarts);
    if (!strcmp(key, "address_slots"))
        return parse_int(v, 1, ZVSERVER_MAX_CLIENTS, &c->address_slots);
    if (!strcmp(key, "address_handshakes"))
        return parse_int(v, 1, ZVSERVER_MAX_CLIENTS, &c->address_handshakes);
    if (!strcmp(key, "chat_burst")) return parse_int(v, 1, 100, &c->chat_burst);
    if (!strcmp(key, "chat_seconds")) return parse_int(v, 0, 3600, &c->chat_seconds);
    if (!strcmp(key, "stroke_log_mb")) return parse_int(v, 1, 4096, &c->stroke_log_mb);
    if (!strcmp(key, "finish_seconds")) return parse_int(v, 0, 3600, &c->finish_seconds);
    if (!strcmp(key, "session_seconds")) return parse_int(v, 0, 86400, &c->session_seconds);
    if (!strcmp(key, "verbose")) return parse_int(v, 0, 2, &c->verbose);
    if (!strcmp(key, "upload_dir"))
        return snprintf(c->upload_dir, sizeof c->upload_dir, "%s", v), 1;
    if (!strcmp(key, "upload_max_kb")) return parse_int(v, 1, 1 << 20, &c->upload_max_kb);
    if (!strcmp(key, "upload_quota_mb")) return parse_int(v, 1, 1 << 20, &c->upload_quota_mb);
    if (!strcmp(key, "upload_max_files")) return parse_int(v, 1, 1 << 20, &c->upload_max_files);
    if (!strcmp(key, "agones")) {
        // "auto" stores -1, the default, so agones_port decides from AGONES_SDK_HTTP_PORT.
        if (!strcmp(v, "auto")) return c->agones = -1, 1;
        return parse_yes(v, &c->agones);
    }
    if (!strcmp(key, "empty_shutdown_seconds"))
        return parse_int(v, 0, 86400, &c->empty_shutdown_seconds);
    if (!strcmp(key, "rotations")) return parse_int(v, 0, 1000000, &c->rotations);
    return 0;
}

void usage(FILE *f) {
    fprintf(f,
            "usage: zvserver [--config FILE] [--port N] [--password TEXT] [--track DIR]...\n"
            "                [--laps N] [--time-limit MINUTES] [--max-clients N]\n"
            "                [--erosion-rate N] [--knockout \"N N ...\"] [--no-arcade]\n"
            "                [--off-course-bias S] [--off-course-scale X] [--start-seconds S]\n"
            "                [--timeout S] [--handshake-timeout S] [--finish-seconds S]\n"
            "                [--session-seconds S] [--late-restarts N] [--address-slots N]\n"
            "                [--address-handshakes N] [--chat-burst N] [--chat-seconds S]\n"
            "                [--stroke-log-mb N] [--verbose N] [--upload-dir DIR]\n"
            "                [--upload-max-kb N] [--upload-quota-mb N] [--upload-max-files N]\n"
            "                [--agones auto|yes|no] [--empty-shutdown-seconds S] [--rotations N]\n"
            "The game data comes from ZV_HOME as for the game. Settings in the file are\n"
            "key=value lines with the same names (underscores for hyphens).\n"
            "Under Agones (AGONES_SDK_HTTP_PORT set) the server tells the SDK sidecar when it\n"
            "is ready, that it is healthy and what it carries, and asks it to shut the server\n"
            "down once empty for 60 s after its first rider left or after one rotation; under\n"
            "systemd (NOTIFY_SOCKET set) it reports ready, its status and the watchdog.\n");
}

} // namespace

void zvserver_config_defaults(zvserver_config *c) {
    // Zeroing leaves every field not set below (password, tracks, knockout, upload_dir,
    // time_limit_minutes, session_seconds) empty or 0.
    memset(c, 0, sizeof *c);
    c->port = NET_PORT;
    c->laps = 5;
    c->max_clients = 40;
    c->off_course_bias = 10.0f;
    c->off_course_scale = 1.5f;
    c->arcade = 1;
    c->start_seconds = 15;
    c->timeout_seconds = 30;
    c->handshake_seconds = 60; // the game loads the track in it: long on a slow machine
    c->late_restarts = 1;
    c->finish_seconds = 60;
    c->erosion_rate = 1024; // as the example configuration has it
    c->address_slots = 8;
    c->address_handshakes = 4;
    c->chat_burst = 5;
    c->chat_seconds = 2;
    c->stroke_log_mb = 64;
    c->upload_max_kb = 1024;
    c->upload_quota_mb = 64;
    c->upload_max_files = 100;
    // These three stay -1 for "not given": zvserver_host_start then picks values depending on
    // whether Agones is in use.
    c->agones = -1;
    c->empty_shutdown_seconds = -1;
    c->rotations = -1;
}

// Applies lines in order and stops at the first bad one, storing its 1-based number in *line;
// settings from earlier lines stay in c.
int zvserver_config_text(zvserver_config *c, const char *text, int *line) {
    int n = 0;
    const char *p = text;
    while (*p) {
        n++;
        const char *end = strchr(p, '\n');
        std::string l(p, end ? (size_t)(end - p) : strlen(p));
        // A last line without a newline still counts: p moves onto the terminating NUL and the
        // loop ends.
        p = end ? end + 1 : p + l.size();
        while (!l.empty() && (l.back() == '\r' || l.back() == ' ' || l.back() == '\t'))
            l.pop_back();
        size_t start = l.find_first_not_of(" \t");
        // Blank lines and lines whose first non-blank is '#' are skipped; a '#' later in a line is
        // kept, so "port=1 # x" gives "1 # x", which parse_int refuses.
        if (start == std::string::npos || l[start] == '#') continue;
        size_t eq = l.find('=');
        // A non-blank line without '=' is an error.
        if (eq == std::string::npos) return *line = n, 0;
        std::string key = l.substr(start, eq - start), value = l.substr(eq + 1);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        // Strips the value's leading blanks (trailing ones went with the line), so "port = 9000"
        // and "port=9000" read alike; "=5" yields an empty key that set refuses.
        value.erase(0, value.find_first_not_of(" \t") == std::string::npos
                           ? value.size()
                           : value.find_first_not_of(" \t"));
        if (!set(c, key.c_str(), value.c_str())) return *line = n, 0;
    }
    return 1;
}

int zvserver_config_file(zvserver_config *c, const char *path) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "zvserver: can't open config %s\n", path);
        return 0;
    }
    std::string text;
    char buf[4096];
    size_t n;
    // Reading stops once 1 MiB has been collected, so a larger file is parsed only up to that
    // point; the size is checked after each fread, so up to one buffer past 1 MiB can be kept.
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20))
        text.append(buf, n);
    fclose(f);
    int line = 0;
    if (!zvserver_config_text(c, text.c_str(), &line)) {
        fprintf(stderr, "zvserver: %s line %d: unknown setting or bad value\n", path, line);
        return 0;
    }
    return 1;
}

// Options apply left to right, so a later one overrides an earlier one, and a --config file
// overrides what came before it. A return of 0 means stop, with *code 0 after --help and 1 after
// an error.
int zvserver_parse_args(zvserver_config *c, int argc, char **argv, int *code) {
    *code = 0;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            usage(stdout);
            return 0;
        }
        if (!strcmp(a, "--no-arcade")) {
            c->arcade = 0;
            continue;
        }
        // Every option except --help, -h and --no-arcade takes the next argument as its value; a
        // trailing "--port" with nothing after it fails here.
        if (strncmp(a, "--", 2) != 0 || i + 1 >= argc) {
            fprintf(stderr, "zvserver: bad argument %s (see --help)\n", a);
            *code = 1;
            return 0;
        }
        const char *v = argv[++i];
        if (!strcmp(a, "--config")) {
            if (!zvserver_config_file(c, v)) return *code = 1, 0;
            continue;
        }
        std::string key(a + 2);
        // "--time-limit" becomes "time_limit", so the command line and the file share one set of
        // names.
        for (char &ch : key)
            if (ch == '-') ch = '_';
        if (!set(c, key.c_str(), v)) {
            fprintf(stderr, "zvserver: bad value for %s: %s\n", a, v);
            *code = 1;
            return 0;
        }
    }
    return 1;
}
