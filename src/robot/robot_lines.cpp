// The line store and its "ct03" text file.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "base/zv_alloc.h"
#include "data/data_file.h"
#include "data/data_save.h"
#include "platform/platform.h"
#include "robot/robot.h"
#include "track/track_budget.h"
#include "track/track_gates.h"

// The one store every robot function reads; it stays all zero, with sections 0, until
// robot_lines_reset sizes it, and the accessors treat sections 0 as no store.
robot_line_store robot_lines;
int robot_verbose;

enum {
    LINES_PER_SECTION_MAX = 1000000, // beyond this a section count is a corrupt record
};

// Which lines file the store came from, so that learned lines can be written back to the same
// directory and skill; loaded is cleared before every reset, so a failed load never saves an empty
// store over a file.
static struct {
    char dir[256];
    int skill;
    int loaded;
    int damaged; // the file was there but not read whole: the next save keeps a copy of it
} lines_file_state;

// Frees the samples and leaves an empty slot with count and sequence 0 and times at ROBOT_UNTIMED,
// so an empty slot never looks faster than a timed one.
void robot_line_clear(robot_line *l) {
    zv_free(l->samples);
    memset(l, 0, sizeof *l);
    l->t1 = l->t2 = ROBOT_UNTIMED;
    l->fastest_t1 = l->fastest_t2 = ROBOT_UNTIMED;
    l->last_picked = -1000000; // never picked counts as long ago
}

// Returns the store to sections 0, which every accessor reads as no store, and gives back the
// budget the samples took; only the sequence counter survives.
void robot_lines_free(void) {
    track_budget_clear(TRACK_BUDGET_LINES);
    robot_line_store *s = &robot_lines;
    if (s->lines)
        for (int i = 0; i < s->sections * ROBOT_SLOTS; i++)
            zv_free(s->lines[i].samples);
    zv_free(s->lines);
    zv_free(s->counts);
    for (int m = 0; m < 3; m++)
        zv_free(s->recommended[m]);
    int seq = s->next_sequence;
    memset(s, 0, sizeof *s);
    s->next_sequence = seq; // sequence numbers stay unique over the program run
}

// Frees first, so a refused or failed reset also leaves no store. A total of zero sections is
// refused: 3 first and 0 normal gives 3 sections, 0 and 0 gives none.
int robot_lines_reset(int first_sections, int normal_sections) {
    robot_lines_free();
    robot_line_store *s = &robot_lines;
    if (first_sections < 0 || normal_sections < 0 ||
        first_sections + normal_sections > ROBOT_SECTIONS_MAX ||
        first_sections + normal_sections == 0)
        return 0;
    int n = first_sections + normal_sections;
    s->lines = (robot_line *)zv_alloc_zeroed((size_t)n * ROBOT_SLOTS, sizeof(robot_line));
    s->counts = (int *)zv_alloc_zeroed(n, sizeof(int));
    for (int m = 0; m < 3; m++)
        s->recommended[m] = (int *)zv_alloc_zeroed(n, sizeof(int));
    // Any failed allocation undoes the others, so the store is never partly sized.
    if (!s->lines || !s->counts || !s->recommended[0] || !s->recommended[1] || !s->recommended[2]) {
        robot_lines_free();
        return 0;
    }
    s->sections = n;
    s->first_sections = first_sections;
    s->normal_sections = normal_sections;
    // The zeroed memory still needs the untimed times and the long-ago last_picked that
    // robot_line_clear writes.
    for (int i = 0; i < n * ROBOT_SLOTS; i++)
        robot_line_clear(&s->lines[i]);
    return 1;
}

// Maps an unbounded section number onto the store: first-lap sections stay as they are, and later
// ones cycle through the normal lap. With 4 first and 10 normal sections, section 27 gives 4 + (23
// % 10) = 7. A track with no normal lap repeats its last first-lap section.
int robot_section_wrap(int s) {
    const robot_line_store *st = &robot_lines;
    if (s < 0 || st->sections == 0) return 0;
    if (s < st->first_sections) return s;
    if (st->normal_sections == 0) return st->first_sections - 1;
    return st->first_sections + (s - st->first_sections) % st->normal_sections;
}

// Any section number is accepted since it is wrapped; only the slot is range-checked.
robot_line *robot_line_at(int section, int slot) {
    if (robot_lines.sections == 0 || slot < 0 || slot >= ROBOT_SLOTS) return nullptr;
    return &robot_lines.lines[robot_section_wrap(section) * ROBOT_SLOTS + slot];
}

