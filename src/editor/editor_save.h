// Writing what the editor changed back to the track directory, the "edinfo" file of gradients,
// and the one call through which every file the editor writes goes.
#pragma once

#include <cstddef>

// Writes a whole file ("@" names land in the home folder) so that it is either the new bytes
// or, after any failure, the file as it was: a temporary file beside it is written, flushed,
// synced and renamed over it. 1 on success.
int editor_write_file(const char *name, const void *data, size_t len);

// "s" and the "Save" action: the track files the editor changed since the last save, then
// "edinfo". A track from the game's archive is written into the home folder's copy of its
// directory, which then overrides it; a home folder track is written in place. Stops at the
// first file that cannot be written, with its message; every file written is whole. On success
// the unsaved flag is cleared and the status shows "Saved!". 1 on success.
int editor_save(void);
// "Save As": the track as edited, copied to the home folder's "tracks/<name>" (every file of
// its directory, then what changed since the last save, and a desc of the new name); the track
// it came from stays as it was, and the editor and the next race go on with the copy. 1 on
// success; 0 with a message (a bad or taken name, a file that cannot be written).
int editor_save_as(const char *name);

// "edinfo": one "add_gradient" line per gradient and one "add_point" line per profile point.
// The text (zv_alloc) and its reading (each gradient read is appended and selected).
char *editor_format_edinfo(size_t *len);
void editor_parse_edinfo(const char *text);
// Reads "@" + track directory + "/edinfo" when there is one.
void editor_read_edinfo(void);

// "p": writes "@" + track directory + "/track.pov", the statues, billboards and ground as a
// POV-Ray scene. 1 on success.
int editor_export_pov(void);
// The scene text (zv_alloc); null when no terrain is loaded.
char *editor_format_pov(size_t *len);
// The POV-Ray identifier of a file name (see editor_pov.cpp) into out.
void editor_pov_identifier(const char *name, char *out, size_t size);
