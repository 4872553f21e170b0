// The configuration file "@config": every user setting as key=value lines, read once at
// start-up and written once at shutdown. Lines go first to the local rider's setup, then to the
// settings registry, the special keys and the control bindings.
#pragma once

#include "bike/bike_setup.h"

#include <cstddef>

enum { SETTINGS_CONFIG_LINE = 1024 }; // a line holds at most 1023 characters

// The local rider's setup, kept in the configuration between runs.
extern bike_setup settings_setup;

// Set when the rider's name, number, bike or graphics change, so a server hears of it again.
extern int settings_rider_info_resend;

// The server history (16 entries of 127 characters), entry 0 the most recent.
enum { SETTINGS_SERVER_HISTORY = 16, SETTINGS_SERVER_NAME_SIZE = 128 };
extern char settings_server_history[SETTINGS_SERVER_HISTORY][SETTINGS_SERVER_NAME_SIZE];
// Puts a server name in front of the history (the oldest drops off), unless it is empty or
// already entry 0. Longer names are cut to 127 characters.
void settings_server_history_add(const char *name);

// Settings registry and bindings to their defaults, the rider setup reset, and the
// "Compatibility" graphics preset over the item defaults: what a first run writes.
void settings_config_defaults(void);
// Applies one line (without or with its line end); 1 when some consumer took its key.
int settings_config_line(const char *line);
// Reads a configuration file; 0 when it does not exist or cannot be read (defaults stay).
int settings_config_read(const char *name);
// The whole configuration text in its fixed order into buf (always terminated); returns the
// length the text needs.
size_t settings_config_text(char *buf, size_t size);
// Writes the configuration to name + ".tmp" and renames it over name, so an interrupted write
// never leaves a truncated file behind; 1 on success.
int settings_config_write(const char *name);
