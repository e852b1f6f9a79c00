#include "zorvglfunctions.h"

#include <QGLContext>
#include <QString>

static QFunctionPointer ContextProcAddress(const QGLContext *context,
                                           const char *name)
{
    if (!context)
        return nullptr;
    return context->getProcAddress(QString::fromLatin1(name));
}

ZorvGLFunctions ZorvGLFunctions::FromLibrary(void)
{
    ZorvGLFunctions gl;
    gl.GetProcAddress = ContextProcAddress;
    gl.GetError       = glGetError;
    gl.GetString      = glGetString;
    gl.GetIntegerv    = glGetIntegerv;
    gl.Viewport       = glViewport;
    gl.Enable         = glEnable;
    gl.Disable        = glDisable;
    gl.BlendFunc      = glBlendFunc;
    gl.PixelStorei    = glPixelStorei;
    gl.DepthMask      = glDepthMask;
    gl.ClearColor     = glClearColor;
    gl.Clear          = glClear;
    gl.Flush          = glFlush;
    gl.GenTextures    = glGenTextures;
    gl.BindTexture    = glBindTexture;
    gl.DeleteTextures = glDeleteTextures;
    gl.TexImage2D     = glTexImage2D;
    gl.TexSubImage2D  = glTexSubImage2D;
    gl.TexParameteri  = glTexParameteri;
    gl.Hint           = glHint;
    gl.MatrixMode         = glMatrixMode;
    gl.LoadIdentity       = glLoadIdentity;
    gl.Ortho              = glOrtho;
    gl.PushMatrix         = glPushMatrix;
    gl.PopMatrix          = glPopMatrix;
    gl.Translatef         = glTranslatef;
    gl.Scalef             = glScalef;
    gl.Rotatef            = glRotatef;
    gl.Color4f            = glColor4f;
    gl.ShadeModel         = glShadeModel;
    gl.LineWidth          = glLineWidth;
    gl.EnableClientState  = glEnableClientState;
    gl.DisableClientState = glDisableClientState;
    gl.VertexPointer      = glVertexPointer;
    gl.TexCoordPointer    = glTexCoordPointer;
    gl.DrawArrays         = glDrawArrays;
    return gl;
}
