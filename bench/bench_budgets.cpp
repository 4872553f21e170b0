// Peak memory of the loaders given hostile or merely large files: each case runs in a child
// process and the kernel's peak resident size of that child, less that of an idle child, is the
// figure.
//
//   bench_budgets [case ...]      (bomb, demo, texture, heightfield; default: all)
//
// bomb: a 2 MB gzip stream that inflates to 2 GiB, given as a shading picture (shadows.pgm.gz)
// with a header that asks for an ordinary 1025 x 1025 grey map. demo: a 200 MB demo of valid
// blocks, opened as the game opens a demo. texture: a 4096 x 4096 RGBA PNG loaded as a texture
// (no GL context: decoding and level building, no upload). heightfield: a 13-byte terrain.hf
// asking for a grid of size exponent 12.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "data/data_image.h"
#include "demo/demo.h"
#include "demo/demo_race.h"
#include "render/render_texture.h"
#include "track/track_terrain.h"

namespace {

std::string dir;

void put_file(const std::string &path, const void *bytes, size_t n) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes, 1, n, f) != n) {
        fprintf(stderr, "bench_budgets: can't write %s\n", path.c_str());
        exit(1);
    }
    fclose(f);
}

// A PGM header followed by 2 GiB of zeros, gzip-compressed at level 9.
void make_bomb(const std::string &path) {
    gzFile g = gzopen(path.c_str(), "wb9");
    const char head[] = "P5 1025 1025 255\n";
    gzwrite(g, head, sizeof head - 1);
    static char zeros[1 << 20];
    for (int i = 0; i < 2048; i++)
        gzwrite(g, zeros, sizeof zeros);
    gzclose(g);
}

void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

// One rider, a type-1 block of 12 states every 16 tics, until 200 MB.
void make_demo(const std::string &path) {
    FILE *f = fopen(path.c_str(), "wb");
    fputs("ZV06   1          0          3       1792\ntracks/pinehollow\nyz250f(2017)||||\n7\n"
          "bench\n\n",
          f);
    static uint8_t block[DEMO_BLOCK_HEAD + 12 * DEMO_ENTRY];
    int len = 12 * DEMO_ENTRY, prev = 0;
    for (int tic = 16; ftell(f) < 200L << 20; tic += 16) {
        put32(block, (uint32_t)(len ^ prev));
        put32(block + 4, (uint32_t)tic);
        block[8] = DEMO_STATES;
        for (int k = 0; k < 12; k++) {
            uint8_t *e = block + DEMO_BLOCK_HEAD + k * DEMO_ENTRY;
            e[0] = 0;
            put32(e + 1, (uint32_t)(tic - 16 + k));
        }
        fwrite(block, 1, sizeof block, f);
        prev = len;
    }
    fclose(f);
}

void make_texture(const std::string &path) {
    const int side = 4096;
    data_image img = {side, side, 4, 8, malloc((size_t)side * side * 4)};
    uint8_t *p = (uint8_t *)img.pixels;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++, p += 4) {
            p[0] = (uint8_t)x;
            p[1] = (uint8_t)y;
            p[2] = (uint8_t)(x ^ y);
            p[3] = 255;
        }
    data_image_save_png(path.c_str(), &img);
    free(img.pixels);
}

// Runs fn in a child; returns the child's peak resident size in MiB.
double peak_mib(void (*fn)(void)) {
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (fn) fn();
        _exit(0);
    }
    int status = 0;
    struct rusage ru = {};
    wait4(pid, &status, 0, &ru);
    return ru.ru_maxrss / 1024.0;
}

int opened;

void load_bomb(void) {
    data_image img = {};
    opened = data_image_load((dir + "/shadows.pgm").c_str(), &img);
    data_image_free(&img);
}

void load_demo(void) {
    opened = demo_race_open((dir + "/big.zvdemo").c_str());
}

void load_texture(void) {
    render_texture_load((dir + "/big.png").c_str());
}

void load_heightfield(void) {
    track_terrain_load(dir.c_str());
}

struct bench_case {
    const char *name;
    void (*make)(void);
    void (*load)(void);
    const char *what;
};

const bench_case cases[] = {
    {"bomb", [] { make_bomb(dir + "/shadows.pgm.gz"); }, load_bomb,
     "2 MB gzip bomb as shadows.pgm.gz"},
    {"demo", [] { make_demo(dir + "/big.zvdemo"); }, load_demo, "200 MB demo opened"},
    {"texture", [] { make_texture(dir + "/big.png"); }, load_texture,
     "4096 x 4096 RGBA PNG as a texture"},
    {"heightfield", [] { put_file(dir + "/terrain.hf", "12 1.0 0 100\n", 13); }, load_heightfield,
     "13-byte terrain.hf of size exponent 12"},
};

} // namespace

int main(int argc, char **argv) {
    char tmpl[] = "/tmp/zv_bench_budgets_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
    double idle = peak_mib(nullptr);
    printf("idle child: %.1f MiB peak\n", idle);
    for (const bench_case &c : cases) {
        int wanted = argc < 2;
        for (int i = 1; i < argc; i++)
            wanted |= strcmp(argv[i], c.name) == 0;
        if (!wanted) continue;
        c.make();
        double peak = peak_mib(c.load);
        printf("%-12s %-40s peak %7.1f MiB, %7.1f above idle\n", c.name, c.what, peak, peak - idle);
    }
    if (getenv("ZV_BENCH_KEEP")) return 0;
    std::string rm = "rm -rf '" + dir + "'";
    return system(rm.c_str()) == 0 ? 0 : 1;
}
