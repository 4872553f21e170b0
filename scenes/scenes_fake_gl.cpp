/*
 * Implements the fake GL functions that scenes_fake_gl_loader hands out by name. Each one appends
 * its name and integer arguments to the call log in the single global state and updates the
 * bindings that later calls read. Buffer bytes are stored per buffer name, and each vertex array
 * remembers its element buffer and its attribute-0 vertex buffer, so a draw can read back its
 * vertices as they stood at draw time. Shader sources are kept so that uniform lookups can be
 * answered by searching the text of the attached shaders.
 */
#include "scenes/scenes_fake_gl.h"

#include <cstring>
#include <regex>

scenes_fake_gl_state scenes_fake_gl;

void scenes_fake_gl_reset(void) {
    // Assigning a default-constructed state restores every field's initializer, including
    // next_name = 1, so generated names start over and the logs empty together.
    scenes_fake_gl = scenes_fake_gl_state();
}

// Arguments are widened to long long so enums, sizes and pointer offsets share one vector. Callers
// that need more in the name append to calls.back().name right after, which relies on rec having
// just pushed that entry.
static void rec(const char *name, std::initializer_list<long long> args = {}) {
    scenes_fake_gl.calls.push_back({name, std::vector<long long>(args)});
}

int scenes_fake_gl_count(const char *name) {
    int n = 0;
    for (const auto &c : scenes_fake_gl.calls)
        n += c.name == name;
    return n;
}

int scenes_fake_gl_find(const char *name, int from) {
    // from is cast to size_t, so a negative from becomes huge, the loop never runs, and the result
    // is -1.
    for (size_t i = (size_t)from; i < scenes_fake_gl.calls.size(); i++)
        if (scenes_fake_gl.calls[i].name == name) return (int)i;
    return -1;
}

const scenes_fake_gl_uniform_set *scenes_fake_gl_last_uniform(GLuint program, const char *name) {
    // Walks backwards so the latest set wins. The returned pointer points into uniform_sets and is
    // invalid once a later set grows that vector or the state is reset.
    for (auto it = scenes_fake_gl.uniform_sets.rbegin(); it != scenes_fake_gl.uniform_sets.rend();
         ++it)
        if (it->program == program && it->name == name) return &*it;
    return nullptr;
}

// ---- queries -----------------------------------------------------------------------------------

static const GLubyte *f_GetString(GLenum name) {
    // The returned pointers point into the state's strings and stay valid until those strings
    // change. GL_EXTENSIONS returns the raw extensions pointer, which is null by default, and any
    // other name returns null.
    rec("glGetString", {name});
    switch (name) {
    case GL_VENDOR:
        return (const GLubyte *)scenes_fake_gl.vendor.c_str();
    case GL_RENDERER:
        return (const GLubyte *)scenes_fake_gl.renderer.c_str();
    case GL_VERSION:
        return (const GLubyte *)scenes_fake_gl.version.c_str();
    case GL_EXTENSIONS:
        return (const GLubyte *)scenes_fake_gl.extensions;
    }
    return nullptr;
}

static GLuint element_buffer(void) {
    // As in GL, the element array binding belongs to the current vertex array. A vertex array that
    // never had one bound yields 0.
    auto it = scenes_fake_gl.vao_element_buffer.find(scenes_fake_gl.vertex_array);
    return it == scenes_fake_gl.vao_element_buffer.end() ? 0 : it->second;
}

static void f_GetIntegerv(GLenum pname, GLint *data) {
    rec("glGetIntegerv", {pname});
    switch (pname) {
    case GL_VERTEX_ARRAY_BINDING:
        *data = (GLint)scenes_fake_gl.vertex_array;
        break;
    case GL_ARRAY_BUFFER_BINDING:
        *data = (GLint)scenes_fake_gl.array_buffer;
        break;
    case GL_ELEMENT_ARRAY_BUFFER_BINDING:
        *data = (GLint)element_buffer();
        break;
    // Only the three bindings above are answered. Every other pname writes 0, so limit or state
    // queries see zero.
    default:
        *data = 0;
    }
}

static GLenum f_GetError(void) {
    // Not logged, so error checks never show up in counts or finds.
    return GL_NO_ERROR;
}

// ---- plain recorded state calls ----------------------------------------------------------------

