// Lines of the configuration the game does not read (keys it does not know, lines without '=',
// lines too long to read) are kept as they are and written back after the game's own lines, so
// a setting of another version of the game, or a note of the player's, survives the rewrite.
#pragma once

#include <cstddef>

struct data_file;

enum {
    SETTINGS_CONFIG_KEEP_LINE_MAX = 65536, // a longer line is dropped (and logged), not kept
    SETTINGS_CONFIG_KEEP_MAX = 1 << 20,    // bytes kept in all; lines past it are dropped
};

void settings_config_keep_clear(void);
// Keeps one line (without its line end).
void settings_config_keep(const char *line, size_t len);
// Hands every kept line, with its line end, to sink in file order.
void settings_config_keep_write(void (*sink)(void *ctx, const char *line), void *ctx);
// The next line of f into buf (its line end and a carriage return before it removed): returns
// its length, or -1 at the end of the file. A line of size or more characters is not returned:
// it is kept whole (up to SETTINGS_CONFIG_KEEP_LINE_MAX) and -2 is returned in its place.
int settings_config_keep_getline(data_file *f, char *buf, int size);
