// The points series of the default data: a field of five robots over five events on the two
// shipped tracks, grouped into four rounds (a sprint, two motos scored together, the main event
// at the Dust Bowl, a final).
#include "zvgen.h"
#include "zvgen_track.h"

namespace {

// Points by place 1 to 40, the same table for races and rounds.
void points(zvgen_text *t, int scored) {
    static const int top[20] = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11,
                                10, 9,  8,  7,  6,  5,  4,  3,  2,  1};
    for (int i = 0; i < 40; i++)
        zvgen_text_printf(t, "%d%s", scored && i < 20 ? top[i] : 0, i % 10 == 9 ? "\n" : " ");
}

void event(zvgen_text *t, const char *name, const char *dir, int minutes, int laps,
           int ends_round) {
    zvgen_text_printf(t, "\n\"%s\" %s\n%d %d\n", name, dir, minutes, laps);
    points(t, 1);
    points(t, ends_round);
}

} // namespace

int zvgen_series(void) {
    zvgen_text t = {};
    const char *pine = zvgen_shipped_tracks[0].dir, *dust = zvgen_shipped_tracks[1].dir;
    zvgen_text_printf(&t, "\"Pine Hollow Championship\"\n5 Amateur\n7 12 14 21 22\n5\n");
    event(&t, "Pine Hollow Sprint", pine, 0, 1, 1);
    event(&t, "Pine Hollow Moto 1", pine, 0, 3, 0);
    event(&t, "Pine Hollow Moto 2", pine, 0, 3, 1);
    event(&t, "Dust Bowl Main", dust, 0, 2, 1);
    event(&t, "Pine Hollow Final", pine, 8, 1, 1);
    return zvgen_text_write(&t, "series/pinehollow.series");
}
