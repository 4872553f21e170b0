/*
 * Defines the shared render_target state the header declares.
 */
#include "render/render_target.h"

render_target_state render_target;
