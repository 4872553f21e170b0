// "New Track": a track to edit, made from nothing in the home folder.
#pragma once

#include <cstddef>

enum { NEW_TRACK_NAME_MAX = 40 };

// Makes "tracks/<name>" in the home folder: heights `size` square (513, 1025 or 2049; 0.75 ft
// apart), flat or gently rolling (rolling = 1) inside a rim that rises steeply over its last
// 14 ft, the default track's ground types (all of the first type, or grass to build on when
// from_path), its lighting with the light map baked for its sun, its overview map, a starting
// gate of eight slots and a first checkpoint 60 ft ahead of it; from_path adds a path of six
// points around the middle, ready to be shaped and built. The track list is built again so the
// track is offered at once. Returns 1 with the directory in dir_out ("tracks/<name>"); 0 with a
// message.
int editor_new_track(const char *name, int size, int rolling, int from_path, char *dir_out,
                     size_t dir_size);
// A name for a track of the player's own: 1 to 40 letters, digits, '-' or '_', not a track
// already. 1 with "tracks/<name>" in dir; 0 with a message.
int editor_new_track_name(const char *name, char *dir, size_t dir_size);