static void f_Clear(GLbitfield m) {
    rec("glClear", {m});
}
static void f_ClearColor(GLfloat, GLfloat, GLfloat, GLfloat) {
    // The log holds integers only, so float arguments like these are dropped and just the name is
    // recorded.
    rec("glClearColor");
}
static void f_Viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    rec("glViewport", {x, y, w, h});
}
static void f_Enable(GLenum c) {
    rec("glEnable", {c});
}
static void f_Disable(GLenum c) {
    rec("glDisable", {c});
}
static void f_BlendFunc(GLenum s, GLenum d) {
    rec("glBlendFunc", {s, d});
}
static void f_DepthFunc(GLenum f) {
    rec("glDepthFunc", {f});
}
static void f_DepthMask(GLboolean f) {
    rec("glDepthMask", {f});
}
static void f_Flush(void) {
    rec("glFlush");
}
static void f_Finish(void) {
    rec("glFinish");
}
static void f_PixelStorei(GLenum p, GLint v) {
    rec("glPixelStorei", {p, v});
}
static void f_ReadPixels(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *) {
    rec("glReadPixels");
}
static void f_ActiveTexture(GLenum u) {
    rec("glActiveTexture", {u});
}

static void f_GenTextures(GLsizei n, GLuint *t) {
    rec("glGenTextures", {n});
    // Every Gen and Create call draws from the one next_name counter, so texture, buffer, vertex
    // array, framebuffer, shader and program names never collide.
    for (GLsizei i = 0; i < n; i++)
        t[i] = scenes_fake_gl.next_name++;
}
static void f_DeleteTextures(GLsizei n, const GLuint *) {
    // Deletion logs only the count. Names are never reused, because next_name only grows.
    rec("glDeleteTextures", {n});
}
static void f_BindTexture(GLenum target, GLuint t) {
    rec("glBindTexture", {target, t});
    // One binding is kept across all targets and texture units. An upload is therefore credited to
    // whichever texture was bound last.
    scenes_fake_gl.bound_texture = t;
}

static void f_TexImage2D(GLenum, GLint level, GLint, GLsizei w, GLsizei h, GLint, GLenum format,
                         GLenum type, const void *pixels) {
    rec("glTexImage2D", {level, w, h, format});
    scenes_fake_gl_texture_upload up{scenes_fake_gl.bound_texture, w, h, format, {}};
    // Bytes are copied only for non-null unsigned-byte RGB or RGBA data; anything else records an
    // upload with empty bytes. Rows are taken as tightly packed, with no glPixelStorei alignment.
    // For example, a 4x2 RGBA image copies 4*2*4 = 32 bytes.
    if (pixels && type == GL_UNSIGNED_BYTE && (format == GL_RGB || format == GL_RGBA)) {
        size_t bytes = (size_t)w * (size_t)h * (format == GL_RGB ? 3 : 4);
        up.bytes.assign((const unsigned char *)pixels, (const unsigned char *)pixels + bytes);
    }
    scenes_fake_gl.texture_uploads.push_back(up);
}
static void f_TexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                            const void *) {
    rec("glTexSubImage2D");
}
static void f_TexParameterf(GLenum, GLenum p, GLfloat) {
    rec("glTexParameterf", {p});
}
static void f_TexParameterfv(GLenum, GLenum p, const GLfloat *) {
    rec("glTexParameterfv", {p});
}
static void f_TexParameteri(GLenum, GLenum p, GLint v) {
    rec("glTexParameteri", {p, v});
}
static void f_GetTexLevelParameteriv(GLenum, GLint, GLenum, GLint *v) {
    // Every level query reads 0, whatever was uploaded.
    rec("glGetTexLevelParameteriv");
    *v = 0;
}

// ---- buffers and vertex arrays -----------------------------------------------------------------

