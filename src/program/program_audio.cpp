#include "program/program_audio.h"

#include "platform/platform.h"
#include "platform/platform_audio.h"
#include "settings/settings.h"

#include <cstdint>
#include <cstdio>

namespace {

struct audio_state {
    platform_audio *audio;
    FILE *record;
};

audio_state g_audio;

} // namespace

void program_audio_start(platform_window *w) {
    if (settings_given(SETTINGS_RECORD_AUDIO)) {
        const char *path = settings_text(SETTINGS_RECORD_AUDIO);
        g_audio.record = fopen(path, "wb");
        if (!g_audio.record) platform_log("Can't open \"%s\" for the audio recording\n", path);
        // 88320 Hz makes one tic exactly 690 sample frames.
        g_audio.audio = platform_open_readback(w, 88320, 690);
    } else if (!settings_int(SETTINGS_SOUND_OFF)) {
        g_audio.audio = platform_open_audio(w);
    }
}

void program_audio_stop(void) {
    if (g_audio.audio) platform_close_audio(g_audio.audio);
    g_audio.audio = nullptr;
    if (g_audio.record) fclose(g_audio.record);
    g_audio.record = nullptr;
}

int program_audio_open(void) {
    return g_audio.audio != nullptr;
}

void program_audio_push(void) {
    // The readback driver mixes only when a tic asks for its period.
    const platform_audio_ops *ops = platform_audio_driver();
    if (g_audio.audio && !g_audio.record && ops && ops->update) ops->update(g_audio.audio);
}

// Each tic appends the period the readback driver mixes for it, so the file stays in step with
// the simulation whatever the frame rate.
void program_audio_record_tic(void) {
    if (!g_audio.audio || !g_audio.record) return;
    const platform_audio_ops *ops = platform_audio_driver();
    const int16_t *block = ops && ops->read_block ? ops->read_block(g_audio.audio) : nullptr;
    int bytes = platform_audio_block_bytes(g_audio.audio);
    if (block && bytes > 0 && fwrite(block, 1, (size_t)bytes, g_audio.record) != (size_t)bytes) {
        platform_log("Audio recording stopped: write failed\n");
        fclose(g_audio.record);
        g_audio.record = nullptr;
    }
}
