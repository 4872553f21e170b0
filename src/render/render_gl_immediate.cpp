// Begin/end immediate mode over one client-side vertex array. Primitives that GL no longer draws
// (quads, quad strips, polygons) become indexed triangles; a primitive that outgrows the array is
// drawn in pieces that carry over the vertices its mode needs to stay seamless.
#include "render/render_gl_internal.h"

#include <cstring>

// These match GL's own primitive numbers 0 through 9, so a mode passed to zvglBegin compares
// directly and anything above RGL_POLYGON is unknown.
enum {
    RGL_POINTS = 0,
    RGL_LINES = 1,
    RGL_LINE_LOOP = 2,
    RGL_LINE_STRIP = 3,
    RGL_TRIANGLES = 4,
    RGL_TRIANGLE_STRIP = 5,
    RGL_TRIANGLE_FAN = 6,
    RGL_QUADS = 7,
    RGL_QUAD_STRIP = 8,
    RGL_POLYGON = 9,
};

// The current colour becomes opaque white and the texture coordinate (0, 0, 0, 1); the array and
// its indices are emptied and no primitive is open.
void render_rgl_reset_immediate(void) {
    rgl.color[0] = rgl.color[1] = rgl.color[2] = rgl.color[3] = 1.0f;
    rgl.texcoord[0] = rgl.texcoord[1] = rgl.texcoord[2] = 0.0f;
    rgl.texcoord[3] = 1.0f;
    rgl.finished_vertices = rgl.open_vertices = rgl.finished_indices = 0;
    rgl.mode = 0;
    rgl.in_primitive = 0;
    rgl.closing_pending = 0;
}

// Makes the vertex array and buffers once; the vertex array and array-buffer bindings in force are
// read first and restored at the end, and the element buffer needs no restoring since its binding
// is recorded in the new vertex array.
int render_rgl_create_immediate_buffers(void) {
    if (rgl.vao) return 1;
    GLint saved_vao = 0, saved_array = 0;
    zvgl_fn.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &saved_vao);
    zvgl_fn.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &saved_array);
    zvgl_fn.glGenVertexArrays(1, &rgl.vao);
    zvgl_fn.glGenBuffers(1, &rgl.vbo);
    zvgl_fn.glGenBuffers(1, &rgl.ibo);
    zvgl_fn.glBindVertexArray(rgl.vao);
    zvgl_fn.glBindBuffer(GL_ARRAY_BUFFER, rgl.vbo);
    zvgl_fn.glBufferData(GL_ARRAY_BUFFER, sizeof rgl.vertices, nullptr, GL_STREAM_DRAW);
    zvgl_fn.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, rgl.ibo);
    zvgl_fn.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof rgl.indices, nullptr, GL_STREAM_DRAW);
    // Each vertex holds position xyzw at byte 0, texture coordinate at byte 16 and colour at byte
    // 32, as rgl_vertex fills it.
    const GLsizei stride = ZVGL_VERTEX_FLOATS * sizeof(float);
    zvgl_fn.glVertexAttribPointer(ZVGL_ATTR_POSITION, 4, GL_FLOAT, GL_FALSE, stride, (void *)0);
    zvgl_fn.glEnableVertexAttribArray(ZVGL_ATTR_POSITION);
    zvgl_fn.glVertexAttribPointer(ZVGL_ATTR_TEXCOORD, 4, GL_FLOAT, GL_FALSE, stride, (void *)16);
    zvgl_fn.glEnableVertexAttribArray(ZVGL_ATTR_TEXCOORD);
    zvgl_fn.glVertexAttribPointer(ZVGL_ATTR_COLOR, 4, GL_FLOAT, GL_FALSE, stride, (void *)32);
    zvgl_fn.glEnableVertexAttribArray(ZVGL_ATTR_COLOR);
    zvgl_fn.glBindVertexArray((GLuint)saved_vao);
    zvgl_fn.glBindBuffer(GL_ARRAY_BUFFER, (GLuint)saved_array);
    return 1;
}