static void f_GenBuffers(GLsizei n, GLuint *b) {
    rec("glGenBuffers", {n});
    for (GLsizei i = 0; i < n; i++)
        b[i] = scenes_fake_gl.next_name++;
}
static void f_DeleteBuffers(GLsizei n, const GLuint *) {
    rec("glDeleteBuffers", {n});
}
static void f_GenVertexArrays(GLsizei n, GLuint *v) {
    rec("glGenVertexArrays", {n});
    for (GLsizei i = 0; i < n; i++)
        v[i] = scenes_fake_gl.next_name++;
}
static void f_DeleteVertexArrays(GLsizei n, const GLuint *) {
    rec("glDeleteVertexArrays", {n});
}
static void f_BindVertexArray(GLuint v) {
    rec("glBindVertexArray", {v});
    // Only the element binding follows the vertex array. array_buffer stays one context-wide value
    // across vertex array switches.
    scenes_fake_gl.vertex_array = v;
}
static void f_BindBuffer(GLenum target, GLuint b) {
    rec("glBindBuffer", {target, b});
    // Targets other than these two are logged but change no binding.
    if (target == GL_ARRAY_BUFFER)
        scenes_fake_gl.array_buffer = b;
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        scenes_fake_gl.vao_element_buffer[scenes_fake_gl.vertex_array] = b;
}
static GLuint target_buffer(GLenum target) {
    // Any target other than GL_ARRAY_BUFFER goes to the current vertex array's element buffer.
    // With nothing bound, data lands in the map entry for buffer 0.
    return target == GL_ARRAY_BUFFER ? scenes_fake_gl.array_buffer : element_buffer();
}
static void f_BufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage) {
    rec("glBufferData", {target, (long long)size, usage});
    auto &b = scenes_fake_gl.buffers[target_buffer(target)];
    b.assign((size_t)size, 0xCD); // orphaned storage holds garbage, never old contents
    // With null data the fill stays, so a draw reading storage that was never set sees 0xCD bytes
    // rather than zeros.
    if (data) memcpy(b.data(), data, (size_t)size);
}
static void f_BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void *data) {
    rec("glBufferSubData", {target, (long long)offset, (long long)size});
    auto &b = scenes_fake_gl.buffers[target_buffer(target)];
    // An update past the end grows the buffer, and resize zero-fills any gap. For example, an
    // 8-byte buffer given 4 bytes at offset 6 becomes 10 bytes long.
    if ((size_t)(offset + size) > b.size()) b.resize((size_t)(offset + size));
    memcpy(b.data() + offset, data, (size_t)size);
}
static void f_VertexAttribPointer(GLuint index, GLint size, GLenum, GLboolean, GLsizei stride,
                                  const void *ptr) {
    rec("glVertexAttribPointer", {index, size, stride, (long long)(uintptr_t)ptr});
    // Only attribute 0 ties a vertex buffer to the vertex array, namely the array buffer bound
    // right now. Draws ignore the stride and pointer offset given here and read whole packed
    // vertices.
    if (index == 0)
        scenes_fake_gl.vao_vertex_buffer[scenes_fake_gl.vertex_array] = scenes_fake_gl.array_buffer;
}
static void f_EnableVertexAttribArray(GLuint i) {
    rec("glEnableVertexAttribArray", {i});
}
static void f_DisableVertexAttribArray(GLuint i) {
    rec("glDisableVertexAttribArray", {i});
}

// ---- draws -------------------------------------------------------------------------------------

static std::array<float, ZVGL_VERTEX_FLOATS> vertex_at(int index) {
    std::array<float, ZVGL_VERTEX_FLOATS> v;
    // The -1e30 fill marks a vertex that could not be read, so tests can spot out-of-range reads
    // in the copied vertices.
    v.fill(-1e30f);
    const auto &b =
        scenes_fake_gl.buffers[scenes_fake_gl.vao_vertex_buffer[scenes_fake_gl.vertex_array]];
    size_t off = (size_t)index * sizeof v;
    // Vertex i starts at byte i times the vertex size. For example, with 8 floats per vertex,
    // index 3 starts at byte 96 and needs the buffer to hold 128 bytes.
    if (index >= 0 && off + sizeof v <= b.size()) memcpy(v.data(), b.data() + off, sizeof v);
    return v;
}

static void f_DrawArrays(GLenum mode, GLint first, GLsizei count) {
    rec("glDrawArrays", {mode, first, count});
    // range_ok stays true because arrays have no index range. Vertices are copied only while
    // keep_vertices is set, but the draw is always recorded.
    scenes_fake_gl_draw d{mode, false, scenes_fake_gl.current_program, first, count, true, {}};
    for (GLsizei i = 0; i < count && scenes_fake_gl.keep_vertices; i++)
        d.vertices.push_back(vertex_at(first + i));
    scenes_fake_gl.draws.push_back(d);
}

