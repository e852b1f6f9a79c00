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

    // Core fixed-function entry points: matrix stacks, current colour and
    // client-side vertex arrays.
    void (*MatrixMode)(GLenum mode) {nullptr};
    void (*LoadIdentity)(void) {nullptr};
    void (*Ortho)(GLdouble left, GLdouble right, GLdouble bottom,
                  GLdouble top, GLdouble zNear, GLdouble zFar) {nullptr};
    void (*PushMatrix)(void) {nullptr};
    void (*PopMatrix)(void) {nullptr};
    void (*Translatef)(GLfloat x, GLfloat y, GLfloat z) {nullptr};
    void (*Scalef)(GLfloat x, GLfloat y, GLfloat z) {nullptr};
    void (*Rotatef)(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {nullptr};
    void (*Color4f)(GLfloat red, GLfloat green, GLfloat blue,
                    GLfloat alpha) {nullptr};
    void (*ShadeModel)(GLenum mode) {nullptr};
    void (*LineWidth)(GLfloat width) {nullptr};
    void (*EnableClientState)(GLenum array) {nullptr};
    void (*DisableClientState)(GLenum array) {nullptr};
    void (*VertexPointer)(GLint size, GLenum type, GLsizei stride,
                          const void *pointer) {nullptr};
    void (*TexCoordPointer)(GLint size, GLenum type, GLsizei stride,
                            const void *pointer) {nullptr};
    void (*DrawArrays)(GLenum mode, GLint first, GLsizei count) {nullptr};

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

    // GLSL programs, resolved by the shader render.
    void (*GetShaderiv)(GLuint shader, GLenum pname, GLint *params) {nullptr};
    GLuint (*CreateShader)(GLenum type) {nullptr};
    void (*ShaderSource)(GLuint shader, GLsizei count,
                         const GLchar *const *string,
                         const GLint *length) {nullptr};
    void (*CompileShader)(GLuint shader) {nullptr};
    void (*AttachShader)(GLuint program, GLuint shader) {nullptr};
    void (*GetShaderInfoLog)(GLuint shader, GLsizei bufSize, GLsizei *length,
                             GLchar *infoLog) {nullptr};
    void (*DetachShader)(GLuint program, GLuint shader) {nullptr};
    void (*DeleteShader)(GLuint shader) {nullptr};
    GLuint (*CreateProgram)(void) {nullptr};
    void (*LinkProgram)(GLuint program) {nullptr};
    void (*UseProgram)(GLuint program) {nullptr};
    void (*DeleteProgram)(GLuint program) {nullptr};
    void (*GetProgramInfoLog)(GLuint program, GLsizei bufSize,
                              GLsizei *length, GLchar *infoLog) {nullptr};
    void (*GetProgramiv)(GLuint program, GLenum pname, GLint *params) {nullptr};
    GLint (*GetUniformLocation)(GLuint program, const GLchar *name) {nullptr};
    void (*Uniform4f)(GLint location, GLfloat v0, GLfloat v1, GLfloat v2,
                      GLfloat v3) {nullptr};
    void (*UniformMatrix4fv)(GLint location, GLsizei count,
                             GLboolean transpose,
                             const GLfloat *value) {nullptr};
    void (*VertexAttribPointer)(GLuint index, GLint size, GLenum type,
                                GLboolean normalized, GLsizei stride,
                                const void *pointer) {nullptr};
    void (*EnableVertexAttribArray)(GLuint index) {nullptr};
    void (*DisableVertexAttribArray)(GLuint index) {nullptr};
    void (*BindAttribLocation)(GLuint program, GLuint index,
                               const GLchar *name) {nullptr};
    void (*VertexAttrib4f)(GLuint index, GLfloat x, GLfloat y, GLfloat z,
                           GLfloat w) {nullptr};
    // Points a program's samplers at their texture units.
    void (*Uniform1i)(GLint location, GLint v0) {nullptr};

    // ARB fragment programs, resolved by the fixed-function render.
    void (*GenProgramsARB)(GLsizei n, GLuint *programs) {nullptr};
    void (*BindProgramARB)(GLenum target, GLuint program) {nullptr};
    void (*ProgramStringARB)(GLenum target, GLenum format, GLsizei len,
                             const void *string) {nullptr};
    void (*ProgramLocalParameter4fARB)(GLenum target, GLuint index, GLfloat x,
                                       GLfloat y, GLfloat z,
                                       GLfloat w) {nullptr};
    void (*DeleteProgramsARB)(GLsizei n, const GLuint *programs) {nullptr};
    void (*GetProgramivARB)(GLenum target, GLenum pname,
                            GLint *params) {nullptr};

    // The real thing: core entry points from the GL library, procedures
    // looked up through the render's own context, none resolved yet.
    static ZorvGLFunctions FromLibrary(void);
};

#endif // ZORVGLFUNCTIONS_H