// The copy is made before the slot is cleared, so a failed allocation leaves the old line in
// place. Statistics restart from empty and the sequence comes from a counter never reset, so a
// pick remembered by number cannot match the replacing line. counts only grows, to the highest
// slot used plus one.
int robot_line_set(int section, int slot, const robot_sample *samples, int count, int t1, int t2) {
    robot_line *l = robot_line_at(section, slot);
    if (!l || count <= 0 || count > ROBOT_SAMPLES_MAX) return 0;
    robot_sample *copy = (robot_sample *)zv_alloc((size_t)count * sizeof(robot_sample));
    if (!copy) return 0;
    memcpy(copy, samples, (size_t)count * sizeof(robot_sample));
    robot_line_clear(l);
    l->samples = copy;
    l->count = count;
    l->t1 = t1;
    l->t2 = t2;
    l->sequence = ++robot_lines.next_sequence;
    int sec = robot_section_wrap(section);
    if (slot >= robot_lines.counts[sec]) robot_lines.counts[sec] = slot + 1;
    return 1;
}

// With no runs there is no average, so oversized sums are dropped. Otherwise each halving keeps
// the means: runs 70000 with sum_t2 7000000 (mean 100) becomes 35000 with sum_t2 3500000. The loop
// ends because every pass halves runs and failures and rescales the sums to the halved runs.
void robot_line_limit(robot_line *l) {
    if (l->runs <= 0) {
        l->runs = 0;
        if (l->sum_t1 > ROBOT_SUM_MAX || l->sum_t2 > ROBOT_SUM_MAX) l->sum_t1 = l->sum_t2 = 0;
    }
    while (l->runs > ROBOT_RUNS_MAX || l->failures > ROBOT_RUNS_MAX || l->sum_t1 > ROBOT_SUM_MAX ||
           l->sum_t2 > ROBOT_SUM_MAX) {
        double mean1 = l->runs > 0 ? (double)l->sum_t1 / l->runs : 0.0;
        double mean2 = l->runs > 0 ? (double)l->sum_t2 / l->runs : 0.0;
        l->runs /= 2;
        l->failures /= 2;
        l->sum_t1 = (int)(mean1 * l->runs);
        l->sum_t2 = (int)(mean2 * l->runs);
    }
}

// Reads the body of a lines file after its header; a bad record ends it, keeping the sections
// before it, and the log says where (file and section) and how much was kept. 1 when every
// section was read.
static int lines_read_sections(data_file *f, const char *name) {
    robot_line_store *st = &robot_lines;
    // One buffer of the largest line size; each line's samples are parsed into it and
    // robot_line_set copies only the count used.
    robot_sample *scratch = (robot_sample *)zv_alloc(sizeof(robot_sample) * ROBOT_SAMPLES_MAX);
    if (!scratch) return 0;
    // whole is set only after the last section completes, so any break or goto returns 0 while the
    // sections already stored stay.
    int whole = 0;
    for (int sec = 0; sec < st->sections; sec++) {
        int lines = -1;
        if (data_scanf(f, " %d", &lines) != 1 || lines < 0 || lines > LINES_PER_SECTION_MAX) {
            platform_log("%s: bad section record %d; sections 0 to %d kept\n", name, sec, sec - 1);
            break;
        }
        for (int k = 0; k < lines; k++) {
            int v[9];
            if (data_scanf(f, " %d %d %d %d %d %d %d %d %d ", &v[0], &v[1], &v[2], &v[3], &v[4],
                           &v[5], &v[6], &v[7], &v[8]) != 9) {
                platform_log("%s: bad line record in section %d; sections 0 to %d kept\n", name,
                             sec, sec - 1);
                goto done;
            }
            // v[0] is the sample count and v[1] to v[8] are t1, t2, runs, fastest t1 and t2, the
            // two sums and failures, in the order robot_lines_format writes them.
            int bad = v[0] < 0 || v[0] > ROBOT_SAMPLES_MAX;
            for (int i = 1; i < 9; i++)
                bad |= v[i] < 0;
            if (bad) {
                platform_log("%s: bad line record in section %d; sections 0 to %d kept\n", name,
                             sec, sec - 1);
                goto done;
            }
            // Every sample must parse and be finite, or reading ends here.
            for (int i = 0; i < v[0]; i++) {
                robot_sample *s = &scratch[i];
                if (data_scanf(f, " [ %f %f %f ] %f %f ", &s->pos[0], &s->pos[1], &s->pos[2],
                               &s->speed, &s->roll) != 5 ||
                    !std::isfinite(s->pos[0]) || !std::isfinite(s->pos[1]) ||
                    !std::isfinite(s->pos[2]) || !std::isfinite(s->speed) ||
                    !std::isfinite(s->roll)) {
                    platform_log("%s: bad sample in section %d; sections 0 to %d kept\n", name, sec,
                                 sec - 1);
                    goto done;
                }
            }
            // Lines past the section's slots are read and dropped; so are empty ones.
            if (st->counts[sec] >= ROBOT_SLOTS || v[0] == 0) continue;
            // Slots fill in file order from counts[sec], which is 0 after a reset, so file slot
            // positions are not kept.
            int slot = st->counts[sec];
            // Each stored line charges its sample bytes to the lines budget; once the budget is
            // spent, nothing from this section on is stored.
            if (!track_budget_take(TRACK_BUDGET_LINES, name,
                                   (uint64_t)v[0] * sizeof(robot_sample))) {
                platform_log("%s: section %d and after not kept\n", name, sec);
                goto done;
            }
            if (!robot_line_set(sec, slot, scratch, v[0], v[1], v[2])) {
                platform_log("%s: line %d of section %d not stored\n", name, k, sec);
                goto done;
            }
            // The statistics are put back after robot_line_set has reset them, and
            // robot_line_limit brings oversized values from the file within range.
            robot_line *l = robot_line_at(sec, slot);
            l->runs = v[3];
            l->fastest_t1 = v[4];
            l->fastest_t2 = v[5];
            l->sum_t1 = v[6];
            l->sum_t2 = v[7];
            l->failures = v[8];
            robot_line_limit(l);
        }
        if (sec == st->sections - 1) whole = 1;
    }
done:
    zv_free(scratch);
    return whole;
}

