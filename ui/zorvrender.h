#ifndef ZORVRENDER_H
#define ZORVRENDER_H

#include <QSize>
#include <QString>

#include "threads/referencecounter.h"
#include "zorvuiexp.h"

// The kinds of render device; the numbers are stored with visualiser
// choices and compared by the factories, so they stay as they are.
enum RenderType
{
    kRenderTypeUnknown   = 0,
    kRenderTypeDirect3D9 = 1,
    kRenderTypeOpenGL1   = 3,  // fixed-function
    kRenderTypeOpenGL2   = 4,  // shaders
};

// A graphics device bound to one window, shared by the painter that draws
// the UI or the OSD and the video renderer that draws frames. Neither owns
// it alone: holders take a reference and give it back with DecrRef, and
// the last one gone deletes the device, whose destructor then frees every
// graphics object still made on it.
class ZUI_PUBLIC ZorvRender : public ReferenceCounter
{
  public:
    explicit ZorvRender(RenderType type);

    // A hook for devices that must let go of the window before the last
    // reference goes; no device of ours needs it.
    virtual void Release(void) {}

    RenderType Type(void) const { return m_type; }
    QSize Size(void) const { return m_size; }
    bool IsErrored(void) const { return m_errored; }
    // "ZorvRender:" and the type's number.
    QString GetDebugName(void) const { return m_debugName; }

  protected:
    // Holders give their reference back instead.
    ~ZorvRender() override = default;

    RenderType m_type {kRenderTypeUnknown};
    QSize      m_size {-1, -1};
    bool       m_errored {false};

  private:
    QString    m_debugName;
};

#endif // ZORVRENDER_H
