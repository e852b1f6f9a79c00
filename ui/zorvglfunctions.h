#ifndef ZORVGLFUNCTIONS_H
#define ZORVGLFUNCTIONS_H

// GL types and the registry's constants, core and extension ones.
#include <QtGui/qopengl.h>

#include "zorvuiexp.h"

class QGLContext;

// Every GL entry point the renders and the video path call, in one table.
// A render takes its table from the GL library and its context, or from a
// test's recording stand-in, so that everything it does to GL can be
// checked without a display. The core entry points are set when the table
// is made; the extension procedures stay null until a render resolves them
// through GetProcAddress.
struct ZUI_PUBLIC ZorvGLFunctions
{
    // The context's own procedure lookup, by full name ("glMapBufferARB").
    QFunctionPointer (*GetProcAddress)(const QGLContext *context,
                                       const char *name) {nullptr};

    // Core entry points.
    GLenum (*GetError)(void) {nullptr};
    const GLubyte *(*GetString)(GLenum name) {nullptr};
    void (*GetIntegerv)(GLenum pname, GLint *params) {nullptr};
    void (*Viewport)(GLint x, GLint y, GLsizei width, GLsizei height) {nullptr};
    void (*Enable)(GLenum cap) {nullptr};
    void (*Disable)(GLenum cap) {nullptr};
    void (*BlendFunc)(GLenum sfactor, GLenum dfactor) {nullptr};
    void (*PixelStorei)(GLenum pname, GLint param) {nullptr};
    void (*DepthMask)(GLboolean flag) {nullptr};
    void (*ClearColor)(GLfloat red, GLfloat green, GLfloat blue,
                       GLfloat alpha) {nullptr};
    void (*Clear)(GLbitfield mask) {nullptr};
    void (*Flush)(void) {nullptr};
    void (*GenTextures)(GLsizei n, GLuint *textures) {nullptr};
    void (*BindTexture)(GLenum target, GLuint texture) {nullptr};
    void (*DeleteTextures)(GLsizei n, const GLuint *textures) {nullptr};
    void (*TexImage2D)(GLenum target, GLint level, GLint internalformat,
                       GLsizei width, GLsizei height, GLint border,
                       GLenum format, GLenum type,
                       const void *pixels) {nullptr};
    void (*TexSubImage2D)(GLenum target, GLint level, GLint xoffset,
                          GLint yoffset, GLsizei width, GLsizei height,
                          GLenum format, GLenum type,
                          const void *pixels) {nullptr};
    void (*TexParameteri)(GLenum target, GLenum pname, GLint param) {nullptr};
    void (*Hint)(GLenum target, GLenum mode) {nullptr};

    // Procedures a render resolves through GetProcAddress, under their
    // base names with the usual suffixes; null when the driver lacks them.
    void (*TexImage1D)(GLenum target, GLint level, GLint internalformat,
                       GLsizei width, GLint border, GLenum format,
                       GLenum type, const void *pixels) {nullptr};
    void (*ActiveTexture)(GLenum texture) {nullptr};
    void *(*MapBuffer)(GLenum target, GLenum access) {nullptr};
    void (*BindBuffer)(GLenum target, GLuint buffer) {nullptr};
    void (*GenBuffers)(GLsizei n, GLuint *buffers) {nullptr};
    void (*BufferData)(GLenum target, GLsizeiptr size, const void *data,
                       GLenum usage) {nullptr};
    GLboolean (*UnmapBuffer)(GLenum target) {nullptr};
    void (*DeleteBuffers)(GLsizei n, const GLuint *buffers) {nullptr};
    void (*GenFramebuffers)(GLsizei n, GLuint *framebuffers) {nullptr};
    void (*BindFramebuffer)(GLenum target, GLuint framebuffer) {nullptr};
    void (*FramebufferTexture2D)(GLenum target, GLenum attachment,
                                 GLenum textarget, GLuint texture,
                                 GLint level) {nullptr};
    GLenum (*CheckFramebufferStatus)(GLenum target) {nullptr};
    void (*DeleteFramebuffers)(GLsizei n, const GLuint *framebuffers) {nullptr};
    void (*GenFencesNV)(GLsizei n, GLuint *fences) {nullptr};
    void (*DeleteFencesNV)(GLsizei n, const GLuint *fences) {nullptr};
    void (*SetFenceNV)(GLuint fence, GLenum condition) {nullptr};
    void (*FinishFenceNV)(GLuint fence) {nullptr};
    void (*GenFencesAPPLE)(GLsizei n, GLuint *fences) {nullptr};
    void (*DeleteFencesAPPLE)(GLsizei n, const GLuint *fences) {nullptr};
    void (*SetFenceAPPLE)(GLuint fence) {nullptr};
    void (*FinishFenceAPPLE)(GLuint fence) {nullptr};

    // The real thing: core entry points from the GL library, procedures
    // looked up through the render's own context, none resolved yet.
    static ZorvGLFunctions FromLibrary(void);
};

#endif // ZORVGLFUNCTIONS_H
