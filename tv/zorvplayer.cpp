#include "zorvplayer.h"

#include <QMutex>

#include <cstring>

#include "logging/zorvlogging.h"
#include "playercontext.h"

#define LOC QString("Player: ")

namespace
{
QMutex                  s_sourceLock;
ZorvPlayer::FrameSource s_source;
} // namespace

void ZorvPlayer::SetFrameSource(const FrameSource &source)
{
    QMutexLocker locker(&s_sourceLock);
    s_source = source;
}

ZorvPlayer::ZorvPlayer(PlayerFlags flags)
    : m_flags(flags)
{
}

ZorvPlayer::~ZorvPlayer() = default;

void ZorvPlayer::SetPlayerInfo(TV *tv, QWidget *widget, PlayerContext *ctx)
{
    m_tv = tv;
    m_parentWidget = widget;
    m_playerCtx = ctx;
}

char *ZorvPlayer::GetScreenGrabAtFrame(uint64_t frameNum, bool absolute,
                                       int &bufflen, int &vw, int &vh,
                                       float &ar)
{
    bufflen = 0;
    vw = vh = 0;
    ar = 0.0F;

    FrameSource source;
    {
        QMutexLocker locker(&s_sourceLock);
        source = s_source;
    }
    if (!source.grab || !m_playerCtx)
    {
        LOG(VB_PLAYBACK, LOG_ERR, LOC + "No frame source to grab from");
        return nullptr;
    }

    float aspect = 0.0F;
    QImage image = source.grab(*m_playerCtx, frameNum, absolute, aspect);
    if (image.isNull())
        return nullptr;

    image = image.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    const int rowBytes = width * 4;
    auto *buf = new char[size_t(rowBytes) * size_t(height)];
    for (int y = 0; y < height; ++y)
        std::memcpy(buf + size_t(y) * size_t(rowBytes), image.constScanLine(y),
                    size_t(rowBytes));

    bufflen = rowBytes * height;
    vw = width;
    vh = height;
    ar = aspect;
    return buf;
}

char *ZorvPlayer::GetScreenGrab(int secondsin, int &bufflen, int &vw, int &vh,
                                float &ar)
{
    double rate = 0.0;
    {
        QMutexLocker locker(&s_sourceLock);
        rate = s_source.frameRate;
    }
    auto frame = uint64_t(qMax(0.0, double(secondsin) * rate));
    return GetScreenGrabAtFrame(frame, false, bufflen, vw, vh, ar);
}
