// Configuration text, as a hand-edited or damaged "@config" would hold it, applied line by line.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "settings/settings_binding.h"
#include "settings/settings_config.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int ready;
    if (!ready) {
        settings_config_defaults();
        ready = 1;
    }
    char line[SETTINGS_CONFIG_LINE];
    size_t len = 0;
    for (size_t i = 0; i <= size; i++) {
        if (i == size || data[i] == '\n') {
            line[len] = 0;
            settings_config_line(line);
            len = 0;
        } else if (len < sizeof line - 1 && data[i] != 0) {
            line[len++] = (char)data[i];
        }
    }
    // Whatever was read, every value stays finite and in range, and every axis maps to 0..1.
    for (int i = 0; i < SETTINGS_COUNT; i++) {
        const settings_entry &s = settings_items[i];
        if ((s.kind == SETTINGS_KIND_NUMBER || s.kind == SETTINGS_KIND_INT) &&
            (!std::isfinite(s.value) || s.value < s.min || s.value > s.max))
            __builtin_trap();
        if (s.kind == SETTINGS_KIND_CHOICE && (s.choice < 0 || s.choice >= s.choice_count))
            __builtin_trap();
        if (s.kind == SETTINGS_KIND_TEXT && strlen(s.text) > (size_t)s.text_max) __builtin_trap();
    }
    for (int i = 0; i < SETTINGS_BINDINGS; i++)
        if (!std::isfinite(settings_bindings[i].low) || !std::isfinite(settings_bindings[i].high))
            __builtin_trap();
    static char text[1 << 16];
    settings_config_text(text, sizeof text);
    return 0;
}
