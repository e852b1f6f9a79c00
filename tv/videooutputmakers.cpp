#include "videooutputmakers.h"

#include <QMutex>
#include <QMutexLocker>

#include "videooutputd3d.h"
#include "videooutputnull.h"
#include "videooutputopengl.h"

namespace
{
QMutex s_lock;
bool s_initialised = false;
QMap<QString, VideoOutputMakers::Maker> s_makers;
VideoOutputMakers::AllowedFunc s_allowed;

void InitLocked(void)
{
    if (s_initialised)
        return;
    s_initialised = true;
    s_makers.insert("null", [](const QString &) -> VideoOutput *
                    { return new VideoOutputNull(); });
}
} // namespace

void VideoOutputMakers::Register(const QString &name, const Maker &maker)
{
    QMutexLocker locker(&s_lock);
    InitLocked();
    s_makers.insert(name, maker);
}

VideoOutput *VideoOutputMakers::Make(const QString &name)
{
    Maker maker;
    {
        QMutexLocker locker(&s_lock);
        InitLocked();
        auto it = s_makers.constFind(name);
        if (it == s_makers.constEnd() && name.contains("opengl") &&
            name != "openglvaapi")
        {
            it = s_makers.constFind("opengl");
        }
        if (it == s_makers.constEnd())
            return nullptr;
        maker = *it;
    }
    // Made outside the lock: a renderer's constructor may register others.
    return maker ? maker(name) : nullptr;
}

QStringList VideoOutputMakers::AllowedRenderers(ZorvCodecID codec,
                                                const QSize &size)
{
    AllowedFunc allowed;
    {
        QMutexLocker locker(&s_lock);
        allowed = s_allowed;
    }
    if (allowed)
        return allowed(codec, size);
    return VideoOutputD3D::GetAllowedRenderers(codec, size) +
           VideoOutputOpenGL::GetAllowedRenderers(codec, size);
}

VideoOutputMakers::Scope::Scope(const QMap<QString, Maker> &makers,
                                const AllowedFunc &allowed)
{
    QMutexLocker locker(&s_lock);
    InitLocked();
    m_savedMakers = s_makers;
    m_savedAllowed = s_allowed;
    s_makers = makers;
    s_allowed = allowed;
}

VideoOutputMakers::Scope::~Scope()
{
    QMutexLocker locker(&s_lock);
    s_makers = m_savedMakers;
    s_allowed = m_savedAllowed;
}