// Queues the draw of the open primitive as `mode` with its first `count` vertices, then counts all
// of its vertices as finished.
static void rgl_finish_primitive(int mode, int count) {
    // Modes GL draws directly keep count as it is. Quads drop a trailing partial quad: 10 vertices
    // become 8 and need 12 indices. A quad strip keeps an even count of at least 4: 7 become 6,
    // giving 4 triangles and 12 indices. A polygon of 5 needs 9.
    int needed = 0;
    switch (mode) {
    case RGL_QUADS:
        count -= count % 4;
        needed = count / 4 * 6;
        break;
    case RGL_QUAD_STRIP:
        count = count < 4 ? 0 : count & ~1;
        needed = count > 2 ? 3 * (count - 2) : 0;
        break;
    case RGL_POLYGON:
        needed = count >= 3 ? 3 * (count - 2) : 0;
        break;
    default:
        break;
    }
    int indexed = mode >= RGL_QUADS;
    // An indexed primitive too small for one triangle queues nothing, but its vertices are still
    // counted as finished below.
    if (count > 0 && (!indexed || needed > 0)) {
        // Make room first: a flush here moves the open primitive to the front of the array.
        if (rgl.queue_words + 5 > ZVGL_QUEUE_WORDS ||
            rgl.finished_indices + needed > ZVGL_MAX_INDICES)
            zvglFlushQueue();
        uint32_t base = (uint32_t)rgl.finished_vertices;
        if (!indexed) {
            uint32_t a[3] = {(uint32_t)mode, base, (uint32_t)count};
            render_rgl_queue(RGL_OP_DRAW_ARRAYS, a, 3);
        } else {
            uint16_t *ix = &rgl.indices[rgl.finished_indices];
            int n = 0;
            if (mode == RGL_QUADS) {
                // Quad a, b, c, d becomes triangles a, b, d and d, b, c; with base 8 that is 8, 9,
                // 11 and 11, 9, 10.
                for (int q = 0; q < count; q += 4) {
                    uint16_t a = (uint16_t)(base + q), b = a + 1, c = a + 2, d = a + 3;
                    ix[n++] = a, ix[n++] = b, ix[n++] = d;
                    ix[n++] = d, ix[n++] = b, ix[n++] = c;
                }
            } else if (mode == RGL_QUAD_STRIP) {
                // Odd triangles swap their last two vertices so all keep one winding: 6 vertices
                // from 0 give 0,1,2 then 1,3,2 then 2,3,4 then 3,5,4.
                for (int i = 0; i < count - 2; i++) {
                    uint16_t v = (uint16_t)(base + i);
                    if (i % 2 == 0)
                        ix[n++] = v, ix[n++] = v + 1, ix[n++] = v + 2;
                    else
                        ix[n++] = v, ix[n++] = v + 2, ix[n++] = v + 1;
                }
            } else {
                // A polygon is fanned from its first vertex: 5 vertices give 0,1,2 then 0,2,3 then
                // 0,3,4.
                for (int i = 2; i < count; i++)
                    ix[n++] = (uint16_t)base, ix[n++] = (uint16_t)(base + i - 1),
                    ix[n++] = (uint16_t)(base + i);
            }
            // The words are first index, index count, base vertex and vertex count; with the
            // opcode that makes the five reserved above.
            uint32_t a[4] = {(uint32_t)rgl.finished_indices, (uint32_t)n, base, (uint32_t)count};
            render_rgl_queue(RGL_OP_DRAW_ELEMENTS, a, 4);
            rgl.finished_indices += n;
        }
    }
    // Every open vertex counts as finished, a dropped partial quad included, so the next primitive
    // starts after all of them.
    rgl.finished_vertices += rgl.open_vertices;
    rgl.open_vertices = 0;
}

