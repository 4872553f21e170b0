// Start-up, context information, default textures, logging and the forwarding wrappers of the
// GL layer.
#include "render/render_gl_internal.h"

#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The GL entry points that rgl_load_functions fills in; every wrapper below and the other
// render_gl files reach GL only through this table.
zvgl_functions zvgl_fn;
// All of the layer's state, zeroed when zvglInit starts and again at the end of zvglShutdown.
rgl_state rgl;

// Null unless zvglSetLogObserver set it; when set, it receives each formatted line after the
// platform log has it.
static zvgl_log_observer rgl_observer;

// Replaces any earlier observer; passing null stops the forwarding.
void zvglSetLogObserver(zvgl_log_observer fn) {
    rgl_observer = fn;
}

void render_rgl_log(const char *fmt, ...) {
    // vsnprintf truncates anything past 2047 characters, so a longer message reaches the platform
    // log and the observer cut short but still terminated.
    char line[2048];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    // The finished line goes through "%s", so a percent sign that came in through the arguments is
    // printed, not read as a format a second time.
    platform_log("%s", line);
    if (rgl_observer) rgl_observer(line);
}

// The text goes to the log, where an observer may also see it, and to stderr; the flush puts it
// out before exit(1) ends the process.
void rgl_fatal(const char *text) {
    render_rgl_log("%s", text);
    fputs(text, stderr);
    fflush(stderr);
    exit(1);
}

static void rgl_copy_string(char *dst, size_t size, const GLubyte *s) {
    // A null string from glGetString is stored as the word NULL; longer strings are cut to fit the
    // fixed field.
    snprintf(dst, size, "%s", s ? (const char *)s : "NULL");
}