// 1 when the file is a lines file of this track; *whole says whether every section was read.
static int lines_read(data_file *f, const char *name, int *whole = nullptr) {
    // The header must be ct03 with the store's own section count, so sections match the loaded
    // gates; a mismatch stores nothing and returns 0, while a bad body still returns 1.
    if (whole) *whole = 0;
    int n = -1;
    if (data_scanf(f, "ct03 %d", &n) != 1) {
        platform_log("%s: not a lines file\n", name);
        return 0;
    }
    if (n != robot_lines.sections) {
        platform_log("%s: %d sections, the track has %d\n", name, n, robot_lines.sections);
        return 0;
    }
    int all = lines_read_sections(f, name);
    if (whole) *whole = all;
    return 1;
}

int robot_lines_parse(const char *text, int len) {
    if (!text || len <= 0 || robot_lines.sections == 0) return 0;
    // The text is read through a memory stream with the same reader as a file; the store must
    // already be sized.
    FILE *fp = fmemopen((void *)text, (size_t)len, "r");
    if (!fp) return 0;
    data_file *f = data_open_stream(fp, 0, len, 0, 0);
    if (!f) return 0;
    int r = lines_read(f, "lines file");
    data_close(f);
    return r;
}

// Growing output text; once failed is set every later append does nothing, so a partial file is
// never returned.
struct text_buffer {
    char *text;
    int len, cap, failed;
};