// The array is full. Either earlier primitives make room by being drawn, or the open primitive
// alone fills it and is drawn in part, continuing in the emptied array.
static void rgl_split(void) {
    // While earlier primitives share the array, drawing them frees room and the open primitive
    // moves to the front.
    if (rgl.open_vertices < ZVGL_MAX_VERTICES) {
        render_rgl_replay(rgl.finished_vertices);
        return;
    }
    // Here the open primitive fills the whole array, so it starts at index 0; its first,
    // second-to-last and last vertices are saved before the replay reuses the array.
    float first[ZVGL_VERTEX_FLOATS], prev[ZVGL_VERTEX_FLOATS], last[ZVGL_VERTEX_FLOATS];
    memcpy(first, rgl.vertices[0], sizeof first);
    memcpy(prev, rgl.vertices[ZVGL_MAX_VERTICES - 2], sizeof prev);
    memcpy(last, rgl.vertices[ZVGL_MAX_VERTICES - 1], sizeof last);
    int mode = rgl.mode;
    const float *carry[2] = {nullptr, nullptr};
    switch (mode) {
    case RGL_LINE_STRIP:
        rgl_finish_primitive(mode, ZVGL_MAX_VERTICES);
        carry[0] = last;
        break;
    case RGL_LINE_LOOP:
        // Drawn open; the loop's first vertex closes it at the end.
        rgl_finish_primitive(RGL_LINE_STRIP, ZVGL_MAX_VERTICES);
        memcpy(rgl.closing_vertex, first, sizeof first);
        rgl.closing_pending = 1;
        // Later pieces and the final finish are drawn as strips, and zvglEnd appends the saved
        // first vertex to close the loop.
        rgl.mode = RGL_LINE_STRIP;
        carry[0] = last;
        break;
    case RGL_TRIANGLES:
        rgl_finish_primitive(mode, ZVGL_MAX_VERTICES - 2);
        // The last two vertices are left out of this piece and carried over to begin the next one.
        carry[0] = prev, carry[1] = last;
        break;
    case RGL_TRIANGLE_STRIP:
    case RGL_QUAD_STRIP:
        rgl_finish_primitive(mode, ZVGL_MAX_VERTICES);
        // The last two vertices begin the next piece, so the strip continues from its last edge.
        carry[0] = prev, carry[1] = last;
        break;
    case RGL_TRIANGLE_FAN:
    case RGL_POLYGON:
        rgl_finish_primitive(mode, ZVGL_MAX_VERTICES);
        // The fan's centre and its last vertex begin the next piece, so the fan continues around
        // the same centre.
        carry[0] = first, carry[1] = last;
        break;
    default: // points, lines, quads: whole units fill the array exactly
        rgl_finish_primitive(mode, ZVGL_MAX_VERTICES);
        break;
    }
    render_rgl_replay(rgl.finished_vertices);
    for (int i = 0; i < 2 && carry[i]; i++)
        memcpy(rgl.vertices[rgl.open_vertices++], carry[i], sizeof first);
}

static void rgl_add_vertex(const float v[ZVGL_VERTEX_FLOATS]) {
    if (!rgl.in_primitive) return;
    if (rgl.finished_vertices + rgl.open_vertices >= ZVGL_MAX_VERTICES) rgl_split();
    memcpy(rgl.vertices[rgl.finished_vertices + rgl.open_vertices], v,
           ZVGL_VERTEX_FLOATS * sizeof(float));
    rgl.open_vertices++;
}

void zvglBegin(GLenum mode) {
    // A second zvglBegin logs, then draws and closes the open primitive before starting the new
    // one.
    if (rgl.in_primitive) {
        render_rgl_log("Error: zvglBegin without zvglEnd\n");
        zvglEnd();
    }
    // An unknown mode leaves no primitive open, so the vertices that follow are dropped until a
    // valid zvglBegin.
    if (mode > RGL_POLYGON) {
        render_rgl_log("Error: zvglBegin with unknown mode %u\n", mode);
        return;
    }
    if (!rgl.vao) render_rgl_create_immediate_buffers();
    rgl.mode = (int)mode;
    rgl.open_vertices = 0;
    rgl.closing_pending = 0;
    rgl.in_primitive = 1;
}

static void rgl_vertex(float x, float y, float z) {
    // w is 1; the texture coordinate and colour are copied as they stand at this call, so later
    // changes affect only later vertices.
    float v[ZVGL_VERTEX_FLOATS] = {x, y, z, 1.0f};
    memcpy(v + 4, rgl.texcoord, sizeof rgl.texcoord);
    memcpy(v + 8, rgl.color, sizeof rgl.color);
    rgl_add_vertex(v);
}

void zvglVertex2f(float x, float y) {
    rgl_vertex(x, y, 0.0f);
}
void zvglVertex3f(float x, float y, float z) {
    rgl_vertex(x, y, z);
}

void zvglColor4f(float r, float g, float b, float a) {
    rgl.color[0] = r;
    rgl.color[1] = g;
    rgl.color[2] = b;
    rgl.color[3] = a;
}

void zvglTexCoord2f(float s, float t) {
    rgl.texcoord[0] = s;
    rgl.texcoord[1] = t;
    rgl.texcoord[2] = 0.0f;
    rgl.texcoord[3] = 1.0f;
}

void zvglEnd(void) {
    if (!rgl.in_primitive) return;
    // A split line loop gets its first vertex back as the last, closing it.
    if (rgl.closing_pending) {
        rgl.closing_pending = 0;
        rgl_add_vertex(rgl.closing_vertex);
    }
    rgl_finish_primitive(rgl.mode, rgl.open_vertices);
    rgl.in_primitive = 0;
}
