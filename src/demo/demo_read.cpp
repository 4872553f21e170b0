// The demo reader: header of versions 4, 5 and 6, then state records (4, 5) or blocks (6).
// The whole file is held in memory, once; every length read from it is checked against its size
// and every tic against the range a race clock can reach, before any of it is played.
#include <cstdarg>
#include <cstring>
#include <sys/stat.h>

#include "base/zv_alloc.h"
#include "base/zv_message.h"
#include "data/data_file.h"
#include "demo/demo.h"
#include "race/race.h"
#include "track/track_erosion.h"

demo_playback demo_play;

namespace {

// Assembles a little-endian 32-bit value; callers cast it to int32_t where the field holds a
// signed tic.
uint32_t get32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// One line ending in a newline; copied (truncated) into out. 0 when no newline follows.
int next_line(int *pos, char *out, int size) {
    const uint8_t *d = demo_play.data;
    int p = *pos, n = 0;
    while (p < demo_play.size && d[p] != '\n') {
        if (n < size - 1) out[n++] = (char)d[p];
        p++;
    }
    out[n] = 0;
    // A last line with no newline after it counts as missing: 0 is returned and *pos stays where
    // it was, though out still holds the text read.
    if (p >= demo_play.size) return 0;
    *pos = p + 1;
    return 1;
}

// A decimal integer, saturated to +-1e9 so that no arithmetic on it overflows.
int scan_int(const char **s, int *out) {
    const char *p = *s;
    while (*p == ' ' || *p == '\t')
        p++;
    int neg = 0;
    if (*p == '-' || *p == '+') neg = *p++ == '-';
    // A sign with no digit after it fails and leaves *s unmoved.
    if (*p < '0' || *p > '9') return 0;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        // Digits past the limit are still consumed, so the cursor ends after the whole number;
        // "12345678901" stops growing at 1234567890 and is then cut to 1000000000.
        if (v < 1000000000) v = v * 10 + (*p - '0');
        p++;
    }
    if (v > 1000000000) v = 1000000000;
    *out = (int)(neg ? -v : v);
    *s = p;
    return 1;
}

void copy_field(char *dst, int size, const char *src, int n) {
    if (n > size - 1) n = size - 1;
    memcpy(dst, src, (size_t)n);
    dst[n] = 0;
}

// Copies block text with a bound; embedded zero bytes end it.
void block_text(const uint8_t *p, int len, char *out) {
    // out must hold DEMO_TEXT_MAX + 1 bytes, as handle_block's text buffer does.
    int n = len < DEMO_TEXT_MAX ? len : DEMO_TEXT_MAX;
    memcpy(out, p, (size_t)n);
    out[n] = 0;
}

int parse_header(void) {
    char line[1024];
    int pos = 0;
    if (!next_line(&pos, line, sizeof line) || line[0] != 'Z' || line[1] != 'V') return 0;
    const char *s = line + 2;
    int v[5] = {0, 0, 0, 0, DEMO_GATE_DROP_DEFAULT}, got = 0;
    while (got < 5 && scan_int(&s, &v[got]))
        got++;
    if (got < 3 || v[0] < 4 || v[0] > 6 || v[1] < 0 || v[1] > DEMO_SLOTS) return 0;
    demo_play.version = v[0];
    demo_play.rider_count = v[1];
    demo_play.time_limit = v[2] > 0 ? v[2] : 0;
    demo_play.laps = got >= 4 ? (v[3] > 0 ? v[3] : 0) : -1; // -1: the race keeps its own
    // A missing gate drop keeps DEMO_GATE_DROP_DEFAULT from v[4]; zero or a negative value becomes
    // 0.
    demo_play.gate_drop = v[4] > 0 ? v[4] : 0;
    if (!next_line(&pos, line, sizeof line)) return 0;
    copy_field(demo_play.track_dir, sizeof demo_play.track_dir, line, (int)strlen(line));
    if (!demo_track_name_ok(demo_play.track_dir)) return 0;
    for (int r = 0; r < demo_play.rider_count; r++) {
        demo_rider *d = &demo_play.riders[r];
        memset(d, 0, sizeof *d);
        if (!next_line(&pos, line, sizeof line)) return 0;
        char *f = line;
        // The model and then up to four textures, split at '|'; the fifth field takes the rest of
        // the line, bars included. Textures the line lacks stay empty from the memset.
        for (int k = 0; k < 5; k++) {
            char *bar = k < 4 ? strchr(f, '|') : nullptr;
            int n = bar ? (int)(bar - f) : (int)strlen(f);
            if (k == 0)
                copy_field(d->model, sizeof d->model, f, n);
            else
                copy_field(d->texture[k - 1], sizeof d->texture[k - 1], f, n);
            if (!bar) break;
            f = bar + 1;
        }
        if (!next_line(&pos, line, sizeof line)) return 0;
        copy_field(d->number, sizeof d->number, line, (int)strlen(line));
        // Version 6 adds a name line, then skips lines up to and including the first empty one
        // (the writer ends each rider with "\n\n").
        if (demo_play.version == 6) {
            if (!next_line(&pos, line, sizeof line)) return 0;
            copy_field(d->name, sizeof d->name, line, (int)strlen(line));
            do {
                if (!next_line(&pos, line, sizeof line)) return 0;
            } while (line[0]);
        }
    }
    // Byte offset where the records (versions 4, 5) or the block chain (version 6) begin;
    // playback, rewind, seek and the summary all start from it.
    demo_play.blocks_start = pos;
    return 1;
}

