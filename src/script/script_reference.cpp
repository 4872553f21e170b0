// The script API's reference, made from the natives' own tables: every native the host registers
// is listed with the argument count it is registered with, joined with its description here; a
// native without a description (or a description without a native) fails the making, so the
// reference cannot fall behind the tables. docs/script_api.md is this text.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/zv_alloc.h"
#include "script/script_internal.h"

namespace {

// Each value indexes WHEN, so the two must stay in the same order.
enum when { ANY, LOADING, ONLINE };

// name must match a native's registered name exactly, because find compares with strcmp. An empty
// args prints as "-".
struct described {
    const char *name, *args, *returns;
    int when;
};

// The "when" column text, indexed by a description's when value.
const char *const WHEN[] = {"any time", "while the script loads (later: -1, nothing added)",
                            "any time; sends only while connected to a race server"};

// The natives, by group, in the tables' order.
const described NATIVES[] = {
    // race
    {"get_max_slots", "", "160, the rider slots of a race", ANY},
    {"get_running_count", "", "riders in the running order", ANY},
    {"get_running_order_slot", "entry (0 = leader)", "that entry's slot; 0 outside 0..159", ANY},
    {"get_running_order_position", "entry", "timing positions its rider passed; 0 outside 0..159",
     ANY},
    {"get_running_order_time", "entry", "tic of its rider's last timing position; 0 outside", ANY},
    {"get_rider_down", "slot", "1 while the rider is down, else 0", ANY},
    {"get_seconds_per_tic", "", "the length of a tic in seconds (1/128)", ANY},
    {"get_first_lap_length", "", "timing positions of the first lap", ANY},
    {"get_normal_lap_length", "", "timing positions of every later lap", ANY},
    {"get_timing_position", "slot", "timing positions the rider passed; -1 for an empty slot", ANY},
    {"get_timing", "slot, timing position",
     "seconds at which the rider passed it; minus a tic when not yet; -1 for an empty slot", ANY},
    {"gate_from_timing_position", "timing position", "the checkpoint at that position", ANY},
    {"get_rider_number", "slot", "the number-plate text; \"\" for an empty slot", ANY},
    {"get_rider_name", "slot", "the rider's name; \"\" when none", ANY},
    {"get_bike_model", "slot", "the bike model's name; \"\" for an empty slot", ANY},
    {"get_elevation", "x, z", "the ground's height there (ft)", ANY},
    {"get_tile_number", "x, z", "the ground type there (0..255)", ANY},
    {"get_position_", "slot, array (3)", "1 with the bike's position written, 0 for an empty slot",
     ANY},
    {"get_velocity_", "slot, array (3)", "1 with the bike's velocity (ft/s) written, else 0", ANY},
    {"get_finish_laps", "", "the race's laps", ANY},
    {"get_finish_time", "", "the race's time limit in seconds (0: none)", ANY},
    {"get_gate_drop_time", "", "seconds from the start to the gate drop; -1 before it", ANY},
    {"get_player_slot", "", "the local player's slot; -1 for none or a spectator", ANY},
    // objects
    {"move_statue", "statue, x, height above ground, z, angle",
     "1/0; moves and re-seats a statue (not one bound to a body)", ANY},
    {"move_statue_absolute", "statue, x, y, z, rotation (9, row-major)",
     "1/0; places a statue exactly", ANY},
    {"move_billboard", "billboard, x, height above ground, z", "1/0", ANY},
    {"move_billboard_absolute", "billboard, x, y, z", "1/0", ANY},
    {"size_billboard", "billboard, size", "1/0", ANY},
    {"color_billboard", "billboard, r, g, b, a (0..1)", "1/0", ANY},
    {"find_statue", "model, texture, first index",
     "the first statue from there with that model and texture; -1 when none", ANY},
    {"add_statue", "x, height above ground, z, angle, model, texture, shape (ignored)",
     "the new statue's index; -1", LOADING},
    {"find_billboard", "texture, first index",
     "the first billboard from there with that texture; "
     "-1",
     ANY},
    {"add_billboard", "x, height above ground, z, size, aspect, texture",
     "the new billboard's index; -1", LOADING},
    // poses
    {"pose_statue", "statue, bones (1..32), centres (96), translations (96), rotations (288)",
     "1/0; sets a statue's bone pose", ANY},
    {"create_pose_sequence", "frames, bones", "the new sequence; -1 when 1024 exist", ANY},
    {"set_pose_sequence_rest", "sequence, bone, centre (3)", "1/0", ANY},
    {"set_pose_sequence_frame", "sequence, frame, bone, centre (3), rotation (9)", "1/0", ANY},
    {"pose_statue_from_sequence", "statue, sequence, time in frames",
     "1/0; poses the statue, blending two frames", ANY},
    // media
    {"message", "text", "nothing; shows the text on the message line", ANY},
    {"broadcast_script_message", "text (128 characters at most)",
     "nothing; sends it to every rider's script through the race server", ONLINE},
    {"read_texture", "file name", "a texture id; 0 on failure", ANY},
    {"begin_custom_frame", "texture", "1/0; clears the texture's composed picture", ANY},
    {"end_custom_frame", "texture", "1/0; shows the composed picture", ANY},
    {"paste_custom_frame",
     "texture, frame, source x, source y, destination x, destination y, width, height (fractions)",
     "1/0; copies a part of a frame into the composed picture", ANY},
    {"add_sound", "file name (raw 16-bit)", "a sound index; -1", ANY},
    {"start_sound", "sound", "1/0", ANY},
    {"stop_sound", "sound", "1/0", ANY},
    {"set_sound_loop", "sound, flag", "1/0", ANY},
    {"set_sound_freq", "sound, frequency (Hz)", "1/0", ANY},
    {"set_sound_vol", "sound, volume", "1/0", ANY},
    {"set_sound_pos", "sound, x, y, z", "1/0", ANY},
    {"set_sound_vel", "sound, x, y, z", "1/0", ANY},
    {"get_camera_location", "position (3), rotation (9)",
     "1 with the last drawn frame's camera written", ANY},
    // contacts
    {"get_front_contact_depth", "slot", "how deep the front tire presses into the ground; 0", ANY},
    {"get_front_contact_position", "slot, array (3)", "1/0; where the front tire touches", ANY},
    {"get_front_contact_slip", "slot, array (3)", "1/0; the tire surface's sliding velocity", ANY},
    {"get_front_contact_velocity", "slot, array (3)", "1/0; the contact point's velocity", ANY},
    {"get_rear_contact_depth", "slot", "as the front one, for the rear tire", ANY},
    {"get_rear_contact_position", "slot, array (3)", "as the front one", ANY},
    {"get_rear_contact_slip", "slot, array (3)", "as the front one", ANY},
    {"get_rear_contact_velocity", "slot, array (3)", "as the front one", ANY},
};

// What the built-in script adds to zv, and what a track's script defines.
const described SCRIPTED[] = {
    {"get_running_order", "", "an array of {slot, position, time (s)}, leader first", ANY},
    {"get_position", "slot", "[x, y, z], or null for an empty slot", ANY},
    {"get_velocity", "slot", "[x, y, z] in ft/s, or null", ANY},
    {"lap_to_index", "lap", "the timing position that completes that lap", ANY},
    {"index_to_lap", "timing position", "the lap it belongs to", ANY},
    {"cache_pose_sequence", "{frame_count, bone_count, rest_centers, poses}",
     "a pose sequence made from the animation", ANY},
    {"tic_handler", "seconds", "defined by the track: called on every tic (128 a second)", ANY},
    {"frame_handler", "seconds", "defined by the track: called on every drawn frame", ANY},
    {"script_message_handler", "text",
     "defined by the track: called for every script message of the race", ANY},
};

// A linear, case-sensitive search. The first match wins, and null means the name is not listed.
const described *find(const described *list, int n, const char *name) {
    for (int i = 0; i < n; i++)
        if (!strcmp(list[i].name, name)) return &list[i];
    return nullptr;
}

// A growing output buffer. data stays null until the first add. len counts characters without the
// terminating NUL, and cap counts bytes allocated.
struct text {
    char *data;
    size_t len, cap;
};

// The format attribute lets the compiler check each add call's arguments against its format
// string.
void add(text *t, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats into a stack buffer, then appends. A failed or empty format adds nothing.
void add(text *t, const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n <= 0) return;
    // Output longer than the buffer is cut to 1023 characters rather than refused.
    if ((size_t)n >= sizeof buf) n = (int)sizeof buf - 1;
    // When full, the buffer grows to twice what is needed. For example, len 100 plus 50 new
    // characters needs 151 bytes, so cap becomes 302.
    if (t->len + (size_t)n + 1 > t->cap) {
        t->cap = (t->len + (size_t)n + 1) * 2;
        t->data = (char *)zv_realloc(t->data, t->cap);
    }
    // The NUL is copied too, so data is always a C string. The next add then writes over that NUL.
    memcpy(t->data + t->len, buf, (size_t)n + 1);
    t->len += (size_t)n;
}

// A nargs of 0 or more writes the five-column row of the natives' sections. A negative nargs
// writes the four-column row that matches the scripted section's header.
void row(text *t, const char *name, int nargs, const described *d) {
    if (nargs >= 0)
        add(t, "| `zv.%s` | %d | %s | %s | %s |\n", name, nargs, d->args[0] ? d->args : "-",
            d->returns, WHEN[d->when]);
    else
        add(t, "| `zv.%s` | %s | %s | %s |\n", name, d->args[0] ? d->args : "-", d->returns,
            WHEN[d->when]);
}

} // namespace

