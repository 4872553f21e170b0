// "New Track": a track to edit, made from nothing in the home folder.
#pragma once

#include <cstddef>

enum { NEW_TRACK_NAME_MAX = 40 };

// Makes "tracks/<name>" in the home folder: heights `size` square (513, 1025 or 2049; 0.75 ft
// apart), flat or gently rolling (rolling = 1) inside a rim that rises steeply over its last
// 14 ft, the default track's ground types (all of the first type), its lighting with the light
// map baked for its sun, a starting gate of eight slots and a first checkpoint 60 ft ahead of it.
// The name is 1 to 40 letters, digits, '-' or '_' and must not be a track already. The track
// list is built again so the track is offered at once. Returns 1 with the directory in dir_out
// ("tracks/<name>"); 0 with a message.
int editor_new_track(const char *name, int size, int rolling, char *dir_out, size_t dir_size);
