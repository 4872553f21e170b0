// zvgen: writes the default data set and packs it into zzzz.saf, then writes the digest that the
// game data check expects as a header and a source for the programs that ship with this data.
// With --build-track it is the command-line track builder instead: a track directory from a path
// file (src/track/track_path.h), with robot lines for every skill.
//
//   zvgen --saf OUT.saf [--digest-header FILE.h] [--digest-source FILE.cpp] [--tree DIR]
//         [--icon FILE.png] [--paths DIR]
//   zvgen --build-track FILE.path --out DIR
//   zvgen --script-reference FILE.md      (the track script API's reference, docs/script_api.md)
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/zv_alloc.h"
#include "base/zv_sha1.h"
#include "data/data_check.h"
#include "data/data_file.h"
#include "platform/platform.h"
#include "robot/robot.h"
#include "script/script.h"
#include "track/track_build.h"
#include "zvgen.h"
#include "zvgen_track.h"

// Every generator, in the order they run. Add one line per generator: X(function name); each
// function returns 1 on success and lives in a file of its own.
#define ZVGEN_GENERATORS(X)                                                                        \
    X(zvgen_readme)                                                                                \
    X(zvgen_track)                                                                                 \
    X(zvgen_lines)                                                                                 \
    X(zvgen_image)                                                                                 \
    X(zvgen_bike)                                                                                  \
    X(zvgen_model)                                                                                 \
    X(zvgen_sound)                                                                                 \
    X(zvgen_objects)                                                                               \
    X(zvgen_script)                                                                                \
    X(zvgen_series)

// Declares each generator in the list as a function taking nothing and returning int, so the table
// below can take their addresses.
#define ZVGEN_DECLARE(fn) int fn(void);
ZVGEN_GENERATORS(ZVGEN_DECLARE)

struct zvgen_generator {
    // The function's own name as text, printed when that generator fails.
    const char *name;
    // Returns 1 on success; anything else stops the run before packing.
    int (*run)(void);
};

// Stringizes the function name, so each table entry reads {"zvgen_readme", zvgen_readme}; the
// table keeps the order of the generator list, which is the order main runs them in.
#define ZVGEN_ENTRY(fn) {#fn, fn},
static const zvgen_generator zvgen_generators[] = {ZVGEN_GENERATORS(ZVGEN_ENTRY)};

// Longest member name accepted; zvgen_write_file_gz sizes its buffer 8 bytes past this for the
// ".gz" suffix and the terminator.
enum { ZVGEN_NAME_MAX = 900 };

// The data set held in memory: each member owns a copy of its name and of its bytes. The array
// doubles as it fills and is freed at the end of a successful main.
static struct {
    zvgen_member *files;
    int count, capacity;
} zvgen_set;

// A name must be relative and non-empty, at most ZVGEN_NAME_MAX bytes, with no leading or trailing
// slash, no empty part ("a//b"), no backslash or line break, and no "." or ".." part. For example,
// "a/./b" fails on its "." part, while "a/.b" passes because a two-byte part is refused only when
// both bytes are dots.
static int zvgen_name_ok(const char *name) {
    size_t n = strlen(name);
    if (n == 0 || n > ZVGEN_NAME_MAX || name[0] == '/' || name[n - 1] == '/') return 0;
    for (const char *p = name; *p; p++)
        if (*p == '\n' || *p == '\r' || *p == '\\' || (p[0] == '/' && p[1] == '/')) return 0;
    // No "." or ".." parts: every name must stay inside the data set.
    for (const char *part = name; part;
         part = strchr(part, '/') ? strchr(part, '/') + 1 : nullptr) {
        // Length of this part, up to the next '/' or the end of the name.
        size_t len = strcspn(part, "/");
        if ((len == 1 && part[0] == '.') || (len == 2 && part[0] == '.' && part[1] == '.'))
            return 0;
    }
    return 1;
}

