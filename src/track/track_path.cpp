// Reading and writing path files. A path comes from authors, downloads and scripts: every number
// is checked (finite, inside its range) before it is kept, and a refusal names the line, the
// point and the reason.
#include "track/track_path.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/zv_alloc.h"

namespace {

// Indexed by kind number; ground_of and track_ground_name use the same table, so kinds go to text
// and back unchanged.
const char *const GROUND_NAMES[TRACK_GROUND_KINDS] = {"hollow", "rolling", "flat"};
const char *const FEATURE_NAMES[TRACK_FEATURE_KINDS] = {"jump",   "double", "triple", "table",
                                                        "whoops", "rhythm", "berm"};
// LINE_MAX counts the terminator, so a line holds at most 1023 characters.
enum { LINE_MAX = 1024, WORDS_MAX = 48 };

void say(char *why, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// A null why or a zero size means the caller wants no message, so every report can go through here
// whatever why is.
void say(char *why, size_t size, const char *fmt, ...) {
    if (!why || !size) return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(why, size, fmt, ap);
    va_end(ap);
}

// A number word: finite, and all of the word.
int number(const char *word, double *out) {
    char *end;
    double v = strtod(word, &end);
    // Refuses an empty word, trailing characters ("12ft"), infinity and NaN; "1e3" is read as
    // 1000.
    if (end == word || *end || !std::isfinite(v)) return 0;
    *out = v;
    return 1;
}

// Splits a line into words; a double-quoted part is one word. Returns the count, -1 when the
// line has more words than fit.
int split(char *line, char **words) {
    // Splits the line in place, ending each word with a 0. Outside quotes, '#' starts a comment:
    // `name "My track" # x` gives the words "name" and "My track".
    int n = 0;
    char *p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r')
            p++;
        if (!*p || *p == '#') return n;
        // A 49th word makes the function return -1.
        if (n == WORDS_MAX) return -1;
        if (*p == '"') {
            // A quote with no closing quote runs to the end of the line. The closing quote is
            // overwritten with 0 below, so text right after it, as in "ab"cd, starts a new word.
            words[n++] = ++p;
            while (*p && *p != '"')
                p++;
        } else {
            words[n++] = p;
            while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '#')
                p++;
        }
        if (!*p) return n;
        if (*p == '#') {
            *p = 0;
            return n;
        }
        *p++ = 0;
    }
}

int ground_of(const char *w) {
    for (int k = 0; k < TRACK_GROUND_KINDS; k++)
        if (!strcmp(w, GROUND_NAMES[k])) return k;
    return -1;
}

int feature_of(const char *w) {
    for (int k = 0; k < TRACK_FEATURE_KINDS; k++)
        if (!strcmp(w, FEATURE_NAMES[k])) return k;
    return -1;
}

// One "point" line's words after the keyword; the point's number (1-based) names it.
int parse_point(char **w, int n, int line, int index, double extent, track_path_point *pt,
                char *why, size_t ws) {
    // The field names used in the messages, in the order the words appear.
    static const char *const field[4] = {"x", "z", "width", "bank"};
    double v[4];
    if (n < 4) {
        say(why, ws, "Point %d (line %d): needs x, z, width and bank", index, line);
        return 0;
    }
    for (int k = 0; k < 4; k++)
        if (!number(w[k], &v[k])) {
            say(why, ws, "Point %d (line %d): %s '%.40s' is not a number", index, line, field[k],
                w[k]);
            return 0;
        }
    memset(pt, 0, sizeof *pt);
    pt->x = v[0], pt->z = v[1], pt->width = v[2], pt->bank = v[3];
    // x and z must lie within 0..extent, where extent comes from the path's size when the point is
    // read.
    for (int k = 0; k < 2; k++)
        if (v[k] < 0 || v[k] > extent) {
            say(why, ws, "Point %d (line %d): %s %g lies outside the ground (0 to %g ft)", index,
                line, field[k], v[k], extent);
            return 0;
        }
    // The width is checked against the ground first, then against the fixed width limits.
    if (pt->width > extent) {
        say(why, ws, "Point %d (line %d): width %g ft is wider than the ground (%g ft)", index,
            line, pt->width, extent);
        return 0;
    }
    if (pt->width < TRACK_PATH_WIDTH_MIN || pt->width > TRACK_PATH_WIDTH_MAX) {
        say(why, ws, "Point %d (line %d): width %g ft is not within %g to %g ft", index, line,
            pt->width, TRACK_PATH_WIDTH_MIN, TRACK_PATH_WIDTH_MAX);
        return 0;
    }
    if (pt->bank < 0 || pt->bank > TRACK_PATH_BANK_MAX) {
        say(why, ws, "Point %d (line %d): bank %g ft is not within 0 to %g ft", index, line,
            pt->bank, TRACK_PATH_BANK_MAX);
        return 0;
    }
    // What follows is any number of "loam" flags and feature groups of the form "name after length
    // height". "jump 50 80 4" passes the jump limits (length 40 to 120, height up to 8).
    for (int i = 4; i < n;) {
        if (!strcmp(w[i], "loam")) {
            pt->loam = 1;
            i++;
            continue;
        }
        int kind = feature_of(w[i]);
        if (kind < 0) {
            say(why, ws, "Point %d (line %d): unknown feature '%.40s'", index, line, w[i]);
            return 0;
        }
        double f[3];
        // i + 3 >= n means fewer than three words follow the feature name.
        if (i + 3 >= n || !number(w[i + 1], &f[0]) || !number(w[i + 2], &f[1]) ||
            !number(w[i + 3], &f[2])) {
            say(why, ws, "Point %d (line %d): %s needs three numbers: after, length and height",
                index, line, w[i]);
            return 0;
        }
        double lo, hi, top;
        track_feature_limits(kind, &lo, &hi, &top);
        // "whoops 0 30 4" is refused because a whoops may be at most 3 ft high. A height of 0 is
        // refused as well.
        if (f[0] < 0 || f[0] > 1000 || f[1] < lo || f[1] > hi || f[2] <= 0 || f[2] > top) {
            say(why, ws,
                "Point %d (line %d): %s %g %g %g out of range (after 0 to 1000, length %g to "
                "%g, height up to %g ft)",
                index, line, w[i], f[0], f[1], f[2], lo, hi, top);
            return 0;
        }
        if (pt->feature_count == TRACK_PATH_FEATURES_MAX) {
            say(why, ws, "Point %d (line %d): more than %d features", index, line,
                TRACK_PATH_FEATURES_MAX);
            return 0;
        }
        // Features are kept in the order they were given, and track_path_format writes them back
        // in that order.
        pt->features[pt->feature_count++] = {kind, f[0], f[1], f[2]};
        i += 4;
    }
    return 1;
}

