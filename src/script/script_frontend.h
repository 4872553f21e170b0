// What track scripts reach above the simulation: textures and their custom frames, positioned
// sounds and the camera. The program fills the table; headless programs leave it empty, and an
// empty entry makes its native answer as it would for a failed call (read_texture 0, add_sound
// -1, the custom-frame and sound natives 0), except the camera, which reads as standing at the
// origin looking down -z.
#pragma once

// The properties sound_set changes.
enum script_sound_property {
    SCRIPT_SOUND_START,
    SCRIPT_SOUND_STOP,
    SCRIPT_SOUND_LOOP,
    SCRIPT_SOUND_FREQUENCY,
    SCRIPT_SOUND_VOLUME,
    SCRIPT_SOUND_POSITION,
    SCRIPT_SOUND_VELOCITY,
};

struct script_frontend_calls {
    // A texture by data name; its id, 0 on failure.
    unsigned (*texture_load)(const char *name);
    // Custom frames of an animated texture: begin clears the composition image, paste copies a
    // rectangle of one frame into it (coordinates and sizes are fractions of the texture's width
    // and height), end uploads it. Each 1 on success, 0 on failure.
    int (*custom_frame_begin)(unsigned texture);
    int (*custom_frame_paste)(unsigned texture, int frame, float sx, float sy, float dx, float dy,
                              float w, float h);
    int (*custom_frame_end)(unsigned texture);
    // Script sounds: add gives an index or -1; set changes one property of a sound (value[0]
    // for the loop flag, frequency in Hz and volume; all three for position and velocity;
    // nothing for start and stop) and gives 1 for a valid index, else 0.
    int (*sound_add)(const char *name);
    int (*sound_set)(int index, int property, const float value[3]);
    // Frees every script sound (the script's track is going).
    void (*sound_clear)(void);
    // The camera of the last drawn frame: world position and its 3x3 orientation, row-major,
    // whose columns are the camera's right, up and back axes.
    void (*camera)(float position[3], float rotation[9]);
};

extern script_frontend_calls script_frontend;