// Linear search by exact name. It returns the stored bytes themselves, not a copy, or nullptr when
// no member has that name; len is filled only when it is non-null.
const uint8_t *zvgen_find_file(const char *name, size_t *len) {
    for (int i = 0; i < zvgen_set.count; i++) {
        if (strcmp(zvgen_set.files[i].name, name) == 0) {
            if (len) *len = zvgen_set.files[i].len;
            return zvgen_set.files[i].bytes;
        }
    }
    return nullptr;
}

// Every generator's output enters the set here. The name is checked, a second write of the same
// name fails, and both the name and the bytes are copied, so the caller keeps ownership of its
// buffer.
int zvgen_write_file(const char *name, const void *bytes, size_t len) {
    if (!zvgen_name_ok(name)) {
        platform_log("zvgen: bad file name \"%.200s\"\n", name);
        return 0;
    }
    if (zvgen_find_file(name, nullptr)) {
        platform_log("zvgen: %s written twice\n", name);
        return 0;
    }
    if (zvgen_set.count == zvgen_set.capacity) {
        // Capacity grows 0, 16, 32, 64 and so on, so appending stays cheap as hundreds of members
        // arrive.
        zvgen_set.capacity = zvgen_set.capacity ? zvgen_set.capacity * 2 : 16;
        zvgen_set.files = (zvgen_member *)zv_realloc(zvgen_set.files, (size_t)zvgen_set.capacity *
                                                                          sizeof(zvgen_member));
    }
    size_t n = strlen(name);
    char *copy = (char *)zv_alloc(n + 1);
    memcpy(copy, name, n + 1);
    // Asks for one byte when len is 0, so the allocation size is never zero and an empty member
    // still gets its own buffer.
    uint8_t *data = (uint8_t *)zv_alloc(len ? len : 1);
    if (len) memcpy(data, bytes, len);
    zvgen_set.files[zvgen_set.count++] = {copy, data, len};
    return 1;
}

int zvgen_write_file_gz(const char *name, const void *bytes, size_t len) {
    char gz[ZVGEN_NAME_MAX + 8];
    // Checked before formatting, so name plus ".gz" and the terminator always fit in gz without
    // truncation.
    if (strlen(name) > ZVGEN_NAME_MAX) return 0;
    snprintf(gz, sizeof gz, "%s.gz", name);
    uint8_t *packed;
    size_t packed_len;
    if (!zvgen_gzip(bytes, len, &packed, &packed_len)) {
        platform_log("zvgen: can't compress %s\n", name);
        return 0;
    }
    // The compressed member then passes the same name and duplicate checks as any other member.
    int ok = zvgen_write_file(gz, packed, packed_len);
    zv_free(packed);
    return ok;
}

// Appends formatted text. A copy of the argument list measures the length first, because vsnprintf
// consumes the list it is given. Capacity starts at 256 and doubles until len + n + 1 fits: with
// len 250 and n 10, 261 bytes are needed, so it grows to 512. The data stays NUL-terminated, and
// output that formats to nothing changes nothing.
void zvgen_text_printf(zvgen_text *t, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n > 0) {
        if (t->len + (size_t)n + 1 > t->capacity) {
            size_t cap = t->capacity ? t->capacity : 256;
            while (cap < t->len + (size_t)n + 1)
                cap *= 2;
            t->data = (char *)zv_realloc(t->data, cap);
            t->capacity = cap;
        }
        vsnprintf(t->data + t->len, (size_t)n + 1, fmt, ap);
        t->len += (size_t)n;
    }
    va_end(ap);
}

// Resets the text to empty after freeing, so the same zvgen_text can be filled again;
// zvgen_write_digest does this for the source after the header.
void zvgen_text_free(zvgen_text *t) {
    zv_free(t->data);
    *t = {};
}

// Adds the text as a member and then frees it. A text never printed to (data still null) becomes
// an empty file.
int zvgen_text_write(zvgen_text *t, const char *name) {
    int ok = zvgen_write_file(name, t->data ? t->data : "", t->len);
    zvgen_text_free(t);
    return ok;
}