static void text_append(text_buffer *b, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void text_append(text_buffer *b, const char *fmt, ...) {
    if (b->failed) return;
    char tmp[256];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(tmp, sizeof tmp, fmt, ap);
    va_end(ap);
    // A record longer than the 256-byte buffer, or a format error, fails the whole text rather
    // than writing it cut short.
    if (n < 0 || n >= (int)sizeof tmp) {
        b->failed = 1;
        return;
    }
    // Capacity starts at 65536 bytes and doubles until the record and its terminator fit.
    if (b->len + n + 1 > b->cap) {
        int cap = b->cap ? b->cap * 2 : 65536;
        while (cap < b->len + n + 1)
            cap *= 2;
        char *t = (char *)zv_realloc(b->text, (size_t)cap);
        if (!t) {
            b->failed = 1;
            return;
        }
        b->text = t;
        b->cap = cap;
    }
    // The terminator is copied too, so the text stays zero-terminated; len does not count it.
    memcpy(b->text + b->len, tmp, (size_t)n + 1);
    b->len += n;
}

char *robot_lines_format(int *len) {
    const robot_line_store *st = &robot_lines;
    text_buffer b = {};
    text_append(&b, "ct03 %d\n", st->sections);
    // Each section writes its count of non-empty slots and then their records, so the reader knows
    // how many records follow; empty slots are skipped.
    for (int sec = 0; sec < st->sections; sec++) {
        int used = 0;
        for (int k = 0; k < ROBOT_SLOTS; k++)
            used += st->lines[sec * ROBOT_SLOTS + k].count > 0;
        text_append(&b, "%d\n", used);
        for (int k = 0; k < ROBOT_SLOTS; k++) {
            const robot_line *l = &st->lines[sec * ROBOT_SLOTS + k];
            if (l->count <= 0) continue;
            text_append(&b, "%d %d %d %d %d %d %d %d %d\n", l->count, l->t1, l->t2, l->runs,
                        l->fastest_t1, l->fastest_t2, l->sum_t1, l->sum_t2, l->failures);
            for (int i = 0; i < l->count; i++) {
                const robot_sample *s = &l->samples[i];
                text_append(&b, "[%f %f %f] %f %f\n", s->pos[0], s->pos[1], s->pos[2], s->speed,
                            s->roll);
            }
        }
    }
    if (b.failed) {
        zv_free(b.text);
        return nullptr;
    }
    if (len) *len = b.len;
    return b.text;
}

const char *robot_lines_file_name(int skill) {
    static const char *const names[3] = {"lines_novice", "lines_amateur", "lines_expert"};
    // Skills below 0 name the novice file and above 2 the expert one.
    return names[skill < 0 ? 0 : skill > 2 ? 2 : skill];
}

int robot_lines_save(const char *dir, int skill) {
    char name[DATA_NAME_MAX + 1], path[DATA_PATH_MAX + 1];
    // The "@" name is relative to the home directory; an overlong name or no home path fails
    // before anything is formatted.
    if (snprintf(name, sizeof name, "@%s/%s", dir, robot_lines_file_name(skill)) >=
            (int)sizeof name ||
        !data_home_path(name, path, sizeof path))
        return 0;
    int len = 0;
    char *text = robot_lines_format(&len);
    if (!text) return 0;
    // A file that was refused as damaged is evidence worth keeping: it stays beside the new one.
    int keep = lines_file_state.damaged && lines_file_state.skill == skill &&
               strcmp(lines_file_state.dir, dir) == 0 && access(path, F_OK) == 0;
    // The old file is kept only when the damaged file was read from this same directory and skill
    // and still exists; damaged is then cleared, so a later save overwrites.
    int ok = data_save_bytes(name, text, (size_t)len, keep ? DATA_SAVE_KEEP_OLD : 0);
    zv_free(text);
    if (!ok) {
        platform_log("lines file: cannot write %s\n", name);
        return 0;
    }
    if (keep) {
        platform_log("lines file: the damaged %s is kept beside the new one\n", name);
        lines_file_state.damaged = 0;
    }
    // changed is cleared only on success, so lines a failed save did not write are tried again by
    // robot_lines_remember.
    robot_lines.changed = 0;
    return 1;
}

void robot_lines_remember(void) {
    if (lines_file_state.loaded && robot_lines.changed) {
        platform_log("Remembering lines\n");
        robot_lines_save(lines_file_state.dir, lines_file_state.skill);
    }
    lines_file_state.loaded = 0;
    robot_lines_free();
}

int robot_lines_load(const char *dir, int skill) {
    // The previous track's learned lines are saved first, since the reset below discards them.
    if (lines_file_state.loaded && robot_lines.changed) {
        platform_log("Remembering lines\n");
        robot_lines_save(lines_file_state.dir, lines_file_state.skill);
    }
    // loaded is cleared first, so a refused reset leaves nothing to be remembered.
    lines_file_state.loaded = 0;
    // Without valid gates both counts are 0, the reset refuses them and no store exists.
    int sf = gates.valid ? gates.first_length : 0, sn = gates.valid ? gates.normal_length : 0;
    if (!robot_lines_reset(sf, sn)) return 0;
    robot_lines_made_for_gates();
    snprintf(lines_file_state.dir, sizeof lines_file_state.dir, "%s", dir);
    lines_file_state.skill = skill;
    lines_file_state.loaded = 1;
    lines_file_state.damaged = 0;
    char name[DATA_NAME_MAX + 1];
    if (snprintf(name, sizeof name, "@%s/%s", dir, robot_lines_file_name(skill)) >=
        (int)sizeof name)
        return 0;
    data_file *f = data_open(name, "rb");
    int ok = 0;
    if (f) {
        int whole = 0;
        ok = lines_read(f, name, &whole);
        data_close(f);
        // A wrong header or a body cut short marks the file damaged; a missing file is not damaged
        // and the next save simply writes a new one.
        lines_file_state.damaged = !ok || !whole;
        if (!ok) {
            // A mismatching file leaves the store empty rather than half-filled.
            robot_lines_reset(sf, sn);
        }
    }
    platform_log("Analyzing lines\n");
    // Analysis runs whether or not a file was read, and changed is cleared after it, so loading
    // alone never leads to a save.
    robot_lines_analyze(nullptr, nullptr);
    robot_lines.changed = 0;
    return ok;
}