static void draw_elements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                          const void *offset) {
    scenes_fake_gl_draw d{mode, true, scenes_fake_gl.current_program, 0, count, true, {}};
    const auto &b = scenes_fake_gl.buffers[element_buffer()];
    // The offset argument is a byte offset into the current element buffer, passed as a pointer.
    size_t off = (size_t)(uintptr_t)offset;
    for (GLsizei i = 0; i < count; i++) {
        uint16_t ix = 0xFFFF;
        // Only 16-bit indices are read. Any other type, or an index past the buffer end, reads as
        // 0xFFFF.
        if (type == GL_UNSIGNED_SHORT && off + 2 * (size_t)(i + 1) <= b.size())
            memcpy(&ix, b.data() + off + 2 * (size_t)i, 2);
        // This check runs even when keep_vertices is off, so range_ok is always filled in.
        if (ix < start || ix > end) d.range_ok = false;
        if (scenes_fake_gl.keep_vertices) d.vertices.push_back(vertex_at(ix));
    }
    scenes_fake_gl.draws.push_back(d);
}

static void f_DrawElements(GLenum mode, GLsizei count, GLenum type, const void *offset) {
    rec("glDrawElements", {mode, count, type, (long long)(uintptr_t)offset});
    // The full 0..0xFFFF range means range_ok holds for every index, including the 0xFFFF read for
    // a missing index.
    draw_elements(mode, 0, 0xFFFF, count, type, offset);
}

static void f_DrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                const void *offset) {
    rec("glDrawRangeElements", {mode, start, end, count, type, (long long)(uintptr_t)offset});
    draw_elements(mode, start, end, count, type, offset);
}

// ---- framebuffers ------------------------------------------------------------------------------

static void f_BindFramebuffer(GLenum, GLuint f) {
    rec("glBindFramebuffer", {f});
}
static GLenum f_CheckFramebufferStatus(GLenum) {
    rec("glCheckFramebufferStatus");
    // Every framebuffer reports complete. Binding keeps no framebuffer state, so attachments are
    // visible only in the log.
    return GL_FRAMEBUFFER_COMPLETE;
}
static void f_DeleteFramebuffers(GLsizei n, const GLuint *) {
    rec("glDeleteFramebuffers", {n});
}
static void f_GenFramebuffers(GLsizei n, GLuint *f) {
    rec("glGenFramebuffers", {n});
    for (GLsizei i = 0; i < n; i++)
        f[i] = scenes_fake_gl.next_name++;
}
static void f_FramebufferTexture2D(GLenum, GLenum, GLenum, GLuint t, GLint) {
    rec("glFramebufferTexture2D", {t});
}
static void f_GenerateMipmap(GLenum) {
    rec("glGenerateMipmap");
}

// ---- shaders and programs ----------------------------------------------------------------------