// Formats the whole file in one buffer. A formatting error (negative length) fails without writing
// anything.
int zvgen_printf_file(const char *name, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) {
        va_end(ap);
        return 0;
    }
    char *buf = (char *)zv_alloc((size_t)n + 1);
    vsnprintf(buf, (size_t)n + 1, fmt, ap);
    va_end(ap);
    int ok = zvgen_write_file(name, buf, (size_t)n);
    zv_free(buf);
    return ok;
}

// Writes a whole output file through a temporary name, so a failed run leaves no half file.
static int zvgen_save(const char *path, const void *bytes, size_t len) {
    char tmp[1100];
    // Fails rather than write to a truncated temporary name.
    if (snprintf(tmp, sizeof tmp, "%s.tmp", path) >= (int)sizeof tmp) return 0;
    data_make_dirs(path);
    FILE *fp = fopen(tmp, "wb");
    if (!fp) {
        platform_log("zvgen: can't write %s\n", tmp);
        return 0;
    }
    // A short write, a failing fclose or a failing rename each fail the save. The target is
    // replaced only by the final rename, and on any failure the temporary file is removed.
    int ok = fwrite(bytes, 1, len, fp) == len;
    if (fclose(fp) != 0) ok = 0;
    if (ok && rename(tmp, path) != 0) ok = 0;
    if (!ok) {
        remove(tmp);
        platform_log("zvgen: can't write %s\n", path);
    }
    return ok;
}

// Orders members by name in strcmp byte order.
static int zvgen_compare_members(const void *a, const void *b) {
    return strcmp(((const zvgen_member *)a)->name, ((const zvgen_member *)b)->name);
}

// Hashes at most the first DATA_CHECK_BYTES of the archive, or all of it when it is shorter. The
// same hex and bytes go into the header as macros and into the source as a function. Either output
// may be null and is then skipped; the first failing save stops the rest.
static int zvgen_write_digest(const uint8_t *saf, size_t saf_len, const char *header,
                              const char *source) {
    uint8_t digest[ZV_SHA1_SIZE];
    size_t hashed = saf_len < (size_t)DATA_CHECK_BYTES ? saf_len : (size_t)DATA_CHECK_BYTES;
    zv_sha1(saf, hashed, digest);
    char hex[ZV_SHA1_HEX_SIZE];
    zv_sha1_hex(digest, hex);
    zvgen_text t = {};
    if (header) {
        zvgen_text_printf(&t, "// Written by zvgen: SHA-1 of the first %d bytes of zzzz.saf.\n",
                          (int)DATA_CHECK_BYTES);
        zvgen_text_printf(&t, "#pragma once\n\n#define ZV_DATA_DIGEST_HEX \"%s\"\n", hex);
        zvgen_text_printf(&t, "#define ZV_DATA_DIGEST_BYTES {");
        for (int i = 0; i < ZV_SHA1_SIZE; i++)
            zvgen_text_printf(&t, "%s0x%02x", i ? ", " : "", digest[i]);
        zvgen_text_printf(&t, "}\n");
        int ok = zvgen_save(header, t.data, t.len);
        zvgen_text_free(&t);
        if (!ok) return 0;
    }
    if (source) {
        zvgen_text_printf(&t, "// Written by zvgen: the digest the game data check expects.\n");
        zvgen_text_printf(&t, "#include <cstdint>\n\n");
        zvgen_text_printf(&t, "extern \"C\" const uint8_t *zv_data_release_digest(void) {\n");
        zvgen_text_printf(&t, "    static const uint8_t digest[20] = {");
        for (int i = 0; i < ZV_SHA1_SIZE; i++)
            zvgen_text_printf(&t, "%s0x%02x", i ? ", " : "", digest[i]);
        zvgen_text_printf(&t, "};\n    return digest;\n}\n");
        int ok = zvgen_save(source, t.data, t.len);
        zvgen_text_free(&t);
        if (!ok) return 0;
    }
    return 1;
}