// Returns the reference as a NUL-terminated buffer from zv_realloc, with its length in *len when
// len is given. On failure it frees the partial text, writes the reason into why, and returns
// null.
char *script_reference_format(size_t *len, char *why, size_t why_size) {
    // The sections are printed in this order, and each section walks its table in registration
    // order.
    static const struct {
        const char *title;
        const script_native *table;
    } groups[] = {{"The race", script_race_natives},
                  {"Billboards and statues", script_object_natives},
                  {"Poses", script_pose_natives},
                  {"Messages, textures, sounds and the camera", script_media_natives},
                  {"Tire contacts", script_contact_natives}};
    const int count = (int)(sizeof NATIVES / sizeof NATIVES[0]);
    text t = {};
    add(&t, "# The track script API\n\n"
            "Written by `zvgen --script-reference` from the natives' own tables: every function "
            "of the global object `zv` a track's script can call, with the number of arguments "
            "it is registered with. A missing or wrong argument reads as 0 (numbers), \"\" "
            "(texts) or NaN (array elements); natives never throw. Slots outside 0..159 are "
            "empty. See \"Track scripts\" in the README for how a script runs.\n");
    // Counts rows written. Once every table native has matched a description, a smaller count than
    // the description list means some descriptions have no native.
    int listed = 0;
    for (const auto &g : groups) {
        add(&t,
            "\n## %s\n\n| function | args | arguments | returns | when |\n|---|---|---|---|---|\n",
            g.title);
        // The null-named terminator ends each table.
        for (const script_native *n = g.table; n->name; n++) {
            const described *d = find(NATIVES, count, n->name);
            // A native with no description stops the making at once, before any further text is
            // built.
            if (!d) {
                snprintf(why, why_size, "the native zv.%s has no description", n->name);
                zv_free(t.data);
                return nullptr;
            }
            // The argument count printed comes from the table, not from the description.
            row(&t, n->name, n->nargs, d);
            listed++;
        }
    }
    // For example, with 61 descriptions and 60 rows written, the message reads "1 natives are
    // described…".
    if (listed != count) {
        snprintf(why, why_size, "%d natives are described that the tables do not hold",
                 count - listed);
        zv_free(t.data);
        return nullptr;
    }
    // The scripted functions and handlers are printed as given. Nothing checks them against any
    // table.
    add(&t, "\n## Made by the built-in script, and the handlers\n\n"
            "| function | arguments | returns | when |\n|---|---|---|---|\n");
    for (const described &d : SCRIPTED)
        row(&t, d.name, -1, &d);
    add(&t, "\nConstants: `zv.max_slots`, `zv.first_lap_length`, `zv.normal_lap_length`, "
            "`zv.seconds_per_tic`, `zv.tics_per_second`; `zv.seconds` is the race time of the "
            "running handler call.\n");
    // The caller owns the returned text and must release it as the failure paths do, with zv_free.
    if (len) *len = t.len;
    return t.data;
}