static GLuint f_CreateShader(GLenum type) {
    // The name is taken before logging, so it appears as the second logged argument after the
    // type.
    GLuint s = scenes_fake_gl.next_name++;
    rec("glCreateShader", {type, s});
    scenes_fake_gl.shader_type[s] = type;
    scenes_fake_gl.live_shaders.insert(s);
    return s;
}
static void f_ShaderSource(GLuint s, GLsizei n, const GLchar *const *text, const GLint *len) {
    rec("glShaderSource", {s});
    std::string all;
    for (GLsizei i = 0; i < n; i++)
        all += len && len[i] >= 0 ? std::string(text[i], (size_t)len[i]) : std::string(text[i]);
    scenes_fake_gl.shader_source[s] = all;
    // shader_source keeps only the latest text per shader, while shader_texts keeps every call in
    // order.
    scenes_fake_gl.shader_texts.push_back(all);
}
static void f_CompileShader(GLuint s) {
    rec("glCompileShader", {s});
    scenes_fake_gl.compiles++;
    // compiles counts compile calls across all shaders since the last reset. So fail_compile_at =
    // 2 fails the second compile, whichever shader it is, and 0 never matches because the count
    // starts at 1.
    scenes_fake_gl.shader_compiled[s] = scenes_fake_gl.compiles != scenes_fake_gl.fail_compile_at;
}
static void f_GetShaderiv(GLuint s, GLenum p, GLint *v) {
    if (p == GL_COMPILE_STATUS)
        *v = scenes_fake_gl.shader_compiled[s];
    else if (p == GL_INFO_LOG_LENGTH)
        *v = scenes_fake_gl.compile_log.empty() ? 0 : (GLint)scenes_fake_gl.compile_log.size() + 1;
    else
        *v = 0;
}
static void f_GetShaderInfoLog(GLuint, GLsizei size, GLsizei *len, GLchar *log) {
    // snprintf truncates the log to size - 1 chars and terminates it. len then gets the length
    // actually written.
    snprintf(log, (size_t)size, "%s", scenes_fake_gl.compile_log.c_str());
    if (len) *len = (GLsizei)strlen(log);
}
static void f_DeleteShader(GLuint s) {
    rec("glDeleteShader", {s});
    // The source and any attachments stay, so a program's uniform lookups still see a deleted
    // shader's declarations.
    scenes_fake_gl.live_shaders.erase(s);
}
static GLuint f_CreateProgram(void) {
    GLuint p = scenes_fake_gl.next_name++;
    rec("glCreateProgram", {p});
    scenes_fake_gl.live_programs.insert(p);
    return p;
}
static void f_AttachShader(GLuint p, GLuint s) {
    rec("glAttachShader", {p, s});
    // DetachShader only logs, so a shader stays listed once attached, and attaching twice lists it
    // twice.
    scenes_fake_gl.program_shaders[p].push_back(s);
}
static void f_DetachShader(GLuint p, GLuint s) {
    rec("glDetachShader", {p, s});
}
static void f_DeleteProgram(GLuint p) {
    rec("glDeleteProgram", {p});
    scenes_fake_gl.live_programs.erase(p);
}
static void f_BindAttribLocation(GLuint p, GLuint index, const GLchar *name) {
    rec("glBindAttribLocation", {p, index});
    // The attribute name is folded into the call name, because the log holds only integers. For
    // example, binding pos logs glBindAttribLocation:pos.
    scenes_fake_gl.calls.back().name += std::string(":") + name;
}
static void f_LinkProgram(GLuint p) {
    rec("glLinkProgram", {p});
    scenes_fake_gl.links++;
    // Counted across all programs since the last reset, the same way compiles are.
    scenes_fake_gl.program_linked[p] = scenes_fake_gl.links != scenes_fake_gl.fail_link_at;
}
static void f_GetProgramiv(GLuint p, GLenum pname, GLint *v) {
    // An unlinked or unknown program reads 0, via the default that operator[] inserts.
    if (pname == GL_LINK_STATUS)
        *v = scenes_fake_gl.program_linked[p];
    else
        *v = 0;
}
static void f_GetProgramInfoLog(GLuint, GLsizei size, GLsizei *len, GLchar *log) {
    // The program info log is always empty, with length 0.
    if (size > 0) log[0] = 0;
    if (len) *len = 0;
}
static void f_UseProgram(GLuint p) {
    rec("glUseProgram", {p});
    scenes_fake_gl.current_program = p;
}

// A uniform exists when one of the program's shaders declares it, as a linker would report.
static GLint f_GetUniformLocation(GLuint p, const GLchar *name) {
    rec("glGetUniformLocation", {p});
    // Counts every lookup, including repeats answered from the cache below.
    scenes_fake_gl.uniform_lookups[{p, name}]++;
    auto &locs = scenes_fake_gl.program_locations[p];
    auto it = locs.find(name);
    // Answers are cached per program, so a shader source changed after the first lookup does not
    // change the location.
    if (it != locs.end()) return it->second;
    bool declared = false;
    // The pattern wants uniform, one type word, then the name followed by ; or [. A precision word
    // between uniform and the type, a second name after a comma, or an initializer all go unfound.
    std::regex decl(std::string("uniform\\s+\\w+\\s+") + name + "\\s*[;\\[]");
    for (GLuint s : scenes_fake_gl.program_shaders[p])
        declared = declared || std::regex_search(scenes_fake_gl.shader_source[s], decl);
    // Locations are handed out from 10 upward in lookup order, and names that came back -1 still
    // take a slot. For example, looking up a (declared), b (not) and c (declared) gives 10, -1 and
    // 12.
    GLint loc = declared ? (GLint)locs.size() + 10 : -1;
    locs[name] = loc;
    return loc;
}

static std::string uniform_name(GLint loc) {
    // Searches only the current program, so a set is named correctly only while the program its
    // location came from is in use. Location -1 maps to the first failed name in sorted order, and
    // a location never handed out gives ?.
    for (const auto &[name, l] : scenes_fake_gl.program_locations[scenes_fake_gl.current_program])
        if (l == loc) return name;
    return "?";
}

