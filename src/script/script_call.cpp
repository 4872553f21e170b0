// Calling a script's function by its dotted path, and turning what a script threw into text a
// track author can act on. Both run every piece of script code they may touch (getters on the
// path, a thrown object's toString) inside a protected call, under the running call's budget.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/script_internal.h"

namespace {

enum { COMPONENT_MAX = 1024 };

struct path_call {
    const char *path, *arg;
    int result;
};

// Stack on entry: nothing. Leaves the result (or nothing useful) for the caller to drop.
duk_ret_t path_call_protected(duk_context *ctx, void *udata) {
    path_call *c = (path_call *)udata;
    duk_push_undefined(ctx); // the object holding the current value (the call's `this`)
    duk_push_global_object(ctx);
    const char *p = c->path;
    for (;;) {
        const char *dot = strchr(p, '.');
        size_t n = dot ? (size_t)(dot - p) : strlen(p);
        if (!duk_is_object(ctx, -1) || n >= COMPONENT_MAX) {
            script_set_error("can't find %.800s", p);
            return 0;
        }
        duk_get_prop_lstring(ctx, -1, p, n);
        duk_remove(ctx, -3);
        if (!dot) break;
        p = dot + 1;
    }
    if (!duk_is_callable(ctx, -1)) {
        script_set_error("%.800s is not a function", p);
        return 0;
    }
    duk_swap(ctx, -1, -2);
    duk_push_string(ctx, c->arg);
    duk_call_method(ctx, 1);
    double r = duk_to_number(ctx, -1);
    c->result = r >= 2147483647.0 ? INT_MAX : (r > -2147483648.0 ? (int)r : (r < 0 ? INT_MIN : 0));
    script_set_error("%s", "");
    return 0;
}

struct text_args {
    char *out;
    size_t size;
};

// The script's own place in a traceback: the first "(file:line)" of a file that is neither the
// host's (sandbox.js, builtin.js) nor the engine's, so an error raised for a script names its
// line.
int script_place(const char *stack, char *file, size_t size, int *line) {
    for (const char *p = stack; (p = strchr(p, '(')) != nullptr; p++) {
        const char *colon = strchr(p, ':'), *close = strchr(p, ')');
        if (!colon || !close || colon > close || colon - p - 1 <= 0) continue;
        size_t n = (size_t)(colon - p - 1);
        // The engine's own C sources appear too, where it raised the error.
        if ((n == 10 && strncmp(p + 1, "sandbox.js", n) == 0) ||
            (n == 10 && strncmp(p + 1, "builtin.js", n) == 0) ||
            (n > 2 && strncmp(colon - 2, ".c", 2) == 0) || n >= size)
            continue;
        int l = atoi(colon + 1);
        if (l <= 0) continue;
        memcpy(file, p + 1, n);
        file[n] = 0;
        *line = l;
        return 1;
    }
    return 0;
}

// Stack on entry: the error value.
duk_ret_t error_text_protected(duk_context *ctx, void *udata) {
    text_args *a = (text_args *)udata;
    char file[256] = "";
    int line = 0;
    if (duk_is_object(ctx, -1)) {
        duk_get_prop_string(ctx, -1, "stack");
        if (duk_is_string(ctx, -1)) script_place(duk_get_string(ctx, -1), file, sizeof file, &line);
        duk_pop(ctx);
        if (!file[0]) {
            duk_get_prop_string(ctx, -1, "fileName");
            if (duk_is_string(ctx, -1)) snprintf(file, sizeof file, "%s", duk_get_string(ctx, -1));
            duk_pop(ctx);
            duk_get_prop_string(ctx, -1, "lineNumber");
            if (duk_is_number(ctx, -1)) {
                double l = duk_get_number(ctx, -1);
                line = l > 0 && l < 1e9 ? (int)l : 0;
            }
            duk_pop(ctx);
        }
    }
    const char *text = duk_to_string(ctx, -1);
    // Whatever was thrown last, a call stopped by its budget says so.
    snprintf(a->out, a->size, "%s%s",
             script_state.timed_out && !strstr(text, "execution timeout") ? "execution timeout: "
                                                                          : "",
             text);
    if (!file[0] || line <= 0) return 0;
    if (!strcmp(file, script_state.source_file)) line = script_error_line(text, line);
    // The compiler's messages end in "(line N)": the file and line said once is enough.
    char *own = strstr(a->out, " (line ");
    if (own && strchr(own, ')') && strchr(own, ')')[1] == 0) *own = 0;
    size_t used = strlen(a->out);
    snprintf(a->out + used, a->size - used, " (%s:%d)", file, line);
    return 0;
}

// Line n (1-based) of the loaded script: its start and length; 0 past the end.
int source_line(int n, const char **start, size_t *length) {
    const char *p = script_state.source, *end = p + script_state.source_length;
    if (!p || n < 1) return 0;
    for (int i = 1; i < n; i++) {
        const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
        if (!nl) return 0;
        p = nl + 1;
    }
    const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
    *start = p;
    *length = (size_t)((nl ? nl : end) - p);
    return 1;
}

int is_word(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}

// The line holds `name` as a whole word (after a '.' when property).
int line_names(const char *l, size_t n, const char *name, int property) {
    size_t k = strlen(name);
    for (size_t i = 0; k && i + k <= n; i++) {
        if (memcmp(l + i, name, k) != 0 || (i + k < n && is_word(l[i + k]))) continue;
        if (property ? (i > 0 && l[i - 1] == '.')
                     : (i == 0 || (!is_word(l[i - 1]) && l[i - 1] != '.')))
            return 1;
    }
    return 0;
}

} // namespace

int script_error_line(const char *message, int line) {
    // "undefined not callable (property 'NAME' of ...)", "identifier 'NAME' undefined".
    static const struct {
        const char *before;
        int property;
    } forms[] = {{"(property '", 1}, {"identifier '", 0}};
    for (const auto &f : forms) {
        const char *at = strstr(message, f.before);
        if (!at) continue;
        at += strlen(f.before);
        const char *close = strchr(at, '\'');
        char name[128];
        if (!close || close == at || (size_t)(close - at) >= sizeof name) return line;
        memcpy(name, at, (size_t)(close - at));
        name[close - at] = 0;
        for (int d = 0; d <= 12; d++)
            for (int sign = 1; sign >= -1; sign -= 2) {
                const char *l;
                size_t n;
                if ((d || sign > 0) && source_line(line + sign * d, &l, &n) &&
                    line_names(l, n, name, f.property))
                    return line + sign * d;
            }
        return line;
    }
    return line;
}

void script_error_text(duk_context *ctx, duk_idx_t idx, char *out, size_t size) {
    text_args a = {out, size};
    // Reading the text needs a little memory even when the call is over its budget.
    script_state.grace = 1;
    duk_dup(ctx, idx);
    if (duk_safe_call(ctx, error_text_protected, &a, 1, 1) != DUK_EXEC_SUCCESS)
        snprintf(out, size, "%s", "Error (whose text could not be read)");
    duk_pop(ctx);
    script_state.grace = 0;
}

int script_call_path(duk_context *ctx, const char *path, const char *arg) {
    path_call c = {path ? path : "", arg ? arg : "", 0};
    duk_int_t rc = duk_safe_call(ctx, path_call_protected, &c, 0, 1);
    if (rc != DUK_EXEC_SUCCESS)
        script_error_text(ctx, -1, script_state.error, sizeof script_state.error);
    duk_pop(ctx);
    return rc != DUK_EXEC_SUCCESS ? (int)rc : c.result;
}
