// The command queue: state changes and immediate-mode draws are recorded as words and replayed in
// order after one upload of the immediate vertex and index arrays.
#include "render/render_gl_internal.h"

#include <cstring>

// Appends the opcode word and then its arguments, flushing first when they would not fit in
// ZVGL_QUEUE_WORDS. The check assumes one command always fits in an empty queue.
void render_rgl_queue(int op, const uint32_t *args, int nargs) {
    if (rgl.queue_words + 1 + nargs > ZVGL_QUEUE_WORDS) zvglFlushQueue();
    uint32_t *w = &rgl.queue[rgl.queue_words];
    w[0] = (uint32_t)op;
    if (nargs > 0) memcpy(w + 1, args, (size_t)nargs * sizeof(uint32_t));
    rgl.queue_words += 1 + nargs;
}

void render_rgl_queue_f(int op, const float *args, int nargs) {
    static_assert(sizeof(float) == sizeof(uint32_t), "floats travel bit for bit in queue words");
    // The words keep the float bit patterns and are copied back into floats before rgl_execute
    // uses them.
    render_rgl_queue(op, (const uint32_t *)(const void *)args, nargs);
}

void zvglActiveTexture(GLenum unit_enum) {
    uint32_t a = unit_enum;
    render_rgl_queue(RGL_OP_ACTIVE_TEXTURE, &a, 1);
}

void zvglBindTexture(GLenum target, GLuint name) {
    uint32_t a[2] = {target, name};
    render_rgl_queue(RGL_OP_BIND_TEXTURE, a, 2);
}

void zvglBlendFunc(GLenum src, GLenum dst) {
    uint32_t a[2] = {src, dst};
    render_rgl_queue(RGL_OP_BLEND_FUNC, a, 2);
}

void zvglDepthFunc(GLenum func) {
    uint32_t a = func;
    render_rgl_queue(RGL_OP_DEPTH_FUNC, &a, 1);
}

void zvglDepthMask(GLboolean flag) {
    uint32_t a = flag;
    render_rgl_queue(RGL_OP_DEPTH_MASK, &a, 1);
}

void zvglEnable(GLenum cap) {
    uint32_t a = cap;
    render_rgl_queue(RGL_OP_ENABLE, &a, 1);
}

void zvglDisable(GLenum cap) {
    uint32_t a = cap;
    render_rgl_queue(RGL_OP_DISABLE, &a, 1);
}

// Argument word count per opcode, or -1 for an unknown one. Each entry must equal the number of
// words its op is queued with, or rgl_execute falls out of step with the stream.
static int rgl_op_args(uint32_t op) {
    static const int counts[21] = {-1, 1, 2, 2,  1, 1, 1, 3, 4, 1, 6,
                                   16, 0, 1, 16, 6, 0, 0, 4, 3, 3};
    return op <= 20 ? counts[op] : -1;
}

static void rgl_active_texture(GLenum unit_enum) {
    zvgl_fn.glActiveTexture(unit_enum);
    // Only units 0..7 have a texture matrix stack; anything else must not move the stack index.
    uint32_t unit = unit_enum - GL_TEXTURE0;
    if (unit >= ZVGL_TEXTURE_UNITS) {
        render_rgl_log("Error: glActiveTexture out of range\n");
        return;
    }
    rgl.active_unit = (int)unit;
    // Values from 2 up select a texture stack, numbered 2 plus the unit, so switching to unit 3
    // while a texture stack is selected moves it to 5.
    if (rgl.stack >= 2) rgl.stack = 2 + (int)unit;
}