static void set_uniform(GLint loc, const char *kind, int count, const float *v, int n) {
    rec("glUniform", {loc});
    // The call is logged as glUniform plus the kind, for example glUniform4fv, with only the
    // location as its argument.
    scenes_fake_gl.calls.back().name += kind;
    // count is the number of array elements, and n floats are copied, count times components. For
    // example, Uniform3fv with count 2 keeps 6 floats.
    scenes_fake_gl.uniform_sets.push_back({scenes_fake_gl.current_program, uniform_name(loc), kind,
                                           count, std::vector<float>(v, v + n)});
}
static void f_Uniform1i(GLint l, GLint v) {
    // The integer is stored as a float, which is exact only up to 2^24 in magnitude.
    float f = (float)v;
    set_uniform(l, "1i", 1, &f, 1);
}
static void f_Uniform1f(GLint l, GLfloat v) {
    set_uniform(l, "1f", 1, &v, 1);
}
static void f_Uniform2fv(GLint l, GLsizei n, const GLfloat *v) {
    set_uniform(l, "2fv", n, v, 2 * n);
}
static void f_Uniform3fv(GLint l, GLsizei n, const GLfloat *v) {
    set_uniform(l, "3fv", n, v, 3 * n);
}
static void f_Uniform4fv(GLint l, GLsizei n, const GLfloat *v) {
    set_uniform(l, "4fv", n, v, 4 * n);
}
static void f_UniformMatrix3fv(GLint l, GLsizei n, GLboolean, const GLfloat *v) {
    set_uniform(l, "m3", n, v, 9 * n);
}
static void f_UniformMatrix4fv(GLint l, GLsizei n, GLboolean, const GLfloat *v) {
    set_uniform(l, "m4", n, v, 16 * n);
}

// ---- loader ------------------------------------------------------------------------------------

void *scenes_fake_gl_loader(void *, const char *name) {
    // missing_functions is checked before the table, so any name can be made to return null, even
    // one the table implements.
    if (scenes_fake_gl.missing_functions.count(name)) return nullptr;
    static const struct {
        const char *name;
        void *fn;
    } table[] = {
#define FAKE(n) {"gl" #n, (void *)f_##n}
        FAKE(GetString),
        FAKE(GetIntegerv),
        FAKE(GetError),
        FAKE(Clear),
        FAKE(ClearColor),
        FAKE(Viewport),
        FAKE(Enable),
        FAKE(Disable),
        FAKE(BlendFunc),
        FAKE(DepthFunc),
        FAKE(DepthMask),
        FAKE(Flush),
        FAKE(Finish),
        FAKE(PixelStorei),
        FAKE(ReadPixels),
        FAKE(GenTextures),
        FAKE(DeleteTextures),
        FAKE(BindTexture),
        FAKE(TexImage2D),
        FAKE(TexSubImage2D),
        FAKE(TexParameterf),
        FAKE(TexParameterfv),
        FAKE(TexParameteri),
        FAKE(GetTexLevelParameteriv),
        FAKE(DrawArrays),
        FAKE(DrawElements),
        FAKE(DrawRangeElements),
        FAKE(ActiveTexture),
        FAKE(AttachShader),
        FAKE(BindFramebuffer),
        FAKE(CheckFramebufferStatus),
        FAKE(CompileShader),
        FAKE(CreateProgram),
        FAKE(CreateShader),
        FAKE(DeleteFramebuffers),
        FAKE(DeleteProgram),
        FAKE(DeleteShader),
        FAKE(DetachShader),
        FAKE(FramebufferTexture2D),
        FAKE(GenerateMipmap),
        FAKE(GenFramebuffers),
        FAKE(GetShaderInfoLog),
        FAKE(GetShaderiv),
        FAKE(GetProgramiv),
        FAKE(GetProgramInfoLog),
        FAKE(GetUniformLocation),
        FAKE(LinkProgram),
        FAKE(ShaderSource),
        FAKE(Uniform1i),
        FAKE(Uniform1f),
        FAKE(Uniform2fv),
        FAKE(Uniform3fv),
        FAKE(Uniform4fv),
        FAKE(UniformMatrix3fv),
        FAKE(UniformMatrix4fv),
        FAKE(UseProgram),
        FAKE(BindAttribLocation),
        FAKE(BindBuffer),
        FAKE(BindVertexArray),
        FAKE(BufferData),
        FAKE(BufferSubData),
        FAKE(DeleteBuffers),
        FAKE(DeleteVertexArrays),
        FAKE(DisableVertexAttribArray),
        FAKE(EnableVertexAttribArray),
        FAKE(GenBuffers),
        FAKE(GenVertexArrays),
        FAKE(VertexAttribPointer),
#undef FAKE
    };
    // The macro pairs each gl-prefixed name with its f_ function. A linear strcmp scan finds the
    // entry, and names not listed return null.
    for (const auto &e : table)
        if (strcmp(e.name, name) == 0) return e.fn;
    return nullptr;
}
