// Flaggers: reading the flaggers file and choosing their pictures from the race state.
#include "track/track_flaggers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/zv_shared.h"
#include "base/zv_alloc.h"
#include "base/zv_frontend.h"
#include "data/data_file.h"
#include "track/track_gates.h"
#include "track/track_log.h"
#include "track/track_objects.h"
#include "track/track_terrain.h"

// Field order matches flaggers_state: both billboards start at -1 (none), walk at 1, and
// everything else zero, which is the same state track_flaggers_free restores.
flaggers_state flaggers = {-1, -1, {}, {}, 1, {}, {}, 0, nullptr, 0, nullptr, 0};

namespace {

// Returns 0 (no texture) when the frontend has no texture loader, so parsing still works without
// one.
unsigned tex(const char *name) {
    return zv_frontend.texture_load ? zv_frontend.texture_load(name, 0) : 0;
}

// Reads one whitespace-delimited word of at most 1023 characters and the whitespace after it,
// advancing *p past both; returns 0 at the end of the text.
int word(const char **p, char *out) {
    int used = 0;
    if (sscanf(*p, " %1023s %n", out, &used) != 1 || used <= 0) return 0;
    *p += used;
    return 1;
}

const double TIC = zv::TIC;

} // namespace

void track_flaggers_free(void) {
    zv_free(flaggers.list);
    zv_free(flaggers.flags);
    // Zeroing drops the freed pointers and counts; the two lines after it put back the non-zero
    // defaults.
    memset(&flaggers, 0, sizeof flaggers);
    flaggers.start_billboard = flaggers.lap_billboard = -1;
    flaggers.walk = 1;
}

// Records are read in a fixed order (start flagger, lap-board flagger, ordinary flaggers), and the
// first record that fails to read ends parsing with everything before it kept.
void track_flaggers_parse(const char *text, int checkpoints) {
    track_flaggers_free();
    if (checkpoints > 0) {
        flaggers.flags = (unsigned char *)zv_alloc_zeroed((size_t)checkpoints, 1);
        flaggers.flag_count = checkpoints;
    }
    const char *p = text;
    char name[OBJECTS_NAME_MAX];
    float a[3], b[3], size, aspect, k = 1;
    int used = 0;
    // The starting flagger: path, size, aspect, walk time, five pictures.
    if (sscanf(p, " [ %f %f %f ] [ %f %f %f ] %f %f %f %n", &a[0], &a[1], &a[2], &b[0], &b[1],
               &b[2], &size, &aspect, &k, &used) != 9 ||
        used <= 0 || !word(&(p += used), name))
        return;
    // The first picture's name is also the billboard's texture, so start_tex[0] is taken from the
    // billboard when it was made.
    flaggers.start_billboard = track_billboard_add(a[0], a[1], a[2], size, aspect, name);
    memcpy(flaggers.p1, a, sizeof a);
    memcpy(flaggers.p2, b, sizeof b);
    // A NaN or infinite walk time falls back to 1 second.
    flaggers.walk = std::isfinite(k) ? k : 1;
    flaggers.start_tex[0] = flaggers.start_billboard >= 0
                                ? objects.billboards[flaggers.start_billboard].texture
                                : tex(name);
    for (int i = 1; i < 5; i++) {
        // A missing picture ends parsing, leaving the later start textures and the whole lap and
        // ordinary sections empty.
        if (!word(&p, name)) return;
        flaggers.start_tex[i] = tex(name);
    }
    // The lap-board flagger: place, size, aspect, four pictures.
    used = 0;
    if (sscanf(p, " [ %f %f %f ] %f %f %n", &a[0], &a[1], &a[2], &size, &aspect, &used) != 5 ||
        used <= 0 || !word(&(p += used), name))
        return;
    flaggers.lap_billboard = track_billboard_add(a[0], a[1], a[2], size, aspect, name);
    flaggers.lap_tex[0] =
        flaggers.lap_billboard >= 0 ? objects.billboards[flaggers.lap_billboard].texture : 0;
    for (int i = 1; i < 4; i++) {
        if (!word(&p, name)) return;
        flaggers.lap_tex[i] = tex(name);
    }
    // Ordinary flaggers watching up to four checkpoints each.
    while (flaggers.count < FLAGGERS_MAX) {
        int cp[4];
        used = 0;
        if (sscanf(p, " [ %f %f %f ] %f %f %d %d %d %d%n", &a[0], &a[1], &a[2], &size, &aspect,
                   &cp[0], &cp[1], &cp[2], &cp[3], &used) != 9 ||
            used <= 0)
            return;
        p += used;
        char second[OBJECTS_NAME_MAX];
        if (!word(&p, name) || !word(&p, second)) return;
        // Capacity doubles from 16, so n flaggers cost about log2(n/16) reallocations.
        if (flaggers.count == flaggers.cap) {
            int cap = flaggers.cap ? flaggers.cap * 2 : 16;
            flaggers.list = (flaggers_state::ordinary *)zv_realloc(
                flaggers.list, (size_t)cap * sizeof *flaggers.list);
            flaggers.cap = cap;
        }
        flaggers_state::ordinary *o = &flaggers.list[flaggers.count++];
        o->billboard = track_billboard_add(a[0], a[1], a[2], size, aspect, name);
        o->tex[0] = o->billboard >= 0 ? objects.billboards[o->billboard].texture : 0;
        o->tex[1] = tex(second);
        // Watched checkpoints are clamped to [-1, checkpoints-1], and -1 means unwatched; with 10
        // checkpoints, 12 becomes 9 and -5 becomes -1, and with none every entry becomes -1.
        for (int i = 0; i < 4; i++)
            o->checkpoint[i] =
                cp[i] < -1 ? -1 : (cp[i] > checkpoints - 1 ? checkpoints - 1 : cp[i]);
    }
}