// A growing text buffer; data stays null until the first piece is added.
struct text_out {
    char *data;
    size_t len, cap;
};

void out(text_out *t, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Each piece is limited to 511 characters and anything longer is cut. When the buffer is full it
// grows to twice the size needed.
void out(text_out *t, const char *fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n <= 0) return;
    if ((size_t)n >= sizeof buf) n = (int)sizeof buf - 1;
    if (t->len + (size_t)n + 1 > t->cap) {
        t->cap = (t->len + (size_t)n + 1) * 2;
        t->data = (char *)zv_realloc(t->data, t->cap);
    }
    memcpy(t->data + t->len, buf, (size_t)n + 1);
    t->len += (size_t)n;
}

} // namespace

// Sets the defaults: size 1025, rolling ground, 8 slots and no points. track_path_parse calls this
// first, so any statement a file leaves out keeps its default.
void track_path_init(track_path *p, const char *name) {
    memset(p, 0, sizeof *p);
    snprintf(p->name, sizeof p->name, "%s", name ? name : "");
    p->size = 1025;
    p->ground = TRACK_GROUND_ROLLING;
    p->slots = 8;
}

const char *track_ground_name(int kind) {
    return kind >= 0 && kind < TRACK_GROUND_KINDS ? GROUND_NAMES[kind] : "?";
}

const char *track_feature_name(int kind) {
    return kind >= 0 && kind < TRACK_FEATURE_KINDS ? FEATURE_NAMES[kind] : "?";
}

// The rows follow the FEATURE_NAMES order as {min length, max length, max height} in feet. An
// unknown kind falls back to the jump's row.
void track_feature_limits(int kind, double *min_length, double *max_length, double *max_height) {
    // The shapes have fixed faces (a jump's 16 ft kicker, a table's 22 ft face and 28 ft
    // landing): the length must leave room for them.
    static const double limits[TRACK_FEATURE_KINDS][3] = {{40, 120, 8}, {70, 140, 8}, {110, 180, 8},
                                                          {60, 160, 8}, {24, 240, 3}, {48, 240, 4},
                                                          {10, 200, 10}};
    int k = kind >= 0 && kind < TRACK_FEATURE_KINDS ? kind : 0;
    *min_length = limits[k][0], *max_length = limits[k][1], *max_height = limits[k][2];
}

// size counts grid samples, so the extent spans size - 1 spacings; 1025 gives 1024 spacings.
double track_path_extent(const track_path *p) {
    return TRACK_PATH_SPACING * (p->size - 1);
}

