// Gradients: a straight segment on the ground with a height profile (points of distance along
// the segment and height, each maybe an AI switch point). The four gradient modes shape the
// ground with a profile; Gradient Placement moves segment ends, Gradient Edit the profile points.
#pragma once

#include <cstdint>

struct editor_gradient {
    float x0, z0, x1, z1;
    int count, cap;
    float *points;  // count pairs (distance along the segment, height), by distance
    uint8_t *flags; // count bytes: 1 = an AI switch point
};

// Length of a gradient's segment (ft).
float editor_gradient_length(const editor_gradient *g);
// Appends a gradient with that segment and an empty profile, selects it; returns its index.
int editor_gradient_add(float x0, float z0, float x1, float z1);
// Appends a point to a gradient's profile (kept in the order given); returns its index.
int editor_gradient_add_point(editor_gradient *g, float distance, float height, int flag);
// Frees every gradient and selects none.
void editor_gradient_clear_all(void);
// The selected gradient, or null ("No gradient selected" is the caller's to show).
editor_gradient *editor_gradient_selected(void);

// The profile's height at a distance along the segment: linear between points ("Line"), or a
// smooth curve through them ("Curve"); the end points' heights beyond them; 0 without points.
float editor_gradient_profile(const editor_gradient *g, float distance, int curve);
// Where a profile point is drawn and picked: beside the segment at its distance, offset across
// the segment by its height (the profile laid out as a graph on the ground).
void editor_gradient_point_position(const editor_gradient *g, int point, float *x, float *z);

// Actions and keys.
void editor_gradient_new(void);              // "New Gradient": from the view centre, 50 ft along +x
void editor_gradient_copy(void);             // "Copy Gradient"
void editor_gradient_reset_profile(void);    // "f"
void editor_gradient_set_from_terrain(void); // "Set From Terrain"
void editor_gradient_flatten(void);          // "Flatten"
void editor_gradient_set_switch(int flag);   // "Set / Clear AI Switch Point"
void editor_gradient_snap_terrain(void);     // "Snap to Gradient"

// Pointer in the placement and edit modes.
void editor_gradient_placement_press(float x, float z);
void editor_gradient_edit_press(float x, float z);
void editor_gradient_drag(float x, float z); // the picked end or point follows the pointer
int editor_gradient_edit_key(int code); // "a" adds a point, "x" / Delete removes the selected one

// The four gradient brushes at (x, z) for one tic: radial when radial is 1, Add when add is 1.
void editor_gradient_dab(float x, float z, int radial, int add);