// Writes every member under dir, keeping its relative path. It stops at the first failure,
// including a joined path that would not fit in 2047 characters.
static int zvgen_write_tree(const char *dir) {
    for (int i = 0; i < zvgen_set.count; i++) {
        char path[2048];
        if (snprintf(path, sizeof path, "%s/%s", dir, zvgen_set.files[i].name) >= (int)sizeof path)
            return 0;
        if (!zvgen_save(path, zvgen_set.files[i].bytes, zvgen_set.files[i].len)) return 0;
    }
    return 1;
}

// One member of the set as a file of its own (the desktop icon the install puts beside the menus).
static int zvgen_write_member(const char *name, const char *path) {
    // Returns 0 when no member has that name, so a missing icon fails the run.
    for (int i = 0; i < zvgen_set.count; i++)
        if (!strcmp(zvgen_set.files[i].name, name))
            return zvgen_save(path, zvgen_set.files[i].bytes, zvgen_set.files[i].len);
    return 0;
}

static void zvgen_usage(void) {
    fprintf(stderr, "usage: zvgen --saf OUT.saf [--digest-header FILE.h] "
                    "[--digest-source FILE.cpp] [--tree DIR] [--icon FILE.png] [--paths DIR]\n"
                    "       zvgen --build-track FILE.path --out DIR\n"
                    "       zvgen --script-reference FILE.md\n");
}

// Returns a process exit code (0 on success, 1 on failure), not the 1-on-success rule the
// generators use.
static int zvgen_script_reference(const char *file) {
    char why[256] = "";
    size_t len = 0;
    char *text = script_reference_format(&len, why, sizeof why);
    int ok = text && zvgen_save(file, text, len);
    zv_free(text);
    if (!ok) fprintf(stderr, "zvgen: can't write the script reference: %s\n", why);
    return ok ? 0 : 1;
}

// The command-line builder: every file is made in memory first, so a path that is refused (or
// a track that cannot be built) leaves the folder as it was.
static int zvgen_build_track(const char *path_file, const char *dir) {
    FILE *fp = fopen(path_file, "rb");
    if (!fp) {
        fprintf(stderr, "zvgen: can't read %s\n", path_file);
        return 1;
    }
    // Reads at most 1 MB; whole is true only if the read reached the end of the file without
    // error.
    enum { PATH_FILE_MAX = 1 << 20 };
    char *text = (char *)zv_alloc(PATH_FILE_MAX);
    size_t len = fread(text, 1, PATH_FILE_MAX, fp);
    int whole = feof(fp) && !ferror(fp);
    fclose(fp);
    track_path path;
    track_build_files files = {};
    // Preset to the size message: when whole is false, the && chain never calls the parser, so
    // this text is what the user sees.
    char why[TRACK_PATH_WHY_MAX] = "the file is larger than 1 MB";
    int ok = whole && track_path_parse(text, len, &path, why, sizeof why) &&
             track_build_make(&path, &files, why, sizeof why);
    zv_free(text);
    if (!ok) {
        fprintf(stderr, "zvgen: %s: %s\n", path_file, why);
        return 1;
    }
    // Looks for the built racing line and timing gates by name. If either is missing, ok becomes 0
    // and nothing is written.
    const track_build_file *line = nullptr, *gates = nullptr;
    for (int i = 0; i < files.count; i++) {
        if (!strcmp(files.files[i].name, "centerline")) line = &files.files[i];
        if (!strcmp(files.files[i].name, "timing_gates")) gates = &files.files[i];
    }
    char *lines[3] = {};
    int lens[3] = {};
    ok = line && gates &&
         zvgen_lines_make((const char *)line->bytes, line->len, (const char *)gates->bytes,
                          gates->len, lines, lens);
    char out[2048];
    // Writing starts only after the robot lines exist, so a refused path or a failed line build
    // leaves dir untouched.
    for (int i = 0; i < files.count && ok; i++) {
        snprintf(out, sizeof out, "%s/%s", dir, files.files[i].name);
        ok = zvgen_save(out, files.files[i].bytes, files.files[i].len);
    }
    for (int skill = 0; skill < 3 && ok; skill++) {
        snprintf(out, sizeof out, "%s/%s", dir, robot_lines_file_name(skill));
        ok = zvgen_save(out, lines[skill], (size_t)lens[skill]);
    }
    for (char *l : lines)
        zv_free(l);
    track_build_files_free(&files);
    if (!ok) {
        fprintf(stderr, "zvgen: can't write the track into %s\n", dir);
        return 1;
    }
    printf("Built \"%s\" in %s: %d points, %d slots\n", path.name, dir, path.count, path.slots);
    return 0;
}