static void rgl_execute(void) {
    int pos = 0;
    while (pos < rgl.queue_words) {
        uint32_t op = rgl.queue[pos];
        int n = rgl_op_args(op);
        // Bounds are checked before any argument is read, and pos moves past the command before it
        // runs.
        if (n < 0 || pos + 1 + n > rgl.queue_words) rgl_fatal("Invalid GL command queued\n");
        const uint32_t *a = &rgl.queue[pos + 1];
        pos += 1 + n;
        switch (op) {
        case RGL_OP_ACTIVE_TEXTURE:
            rgl_active_texture(a[0]);
            break;
        case RGL_OP_BIND_TEXTURE:
            zvgl_fn.glBindTexture(a[0], a[1]);
            rgl.texture_binds++;
            break;
        case RGL_OP_BLEND_FUNC:
            zvgl_fn.glBlendFunc(a[0], a[1]);
            break;
        case RGL_OP_DEPTH_FUNC:
            zvgl_fn.glDepthFunc(a[0]);
            break;
        case RGL_OP_DEPTH_MASK:
            zvgl_fn.glDepthMask((GLboolean)(a[0] & 0xff));
            break;
        case RGL_OP_DISABLE:
            zvgl_fn.glDisable(a[0]);
            break;
        case RGL_OP_ENABLE:
            zvgl_fn.glEnable(a[0]);
            break;
        case RGL_OP_DRAW_ARRAYS:
            render_rgl_prepare_draw();
            zvgl_fn.glDrawArrays(a[0], (GLint)a[1], (GLsizei)a[2]);
            break;
        case RGL_OP_DRAW_ELEMENTS:
            render_rgl_prepare_draw();
            // a[0] is the first index in the buffer, a[1] the index count, and a[2] and a[3] the
            // lowest vertex and the vertex count. With 16-bit indices, a[0] = 10 gives byte offset
            // 20.
            zvgl_fn.glDrawRangeElements(GL_TRIANGLES, a[2], a[2] + a[3] - 1, (GLsizei)a[1],
                                        GL_UNSIGNED_SHORT,
                                        (const void *)(uintptr_t)(2 * (uintptr_t)a[0]));
            break;
        default: {
            // Every other opcode is a matrix operation; f holds 16 floats, which must cover the
            // largest argument count.
            float f[16];
            memcpy(f, a, (size_t)n * sizeof(uint32_t));
            render_rgl_apply_matrix_op((int)op, f);
            break;
        }
        }
    }
}

void render_rgl_replay(int upload_vertices) {
    // The flag stops a flush made during replay from starting a second replay.
    if (rgl.replaying) return;
    rgl.replaying = 1;
    GLint saved_vao = 0, saved_array = 0, saved_elements = 0;
    // Buffers are touched only when upload_vertices is positive and a vertex array object exists;
    // the caller's three bindings are saved and restored afterwards.
    int upload = upload_vertices > 0 && rgl.vao;
    if (upload) {
        zvgl_fn.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &saved_vao);
        zvgl_fn.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &saved_array);
        zvgl_fn.glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &saved_elements);
        zvgl_fn.glBindVertexArray(rgl.vao);
        zvgl_fn.glBindBuffer(GL_ARRAY_BUFFER, rgl.vbo);
        zvgl_fn.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, rgl.ibo);
        // Orphan the old storage so the driver need not wait for last flush's draws.
        zvgl_fn.glBufferData(GL_ARRAY_BUFFER, sizeof rgl.vertices, nullptr, GL_STREAM_DRAW);
        zvgl_fn.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof rgl.indices, nullptr, GL_STREAM_DRAW);
        zvgl_fn.glBufferSubData(GL_ARRAY_BUFFER, 0,
                                (GLsizeiptr)upload_vertices * ZVGL_VERTEX_FLOATS * sizeof(float),
                                rgl.vertices);
        if (rgl.finished_indices > 0)
            zvgl_fn.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0,
                                    (GLsizeiptr)rgl.finished_indices * sizeof(uint16_t),
                                    rgl.indices);
    }
    rgl_execute();
    rgl.queue_words = 0;
    if (upload) {
        // The element binding belongs to the vertex array object, so restore that first.
        zvgl_fn.glBindVertexArray((GLuint)saved_vao);
        zvgl_fn.glBindBuffer(GL_ARRAY_BUFFER, (GLuint)saved_array);
        zvgl_fn.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, (GLuint)saved_elements);
    }
    // A primitive still being built moves to the front of the emptied array and goes on.
    if (rgl.in_primitive && rgl.open_vertices > 0 && rgl.finished_vertices > 0)
        memmove(rgl.vertices[0], rgl.vertices[rgl.finished_vertices],
                (size_t)rgl.open_vertices * sizeof rgl.vertices[0]);
    // With 40 finished and 3 open vertices, the move above leaves the open ones at 0 to 2. Without
    // an open primitive nothing is carried over, and both finished counts start again at zero.
    if (!rgl.in_primitive) rgl.open_vertices = 0;
    rgl.finished_vertices = 0;
    rgl.finished_indices = 0;
    rgl.replaying = 0;
}

void zvglFlushQueue(void) {
    // With nothing queued and no finished vertices, there is nothing to draw or upload.
    if (rgl.queue_words == 0 && rgl.finished_vertices == 0) return;
    render_rgl_replay(rgl.finished_vertices);
}