void track_flaggers_load(const char *dir) {
    char name[OBJECTS_NAME_MAX];
    snprintf(name, sizeof name, "@%s/flaggers", dir ? dir : "");
    char *text = data_file_to_string(name);
    // A missing file parses as empty text. The checkpoint count is 0 unless the gates parsed as
    // valid, so gates must load first.
    track_flaggers_parse(text ? text : "", track_gates_checkpoints());
    zv_free(text);
}

int track_flaggers_start_picture(double t, double walk, float *w) {
    // The board stages count from the mark. The walk starts 1 s after it and lasts walk seconds:
    // with walk 2 at t = mark+2, f = (2-1)/2 = 0.5 and picture 3 is shown. A walk of 0 or less
    // jumps straight to the end; the !(f >= 0) test also turns NaN into 0.
    const double mark = floor(640 * TIC); // the flagger mark, whole seconds
    double k = walk;
    double f = k > 0 ? (t - 1 - mark) / k : (t - 1 - mark >= 0 ? 1 : 0);
    if (!(f >= 0)) f = 0;
    if (f > 1) f = 1;
    *w = (float)f;
    if (t < mark + 0.1) return 0;
    if (t < mark + 0.4) return 1;
    if (t < mark + 1) return 2;
    if (t < mark + 1 + k) return 3;
    return 4;
}

// Progress before the end of the first lap is its own position; later progress wraps within the
// normal lap. With first 5 and normal 4, p = 11 gives 5 + 6 % 4 = 7.
int track_flaggers_position_of(int p, int first, int normal) {
    if (p < 0) return 0;
    if (p < first || normal <= 0) return p;
    return first + (p - first) % normal;
}

int track_flaggers_lap_picture(const flagger_race_view *v) {
    int P = v->leader_progress < 0 ? 0 : v->leader_progress;
    int F = v->first, N = v->normal;
    // A counts finished laps: with F 5 and N 4, progress 3 gives 0, 4 gives 1, and 8 gives 2.
    int A = (N == 0 || P + 1 < F) ? 0 : (P + 1 - F) / N + 1;
    int total = v->lap_total;
    // ends is true when the leader is on the last entry of a lap (P = F-1 for the first one). Only
    // then can an elapsed time limit cut the total to A + laps.
    int ends = N == 0 ? P == 0 : P == F + (A - 1) * N - 1;
    if (ends && v->time_limit > 0 && v->tic >= v->gate_drop_tic + v->time_limit &&
        A + v->laps < total)
        total = A + v->laps;
    // Picture 3 once the total is reached, 2 on the last lap, 1 on the halfway lap, 0 otherwise.
    if (A >= total) return 3;
    if (A == total - 1) return 2;
    if (A == v->halfway_lap) return 1;
    return 0;
}

void track_flaggers_update(const flagger_race_view *v) {
    // Without any lap sequence, no flagger changes.
    if (v->first == 0 && v->normal == 0) return;
    double t = v->tic * TIC;
    if (flaggers.start_billboard >= 0 && flaggers.start_billboard < objects.billboard_count) {
        float w;
        int pic = track_flaggers_start_picture(t, flaggers.walk, &w);
        track_billboard_set_texture(flaggers.start_billboard, flaggers.start_tex[pic], v->tic);
        track_billboard *b = &objects.billboards[flaggers.start_billboard];
        // The start flagger slides from p1 to p2 by w. height keeps the path's own y, and y adds
        // the ground height under the new spot.
        b->x = flaggers.p1[0] + (flaggers.p2[0] - flaggers.p1[0]) * w;
        b->z = flaggers.p1[2] + (flaggers.p2[2] - flaggers.p1[2]) * w;
        b->height = flaggers.p1[1] + (flaggers.p2[1] - flaggers.p1[1]) * w;
        b->y = b->height + (track_terrain_present() ? track_terrain_height(b->x, b->z) : 0.0f);
    }
    if (flaggers.lap_billboard >= 0 && v->leader_progress >= 0)
        track_billboard_set_texture(flaggers.lap_billboard,
                                    flaggers.lap_tex[track_flaggers_lap_picture(v)], v->tic);
    // Flags are rebuilt from scratch each call, so a checkpoint stops being flagged as soon as no
    // down rider is at it.
    if (flaggers.flag_count > 0) memset(flaggers.flags, 0, (size_t)flaggers.flag_count);
    int seq_len = v->first + v->normal;
    for (int i = 0; i < v->down_count; i++) {
        int pos = track_flaggers_position_of(v->down_progress[i], v->first, v->normal);
        if (pos < 0 || pos >= seq_len || !v->sequence) continue;
        int cp = track_gates_sequence_checkpoint(pos);
        if (cp >= 0 && cp < flaggers.flag_count) flaggers.flags[cp] = 1;
    }
    for (int i = 0; i < flaggers.count; i++) {
        const flaggers_state::ordinary *o = &flaggers.list[i];
        int waving = 0;
        for (int c : o->checkpoint)
            if (c >= 0 && c < flaggers.flag_count && flaggers.flags[c]) waving = 1;
        // tex[1] (waving) is used when any watched checkpoint is flagged, tex[0] otherwise.
        track_billboard_set_texture(o->billboard, o->tex[waving], v->tic);
    }
}
