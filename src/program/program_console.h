// The console: the chat line's entered text. A line starting with '/' or '\' is a command;
// anything else is chat for the race server. Replies and failures go to the message log.
#pragma once

struct program_console_state {
    double last_chat; // game clock of the last accepted chat line
};

extern program_console_state program_console;

// 0 when a chat line was refused (sent too soon after the last one), else 1.
int program_console_line(const char *text);