void add_entry(int rider, int tic, const uint8_t *rec) {
    if (rider < 0 || rider >= demo_play.rider_count)
        return; // a rider index beyond the header's riders
    // slot_of is -1 for every rider until the race glue gives it a slot (demo_play_adopt sets
    // that), and a slotless rider's states are dropped.
    int slot = demo_play.slot_of[rider];
    if (slot >= 0) demo_history_add(slot, rec, tic);
}

int clamp_tic(long long t) {
    return t < -1000000000 ? -1000000000 : t > 1000000000 ? 1000000000 : (int)t;
}

int tic_ok(long long t) {
    return t >= 0 && t <= DEMO_TIC_MAX;
}

// Why the last open failed; cleared by demo_play_adopt and read through demo_play_problem.
char problem[200];

void set_problem(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void set_problem(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(problem, sizeof problem, fmt, ap);
    va_end(ap);
}

// Walks the block chain of a version 6 demo as playback will: every block and every state must
// carry a tic the race clock can hold, or the demo is refused. The chain may end in a cut or
// damaged block (a recording cut short); playback stops there.
int check_blocks(void) {
    const uint8_t *d = demo_play.data;
    int off = demo_play.blocks_start, prev = 0;
    while (off <= demo_play.size - DEMO_BLOCK_HEAD) {
        // Each head's length is XORed with the previous block's length, the first block's with 0.
        uint32_t len = get32(d + off) ^ (uint32_t)prev;
        // A length past the block bound or the end of the data counts as the recording's cut end:
        // accepted, not refused.
        if (len > (uint32_t)DEMO_BLOCK_MAX ||
            (long long)off + DEMO_BLOCK_HEAD + len > demo_play.size)
            return 1;
        int btic = (int32_t)get32(d + off + 4);
        if (!tic_ok(btic)) {
            set_problem("the block at byte %d is stamped tic %d, a clock jump no race makes", off,
                        btic);
            return 0;
        }
        const uint8_t *p = d + off + DEMO_BLOCK_HEAD;
        // A states block whose length is not a whole number of entries goes unchecked;
        // handle_block skips it too.
        if (d[off + 8] == DEMO_STATES && len % DEMO_ENTRY == 0)
            for (uint32_t k = 0; k < len; k += DEMO_ENTRY) {
                // An entry is a rider index byte, its 32-bit tic at byte 1, then the state at byte
                // 5.
                int t = (int32_t)get32(p + k + 1);
                if (!tic_ok(t)) {
                    set_problem("a state in the block at byte %d is stamped tic %d, a clock jump "
                                "no race makes",
                                off, t);
                    return 0;
                }
            }
        prev = (int)len;
        off += DEMO_BLOCK_HEAD + (int)len;
    }
    return 1;
}

void handle_block(int type, int btic, const uint8_t *p, int len, int block_off, int *tic) {
    char text[DEMO_TEXT_MAX + 1];
    switch (type) {
    case DEMO_STATES:
        if (len % DEMO_ENTRY) return;
        // The first states block fixes how the recording's tics map to the clock. In a time trial
        // the ghost is shifted to start now: clock 500, block tic 120 gives offset 380. Otherwise
        // the race clock itself jumps to the block's tic.
        if (demo_play.first_tic < 0) {
            demo_play.first_tic = btic;
            if (demo_play.time_trial)
                demo_play.tic_offset = clamp_tic((long long)*tic - btic); // the ghost starts now
            else if (tic_ok(btic))
                *tic = btic; // the playback clock jumps to the recording's
        }
        for (int k = 0; k < len; k += DEMO_ENTRY) {
            long long t = (long long)(int32_t)get32(p + k + 1) + demo_play.tic_offset;
            // Shifted tics out of range are dropped; the upper bound of twice DEMO_TIC_MAX leaves
            // room for a time trial's offset.
            if (t >= 0 && t <= 2LL * DEMO_TIC_MAX) add_entry(p[k], (int)t, p + k + 5);
        }
        return;
    case DEMO_CHAT:
        block_text(p, len, text);
        zv_message_add("%s", text);
        return;
    case DEMO_ERODE: {
        block_text(p, len, text);
        const char *s = text;
        int rate;
        // Only text "erode <rate>" counts; the rate is held to 0..DEMO_EROSION_RATE_MAX, so "erode
        // -3" sets 0.
        if (strncmp(s, "erode", 5) != 0) return;
        s += 5;
        if (!scan_int(&s, &rate)) return;
        if (rate < 0) rate = 0;
        if (rate > DEMO_EROSION_RATE_MAX) rate = DEMO_EROSION_RATE_MAX;
        race.erosion_rate = rate;
        return;
    }
    case DEMO_EROSION:
        // Once only: a rewind reads these blocks again.
        if (block_off > demo_play.erosion_furthest) {
            demo_play.erosion_furthest = block_off;
            track_erosion_decode(p, len);
        }
        return;
    case DEMO_SCRIPT:
        block_text(p, len, text);
        // The session hands them to the track script after the tic's demo step.
        if (demo_play.script_count < DEMO_SCRIPT_QUEUE)
            memcpy(demo_play.script[demo_play.script_count++], text, sizeof text);
        return;
    default:
        return;
    }
}

void read_blocks(int *tic) {
    // At most DEMO_BLOCKS_PER_TIC blocks per call, so a dense stretch is caught up over several
    // tics.
    for (int n = 0; n < DEMO_BLOCKS_PER_TIC && !demo_play.ended; n++) {
        // next_tic is the shifted tic of the block read last; reading pauses while it lies more
        // than DEMO_READ_AHEAD tics ahead of the clock.
        if ((long long)*tic < (long long)demo_play.next_tic - DEMO_READ_AHEAD) return;
        int off = demo_play.next_off;
        // Unlike a bad length, running out of data does not set ended.
        if (off < 0 || off > demo_play.size - DEMO_BLOCK_HEAD)
            return; // short read: nothing more for now
        const uint8_t *d = demo_play.data + off;
        uint32_t len = get32(d) ^ (uint32_t)demo_play.prev_len;
        int btic = (int32_t)get32(d + 4);
        if (len > (uint32_t)DEMO_BLOCK_MAX ||
            (long long)off + DEMO_BLOCK_HEAD + len > (long long)demo_play.size) {
            demo_play.ended = 1; // a bad length ends playback
            return;
        }
        // Opening refuses such demos; a clock out of range must never reach the race anyway.
        if (!tic_ok(btic)) {
            demo_play.ended = 1;
            return;
        }
        handle_block(d[8], btic, d + DEMO_BLOCK_HEAD, (int)len, off, tic);
        demo_play.prev_len = (int)len;
        demo_play.next_off = off + DEMO_BLOCK_HEAD + (int)len;
        // handle_block may have changed tic_offset on the first states block, so the new offset
        // applies here.
        demo_play.next_tic = clamp_tic((long long)btic + demo_play.tic_offset);
    }
}

void read_records(int *tic) {
    int rs = demo_record_size(demo_play.version);
    // The first call ties record 0 to the current clock tic.
    if (!demo_play.started) {
        demo_play.started = 1;
        demo_play.next_tic = *tic;
    }
    // Records are read up to 8 tics ahead of the clock, a whole tic (one record per rider, in
    // header order) at a time.
    while (demo_play.next_tic <= *tic + 8) {
        for (int r = 0; r < demo_play.rider_count; r++) {
            // A short tail sets missing and stops; next_off stays at the incomplete record's
            // start.
            if ((long long)demo_play.next_off + rs > demo_play.size) {
                demo_play.missing = 1;
                return;
            }
            // Version 4 records are shorter (26 bytes); the rest of rec stays zero.
            uint8_t rec[DEMO_STATE] = {};
            memcpy(rec, demo_play.data + demo_play.next_off, (size_t)rs);
            demo_play.next_off += rs;
            add_entry(r, demo_play.next_tic, rec);
        }
        demo_play.next_tic++;
    }
}

} // namespace