// Looks up every entry point the ZVGL_FUNCTIONS list names through the caller's loader and user
// pointer, logging each one that is missing rather than stopping at the first; returns 1 only when
// all were found.
static int rgl_load_functions(zvgl_loader loader, void *user) {
    int missing = 0;
    // Clearing first means a name that is not found stays null, never a pointer left from an
    // earlier load.
    memset(&zvgl_fn, 0, sizeof zvgl_fn);
#define ZVGL_LOAD(type, name)                                                                      \
    zvgl_fn.name = (type)loader(user, #name);                                                      \
    if (!zvgl_fn.name) {                                                                           \
        render_rgl_log("GL entry point %s not found\n", #name);                                    \
        missing++;                                                                                 \
    }
    ZVGL_FUNCTIONS(ZVGL_LOAD)
#undef ZVGL_LOAD
    return missing == 0;
}

// Parses "OpenGL ES 3.2 Mesa ..." or "4.5 (Core Profile) ...".
static void rgl_parse_version(zvgl_context_info *info) {
    // Without the reset a partial match would leak through: "4 beta" stores major 4 and returns 1,
    // so it is recorded as version 0.0 instead.
    int major = 0, minor = 0;
    info->es = 0;
    if (sscanf(info->version, "OpenGL ES %d.%d", &major, &minor) == 2) {
        info->es = 1;
    } else if (sscanf(info->version, "%d.%d", &major, &minor) != 2) {
        major = minor = 0;
    }
    info->major = major;
    info->minor = minor;
}

// Makes a 1x1 RGB texture of the given colour with nearest filtering and repeat wrapping, and
// leaves no texture bound to the active unit afterwards.
static GLuint rgl_make_texture(const unsigned char rgb[3]) {
    GLuint name = 0;
    zvgl_fn.glGenTextures(1, &name);
    zvgl_fn.glBindTexture(GL_TEXTURE_2D, name);
    zvgl_fn.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    zvgl_fn.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    zvgl_fn.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Without mipmaps the default minifying filter leaves the texture incomplete (it samples
    // black).
    zvgl_fn.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    zvgl_fn.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    zvgl_fn.glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

// Returns 0 for a null loader or any missing entry point, with started still 0 because rgl is
// cleared first; a context must be current, since the strings and textures are taken from it right
// away.
int zvglInit(zvgl_loader loader, void *user) {
    memset(&rgl, 0, sizeof rgl);
    if (!loader || !rgl_load_functions(loader, user)) return 0;

    zvgl_context_info *info = &rgl.info;
    rgl_copy_string(info->vendor, sizeof info->vendor, zvgl_fn.glGetString(GL_VENDOR));
    rgl_copy_string(info->renderer, sizeof info->renderer, zvgl_fn.glGetString(GL_RENDERER));
    rgl_copy_string(info->version, sizeof info->version, zvgl_fn.glGetString(GL_VERSION));
    const GLubyte *ext = zvgl_fn.glGetString(GL_EXTENSIONS);
    // Only the pointer is kept, not a copy as with the three strings above; the error drain that
    // follows stops after 16 calls even if errors keep coming.
    info->extensions = ext ? (const char *)ext : "NULL";
    // Core profiles flag the extensions query as an error; do not leave it for the next caller.
    for (int i = 0; i < 16 && zvgl_fn.glGetError() != GL_NO_ERROR; i++) {
    }
    rgl_parse_version(info);

    // Rows of any width, such as a 3-byte RGB row, are then read and written with no padding to a
    // 4-byte boundary.
    zvgl_fn.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    zvgl_fn.glPixelStorei(GL_PACK_ALIGNMENT, 1);

    render_rgl_reset_stacks();
    render_rgl_reset_immediate();
    render_rgl_reset_uniform_caches();
    // With no program current, any draw through render_rgl_prepare_draw ends the process until a
    // program is chosen.
    rgl.current_program = ZVGL_PROGRAM_NONE;
    // Versions 3 and up, desktop or ES, get the immediate buffers now; otherwise zvglBegin makes
    // them on its first call.
    if (info->major > 2) render_rgl_create_immediate_buffers();

    static const unsigned char white[3] = {255, 255, 255};
    static const unsigned char flat[3] = {128, 128, 255};
    rgl.white_texture = rgl_make_texture(white);
    rgl.flat_normal_texture = rgl_make_texture(flat);
    rgl.started = 1;
    return 1;
}

void zvglShutdown(void) {
    // A second call returns here, because the final memset clears started.
    if (!rgl.started) return;
    // Work still queued is dropped: nothing more will be shown from this context.
    rgl.queue_words = 0;
    render_rgl_delete_programs();
    zvgl_fn.glUseProgram(0);
    GLuint textures[2] = {rgl.white_texture, rgl.flat_normal_texture};
    zvgl_fn.glDeleteTextures(2, textures);
    // vao is non-zero only after render_rgl_create_immediate_buffers, which makes vbo and ibo
    // together with it.
    if (rgl.vao) {
        zvgl_fn.glDeleteVertexArrays(1, &rgl.vao);
        GLuint buffers[2] = {rgl.vbo, rgl.ibo};
        zvgl_fn.glDeleteBuffers(2, buffers);
    }
    // Only rgl is cleared; zvgl_fn keeps its pointers until the next zvglInit clears and reloads
    // them.
    memset(&rgl, 0, sizeof rgl);
}

// Points into rgl: filled by zvglInit, zeroed again after zvglShutdown.
const zvgl_context_info *zvglContextInfo(void) {
    return &rgl.info;
}
int zvglStarted(void) {
    return rgl.started;
}
GLuint zvglWhiteTexture(void) {
    return rgl.white_texture;
}
GLuint zvglFlatNormalTexture(void) {
    return rgl.flat_normal_texture;
}

// ---- forwarding wrappers -----------------------------------------------------------------------

void zvglBindBuffer(GLenum target, GLuint buffer) {
    // Every wrapper replays the queue first, so queued state changes and draws reach GL before
    // this direct call and GL sees them in the caller's order.
    zvglFlushQueue();
    zvgl_fn.glBindBuffer(target, buffer);
}

void zvglBindFramebuffer(GLenum target, GLuint fb) {
    zvglFlushQueue();
    zvgl_fn.glBindFramebuffer(target, fb);
}

void zvglBindVertexArray(GLuint vao) {
    zvglFlushQueue();
    zvgl_fn.glBindVertexArray(vao);
}

void zvglBufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage) {
    zvglFlushQueue();
    zvgl_fn.glBufferData(target, size, data, usage);
}

void zvglBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void *data) {
    zvglFlushQueue();
    zvgl_fn.glBufferSubData(target, offset, size, data);
}

GLenum zvglCheckFramebufferStatus(GLenum target) {
    zvglFlushQueue();
    return zvgl_fn.glCheckFramebufferStatus(target);
}

void zvglClear(GLbitfield mask) {
    zvglFlushQueue();
    zvgl_fn.glClear(mask);
}

void zvglClearColor(float r, float g, float b, float a) {
    zvglFlushQueue();
    zvgl_fn.glClearColor(r, g, b, a);
}

void zvglDeleteBuffers(GLsizei n, const GLuint *buffers) {
    zvglFlushQueue();
    zvgl_fn.glDeleteBuffers(n, buffers);
}

void zvglDeleteFramebuffers(GLsizei n, const GLuint *fbs) {
    zvglFlushQueue();
    zvgl_fn.glDeleteFramebuffers(n, fbs);
}

void zvglDeleteTextures(GLsizei n, const GLuint *textures) {
    zvglFlushQueue();
    zvgl_fn.glDeleteTextures(n, textures);
}

void zvglDeleteVertexArrays(GLsizei n, const GLuint *vaos) {
    zvglFlushQueue();
    zvgl_fn.glDeleteVertexArrays(n, vaos);
}

void zvglEnableVertexAttribArray(GLuint index) {
    zvglFlushQueue();
    zvgl_fn.glEnableVertexAttribArray(index);
}

void zvglDisableVertexAttribArray(GLuint index) {
    zvglFlushQueue();
    zvgl_fn.glDisableVertexAttribArray(index);
}

void zvglFlush(void) {
    zvglFlushQueue();
    zvgl_fn.glFlush();
}

void zvglFinish(void) {
    zvglFlushQueue();
    zvgl_fn.glFinish();
}

void zvglFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                              GLint level) {
    zvglFlushQueue();
    zvgl_fn.glFramebufferTexture2D(target, attachment, textarget, texture, level);
}

void zvglGenBuffers(GLsizei n, GLuint *buffers) {
    zvglFlushQueue();
    zvgl_fn.glGenBuffers(n, buffers);
}

void zvglGenerateMipmap(GLenum target) {
    zvglFlushQueue();
    zvgl_fn.glGenerateMipmap(target);
}

void zvglGenFramebuffers(GLsizei n, GLuint *fbs) {
    zvglFlushQueue();
    zvgl_fn.glGenFramebuffers(n, fbs);
}

void zvglGenTextures(GLsizei n, GLuint *textures) {
    zvglFlushQueue();
    zvgl_fn.glGenTextures(n, textures);
}

void zvglGenVertexArrays(GLsizei n, GLuint *vaos) {
    zvglFlushQueue();
    zvgl_fn.glGenVertexArrays(n, vaos);
}

GLenum zvglGetError(void) {
    // The flush means errors raised by the queued calls are reported here too.
    zvglFlushQueue();
    return zvgl_fn.glGetError();
}

void zvglGetIntegerv(GLenum pname, GLint *data) {
    // Answers reflect the queued state changes, which the flush has already sent to GL.
    zvglFlushQueue();
    zvgl_fn.glGetIntegerv(pname, data);
}

void zvglGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint *params) {
    zvglFlushQueue();
    zvgl_fn.glGetTexLevelParameteriv(target, level, pname, params);
}