int main(int argc, char **argv) {
    // The "C" locale keeps the decimal point a '.' in every %g and %f the generators print,
    // whatever the environment's locale.
    setlocale(LC_ALL, "C");
    const char *saf = nullptr, *header = nullptr, *source = nullptr, *tree = nullptr;
    const char *icon = nullptr, *build_track = nullptr, *out_dir = nullptr, *reference = nullptr;
    for (int i = 1; i < argc; i++) {
        // Each option takes the next argument as its value, and a repeated option keeps its last
        // value. An unknown option, or one with no value after it, prints the usage and exits with
        // 1. --paths stores straight into the global zvgen_paths_dir.
        const char **slot = !strcmp(argv[i], "--saf")                ? &saf
                            : !strcmp(argv[i], "--build-track")      ? &build_track
                            : !strcmp(argv[i], "--out")              ? &out_dir
                            : !strcmp(argv[i], "--paths")            ? &zvgen_paths_dir
                            : !strcmp(argv[i], "--script-reference") ? &reference
                            : !strcmp(argv[i], "--digest-header")    ? &header
                            : !strcmp(argv[i], "--digest-source")    ? &source
                            : !strcmp(argv[i], "--tree")             ? &tree
                            : !strcmp(argv[i], "--icon")             ? &icon
                                                                     : nullptr;
        if (!slot || i + 1 >= argc) {
            zvgen_usage();
            return 1;
        }
        *slot = argv[++i];
    }
    // Modes: --build-track needs --out and no --saf; --script-reference needs neither --saf nor
    // --build-track; anything else needs --saf and refuses --build-track and --out. For example,
    // "--build-track a.path" without --out ends at the usage below.
    if (build_track && out_dir && !saf) return zvgen_build_track(build_track, out_dir);
    if (reference && !saf && !build_track) return zvgen_script_reference(reference);
    if (!saf || build_track || out_dir) {
        zvgen_usage();
        return 1;
    }
    // Runs in list order, and the first failure names its generator and exits. A generator can
    // look up members written by earlier ones with zvgen_find_file, so reordering the list can
    // change the output.
    for (const zvgen_generator &g : zvgen_generators) {
        if (!g.run()) {
            fprintf(stderr, "zvgen: %s failed\n", g.name);
            return 1;
        }
    }
    // Sorting by name makes the archive, and so its digest, depend only on member names and bytes,
    // not on the order the generators wrote them.
    if (zvgen_set.count > 1)
        qsort(zvgen_set.files, (size_t)zvgen_set.count, sizeof(zvgen_member),
              zvgen_compare_members);
    uint8_t *archive;
    size_t archive_len;
    // The digest is taken from the same in-memory archive bytes that were just saved. The tree and
    // icon outputs are written only when asked for, and only after the archive and the digest
    // succeed.
    if (!zvgen_pack(zvgen_set.files, zvgen_set.count, &archive, &archive_len) ||
        !zvgen_save(saf, archive, archive_len) ||
        !zvgen_write_digest(archive, archive_len, header, source) ||
        (tree && !zvgen_write_tree(tree)) || (icon && !zvgen_write_member("icon.png", icon))) {
        fprintf(stderr, "zvgen: can't write the data set\n");
        return 1;
    }
    zv_free(archive);
    // Frees each member's name and bytes before freeing the array that holds them.
    for (int i = 0; i < zvgen_set.count; i++) {
        zv_free((void *)zvgen_set.files[i].name);
        zv_free((void *)zvgen_set.files[i].bytes);
    }
    zv_free(zvgen_set.files);
    return 0;
}
