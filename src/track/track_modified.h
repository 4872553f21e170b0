// The three modified flags kept with the loaded track: every change the editor (or a track
// script moving a statue) makes sets all three; saving clears the unsaved bit, an undo snapshot
// the snapshot bit. The quit confirmation reads the unsaved bit.
#pragma once

enum {
    TRACK_MODIFIED_ALL = 7,
    TRACK_MODIFIED_UNSAVED = 2,
    TRACK_MODIFIED_SNAPSHOT = 4,
};

extern int track_modified;
