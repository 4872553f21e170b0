// A terrain's files built in memory, for the editor's writer, and the baked light map brought
// up to date after the heights changed. Each call takes the terrain it works on: the loaded one
// (`terrain`) or one a new track is being made from.
#pragma once

#include <cstddef>
#include <cstdint>

struct terrain_state;

// terrain.hf with the samples inline after ':' (one file holds the header and the heights, so
// they can never disagree): the heights quantised to 16 bits over terrain.bottom..terrain.top,
// which the caller brings up to date first (track_terrain_update_range). zv_alloc'd; null when the
// terrain has no heights.
uint8_t *track_terrain_encode_hf(const terrain_state *t, size_t *len);
// terrain.png: the same samples as a 16-bit grey picture. 1 on success (*out from zv_alloc).
int track_terrain_encode_png(const terrain_state *t, uint8_t **out, size_t *len);
// shadows.pgm: binary grey map of the light map (255 = full light, the inverse of the light map).
uint8_t *track_terrain_encode_shadows(const terrain_state *t, size_t *len);
// tilemap: the tile map's bytes.
uint8_t *track_terrain_encode_tilemap(const terrain_state *t, size_t *len);
// The 16-bit sample a height is stored as, over the terrain's bottom..top.
uint16_t track_terrain_sample(const terrain_state *t, float h);

// Bakes the light map of elements (i0..i1, k0..k1) for a sun in direction sun (toward the sun,
// need not be normalised): sunlight on the slope, darker in the shadow cast by the ground within
// 220 ft. Changing heights also changes the light of the ground their shadow falls on:
// track_terrain_shade_reach() elements around a changed area need baking too.
void track_terrain_shade(terrain_state *t, const float sun[3], int i0, int k0, int i1, int k1);
int track_terrain_shade_reach(const terrain_state *t);