int demo_track_name_ok(const char *name) {
    // Refuses an empty name, a leading '/' or '@', any "..", control characters, backslashes and
    // colons, so the directory is read as a relative name.
    if (!name[0] || name[0] == '/' || name[0] == '@' || strstr(name, "..")) return 0;
    for (const char *p = name; *p; p++)
        if ((unsigned char)*p < 32 || *p == '\\' || *p == ':') return 0;
    return 1;
}

int demo_record_size(int version) {
    return version == 4 ? 26 : DEMO_STATE;
}

int demo_playing(void) {
    return demo_play.data != nullptr;
}

void demo_play_close(void) {
    // Only the buffer and size are reset; demo_playing tests data alone.
    zv_free(demo_play.data);
    demo_play.data = nullptr;
    demo_play.size = 0;
}

const char *demo_play_problem(void) {
    return problem;
}

// Takes ownership of bytes: freed on every refusal, held as demo_play.data on success.
int demo_play_adopt(uint8_t *bytes, int size) {
    demo_play_close();
    problem[0] = 0;
    if (!bytes || size <= 0 || size > DEMO_FILE_MAX) {
        zv_free(bytes);
        set_problem("not a demo");
        return 0;
    }
    demo_play.data = bytes;
    demo_play.size = size;
    demo_play.script_count = 0;
    for (int i = 0; i < DEMO_SLOTS; i++)
        demo_play.slot_of[i] = -1;
    if (!parse_header()) {
        demo_play_close();
        set_problem("not a demo, or a damaged header");
        return 0;
    }
    // Only version 6 is walked before playing; records of versions 4 and 5 have a fixed size and
    // are read until they run short.
    if (demo_play.version == 6 && !check_blocks()) {
        demo_play_close();
        return 0;
    }
    // The cursor is reset only once the demo is accepted; first_tic -1 means no states block seen
    // yet, and time_trial is left for the caller to set after opening.
    demo_play.first_tic = -1;
    demo_play.next_tic = 1;
    demo_play.tic_offset = 0;
    demo_play.prev_len = 0;
    demo_play.next_off = demo_play.blocks_start;
    demo_play.erosion_furthest = -1;
    demo_play.ended = 0;
    demo_play.missing = 0;
    demo_play.started = 0;
    demo_play.time_trial = 0;
    return 1;
}

