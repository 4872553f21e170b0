// The track editor: a view of its own in the Tab cycle (with --editor) that takes the keys first.
#pragma once

// 1 when this build carries the editor; the program leaves the editor out of the Tab cycle
// otherwise.
int editor_available(void);
// A pressed key in the editor view, before the loop's hot keys; 1 when the editor took it.
int editor_key(int code);
// The editor's per-tic step while its view shows.
void editor_tic(void);