// Reads len bytes, which need not end in a zero, and clears why first so that a success leaves it
// empty. It stops at the first bad line with a message, and path may then hold only part of the
// data.
int track_path_parse(const char *text, size_t len, track_path *path, char *why, size_t ws) {
    track_path_init(path, "");
    const char *p = text, *end = text + len;
    int line_no = 0, have_header = 0;
    say(why, ws, "%s", "");
    while (p < end) {
        const char *eol = (const char *)memchr(p, '\n', (size_t)(end - p));
        size_t n = (size_t)((eol ? eol : end) - p);
        line_no++;
        // A line of 1024 or more characters is refused because the buffer needs room for the
        // terminator.
        if (n >= LINE_MAX) {
            say(why, ws, "Line %d: longer than %d characters", line_no, LINE_MAX - 1);
            return 0;
        }
        char line[LINE_MAX];
        memcpy(line, p, n);
        line[n] = 0;
        p = eol ? eol + 1 : end;
        // A zero byte inside the line would cut it off without notice, so the line is refused.
        if (memchr(line, 0, n)) {
            say(why, ws, "Line %d: holds a zero byte", line_no);
            return 0;
        }
        char *w[WORDS_MAX];
        int count = split(line, w);
        if (count < 0) {
            say(why, ws, "Line %d: too many words", line_no);
            return 0;
        }
        // Blank and comment-only lines are skipped, even before the header.
        if (count == 0) continue;
        double v = 0;
        if (!have_header) {
            // The first line with words must be exactly the header. The version is compared as a
            // number, so "1.0" is accepted.
            if (strcmp(w[0], "zvpath") || count != 2 || !number(w[1], &v) || v != 1) {
                say(why, ws, "Line %d: a path file starts with \"zvpath 1\"", line_no);
                return 0;
            }
            have_header = 1;
        } else if (!strcmp(w[0], "name") && count == 2) {
            if (strlen(w[1]) > TRACK_PATH_NAME_MAX) {
                say(why, ws, "Line %d: the name is longer than %d characters", line_no,
                    TRACK_PATH_NAME_MAX);
                return 0;
            }
            for (const char *c = w[1]; *c; c++)
                if ((unsigned char)*c < 0x20 || (unsigned char)*c >= 0x7f) {
                    say(why, ws, "Line %d: the name holds a character that is not plain text",
                        line_no);
                    return 0;
                }
            snprintf(path->name, sizeof path->name, "%s", w[1]);
        } else if (!strcmp(w[0], "size") && count == 2) {
            if (!number(w[1], &v) || (v != 513 && v != 1025 && v != 2049)) {
                say(why, ws, "Line %d: size must be 513, 1025 or 2049", line_no);
                return 0;
            }
            // size must come before any point, because each point is range-checked against the
            // extent of the current size.
            if (path->count) {
                say(why, ws, "Line %d: size comes before the points", line_no);
                return 0;
            }
            path->size = (int)v;
        } else if (!strcmp(w[0], "ground") && count == 2) {
            // ground_of returns -1 for an unknown word; parsing then fails with that -1 left in
            // path->ground.
            path->ground = ground_of(w[1]);
            if (path->ground < 0) {
                say(why, ws, "Line %d: ground must be hollow, rolling or flat", line_no);
                return 0;
            }
        } else if (!strcmp(w[0], "slots") && count == 2) {
            // Must be a whole number, so "2.5" is refused.
            if (!number(w[1], &v) || v < 1 || v > (double)TRACK_PATH_SLOTS_MAX || v != floor(v)) {
                say(why, ws, "Line %d: slots must be a whole number from 1 to %d", line_no,
                    TRACK_PATH_SLOTS_MAX);
                return 0;
            }
            path->slots = (int)v;
        } else if (!strcmp(w[0], "point")) {
            if (path->count == TRACK_PATH_POINTS_MAX) {
                say(why, ws, "Point %d (line %d): too many points (at most %d)", path->count + 1,
                    line_no, TRACK_PATH_POINTS_MAX);
                return 0;
            }
            // Points are numbered from 1 in messages, and the extent comes from the size read so
            // far.
            if (!parse_point(w + 1, count - 1, line_no, path->count + 1, track_path_extent(path),
                             &path->points[path->count], why, ws))
                return 0;
            path->count++;
        } else {
            say(why, ws, "Line %d: unknown statement '%.40s'", line_no, w[0]);
            return 0;
        }
    }
    // Text that is empty or holds only comments never reaches a header.
    if (!have_header) {
        say(why, ws, "The path file is empty");
        return 0;
    }
    if (path->count < TRACK_PATH_POINTS_MIN) {
        say(why, ws, "A path needs at least %d points, this one has %d", TRACK_PATH_POINTS_MIN,
            path->count);
        return 0;
    }
    return 1;
}

// Writes the statements in the order the parser needs, with the header first and size before the
// points, and puts the name in quotes so its spaces survive the split. Numbers are written with up
// to nine significant digits. len is optional, and the buffer comes from zv_realloc.
char *track_path_format(const track_path *p, size_t *len) {
    text_out t = {};
    out(&t, "zvpath 1\nname \"%s\"\nsize %d\nground %s\nslots %d\n", p->name, p->size,
        track_ground_name(p->ground), p->slots);
    out(&t, "# point x z width bank [loam] [feature after length height]...\n");
    for (int i = 0; i < p->count; i++) {
        const track_path_point &q = p->points[i];
        out(&t, "point %.9g %.9g %.9g %.9g", q.x, q.z, q.width, q.bank);
        if (q.loam) out(&t, " loam");
        for (int f = 0; f < q.feature_count; f++)
            out(&t, " %s %.9g %.9g %.9g", track_feature_name(q.features[f].kind),
                q.features[f].after, q.features[f].length, q.features[f].height);
        out(&t, "\n");
    }
    if (len) *len = t.len;
    return t.data;
}