int demo_play_open_buffer(const uint8_t *bytes, int size) {
    if (!bytes || size <= 0 || size > DEMO_FILE_MAX) {
        demo_play_close();
        set_problem(size > DEMO_FILE_MAX ? "too large" : "not a demo");
        return 0;
    }
    // Works on a copy, so the caller keeps its own buffer.
    uint8_t *copy = (uint8_t *)zv_alloc((size_t)size);
    memcpy(copy, bytes, (size_t)size);
    return demo_play_adopt(copy, size);
}

int demo_play_open_data(data_file *f) {
    demo_play_close();
    if (!f) {
        set_problem("cannot be opened");
        return 0;
    }
    // A size known before reading is held to the budget before any memory is taken; a
    // compressed demo grows its buffer as the bytes come, up to the same budget.
    long long known = -1;
    struct stat st;
    // An uncompressed file with a limit has that size; otherwise a regular file has its size less
    // the base offset. Compressed input and non-regular files stay unknown.
    if (!f->gzip && f->limit != DATA_FILE_NO_LIMIT)
        known = f->limit;
    else if (!f->gzip && fstat(fileno(f->file), &st) == 0 && S_ISREG(st.st_mode))
        known = (long long)st.st_size - f->base;
    if (known > DEMO_FILE_MAX) {
        set_problem("too large: %lld bytes, at most %d", known, (int)DEMO_FILE_MAX);
        return 0;
    }
    // A known size gets one spare byte, so the loop meets the end of data without growing: 1000
    // bytes give cap 1001, and the read after the 1000th byte returns 0.
    int cap = known >= 0 ? (int)known + 1 : 1 << 16, size = 0;
    uint8_t *buf = (uint8_t *)zv_alloc((size_t)cap);
    for (;;) {
        if (size == cap) {
            if (cap > DEMO_FILE_MAX) {
                zv_free(buf);
                set_problem("too large: more than %d bytes", (int)DEMO_FILE_MAX);
                return 0;
            }
            // Doubling stops past half the budget and jumps to DEMO_FILE_MAX + 1, so a file that
            // fills even that is caught by the check above.
            cap = cap > DEMO_FILE_MAX / 2 ? DEMO_FILE_MAX + 1 : cap * 2;
            buf = (uint8_t *)zv_realloc(buf, (size_t)cap);
        }
        int n = data_read(f, buf + size, cap - size);
        // A read error ends the data like the end of file; demo_play_adopt then judges what
        // arrived.
        if (n <= 0) break;
        size += n;
    }
    return demo_play_adopt(buf, size);
}

