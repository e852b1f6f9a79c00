#include "zorvrender.h"

static QString RenderDebugName(RenderType type)
{
    return QString("ZorvRender:%1").arg(static_cast<int>(type));
}

ZorvRender::ZorvRender(RenderType type)
    : ReferenceCounter(RenderDebugName(type), true),
      m_type(type),
      m_debugName(RenderDebugName(type))
{
}
