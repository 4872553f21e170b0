// How natives read their arguments and hand back results. Nothing here raises an error: a value
// of the wrong type reads as the neutral value the natives' rules give it, so a script passing
// garbage gets 0, -1 or "" back rather than an exception.
#include <cfloat>
#include <climits>
#include <cmath>

#include "script/script_internal.h"

double script_arg_number(duk_context *ctx, duk_idx_t i) {
    return duk_is_number(ctx, i) ? duk_get_number(ctx, i) : 0.0;
}

int script_arg_int(duk_context *ctx, duk_idx_t i) {
    double v = script_arg_number(ctx, i);
    if (v >= 2147483648.0) return INT_MAX;
    if (!(v > -2147483649.0)) return INT_MIN; // NaN too
    return (int)v;
}

const char *script_arg_string(duk_context *ctx, duk_idx_t i) {
    if (!duk_is_string(ctx, i)) return "";
    const char *s = duk_get_string(ctx, i);
    return s ? s : "";
}

void script_arg_array(duk_context *ctx, duk_idx_t i, float *out, int n) {
    int object = duk_is_object(ctx, i);
    for (int k = 0; k < n; k++) {
        out[k] = NAN;
        if (!object) continue;
        duk_get_prop_index(ctx, i, (duk_uarridx_t)k);
        if (duk_is_number(ctx, -1)) out[k] = script_float(duk_get_number(ctx, -1));
        duk_pop(ctx);
    }
}

void script_put_array(duk_context *ctx, duk_idx_t i, const float *v, int n) {
    if (!duk_is_object(ctx, i)) return;
    for (int k = 0; k < n; k++) {
        duk_push_number(ctx, v[k]);
        duk_put_prop_index(ctx, i, (duk_uarridx_t)k);
    }
}

duk_ret_t script_return_number(duk_context *ctx, double v) {
    duk_push_number(ctx, v);
    return 1;
}

duk_ret_t script_return_string(duk_context *ctx, const char *s) {
    duk_push_string(ctx, s ? s : "");
    return 1;
}

float script_float(double v) {
    if (v > FLT_MAX) return INFINITY;
    if (v < -FLT_MAX) return -INFINITY;
    return (float)v; // NaN stays NaN
}

int script_finite(const float *v, int n) {
    for (int k = 0; k < n; k++)
        if (!std::isfinite(v[k])) return 0;
    return 1;
}