int demo_play_open_path(const char *path) {
    FILE *fp = fopen(path, "rb");
    if (!fp) {
        demo_play_close();
        set_problem("cannot be opened");
        return 0;
    }
    data_file *f = data_open_stream(fp, 0, DATA_FILE_NO_LIMIT, 0, 0);
    int ok = demo_play_open_data(f);
    data_close(f);
    return ok;
}

void demo_play_tic(int *tic) {
    if (!demo_play.data) return;
    if (demo_play.version == 6)
        read_blocks(tic);
    else
        read_records(tic);
}

// Walks the chain backwards: the block before off starts len + DEMO_BLOCK_HEAD bytes earlier, and
// its stored length XOR len gives the length of the block before it.
void demo_play_rewind_to(int target) {
    if (!demo_play.data || demo_play.version != 6) return;
    // Lands on a block at least DEMO_READ_AHEAD tics before the target, so the read-ahead refills
    // the tics leading up to it.
    int limit = target < DEMO_READ_AHEAD ? 0 : target - DEMO_READ_AHEAD;
    int off = demo_play.next_off, len = demo_play.prev_len;
    demo_play.ended = 0;
    // Each step goes back at least one block head, so the walk ends at the first block.
    while (off > demo_play.blocks_start) {
        long long start = (long long)off - len - DEMO_BLOCK_HEAD;
        if (start < demo_play.blocks_start || start > demo_play.size - DEMO_BLOCK_HEAD)
            break; // the chain does not lead back to a block: start over
        const uint8_t *d = demo_play.data + start;
        uint32_t prev = get32(d) ^ (uint32_t)len;
        int btic = (int32_t)get32(d + 4);
        if (prev > (uint32_t)DEMO_BLOCK_MAX) break;
        if ((long long)btic + demo_play.tic_offset <= limit) {
            demo_play.next_off = (int)start;
            demo_play.prev_len = (int)prev;
            demo_play.next_tic = clamp_tic((long long)btic + demo_play.tic_offset);
            return;
        }
        off = (int)start;
        len = (int)prev;
    }
    // When no block is early enough or the chain breaks, reading restarts from the first block as
    // after opening; erosion_furthest is kept, so erosion is not applied twice.
    demo_play.next_off = demo_play.blocks_start;
    demo_play.prev_len = 0;
    demo_play.next_tic = 1;
}

void demo_play_seek_records(int target) {
    if (!demo_play.data || demo_play.version == 6) return;
    if (target < 0) target = 0;
    // Records have fixed size: with 2 riders of version 4, tic 10 starts 2 x 10 x 26 = 520 bytes
    // after the header. Past the end it clamps to the size, and the next read sets missing.
    long long off = demo_play.blocks_start +
                    (long long)demo_play.rider_count * target * demo_record_size(demo_play.version);
    demo_play.next_off = off > demo_play.size ? demo_play.size : (int)off;
    demo_play.next_tic = target;
    // started is set so read_records does not tie the records to the clock again.
    demo_play.started = 1;
    demo_play.missing = 0;
}