void zvglPixelStorei(GLenum pname, GLint param) {
    zvglFlushQueue();
    zvgl_fn.glPixelStorei(pname, param);
}

void zvglReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                    void *pixels) {
    zvglFlushQueue();
    // The pixels read include every draw that was still queued.
    zvgl_fn.glReadPixels(x, y, w, h, format, type, pixels);
}

void zvglTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h,
                    GLint border, GLenum format, GLenum type, const void *pixels) {
    zvglFlushQueue();
    zvgl_fn.glTexImage2D(target, level, internalformat, w, h, border, format, type, pixels);
}

void zvglTexParameterf(GLenum target, GLenum pname, float param) {
    zvglFlushQueue();
    zvgl_fn.glTexParameterf(target, pname, param);
}

void zvglTexParameterfv(GLenum target, GLenum pname, const float *params) {
    zvglFlushQueue();
    zvgl_fn.glTexParameterfv(target, pname, params);
}

void zvglTexParameteri(GLenum target, GLenum pname, GLint param) {
    zvglFlushQueue();
    zvgl_fn.glTexParameteri(target, pname, param);
}

void zvglTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h,
                       GLenum format, GLenum type, const void *pixels) {
    zvglFlushQueue();
    zvgl_fn.glTexSubImage2D(target, level, x, y, w, h, format, type, pixels);
}

void zvglVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                             GLsizei stride, const void *pointer) {
    zvglFlushQueue();
    zvgl_fn.glVertexAttribPointer(index, size, type, normalized, stride, pointer);
}

void zvglViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    zvglFlushQueue();
    zvgl_fn.glViewport(x, y, w, h);
}

void zvglDrawArrays(GLenum mode, GLint first, GLsizei count) {
    zvglFlushQueue();
    // Draws also upload any dirty matrix to the current program, and end the process if no program
    // is current.
    render_rgl_prepare_draw();
    zvgl_fn.glDrawArrays(mode, first, count);
}

void zvglDrawElements(GLenum mode, GLsizei count, GLenum type, const void *offset) {
    zvglFlushQueue();
    render_rgl_prepare_draw();
    zvgl_fn.glDrawElements(mode, count, type, offset);
}

void zvglDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                           const void *offset) {
    zvglFlushQueue();
    render_rgl_prepare_draw();
    zvgl_fn.glDrawRangeElements(mode, start, end, count, type, offset);
}
