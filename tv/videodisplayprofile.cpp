#include "videodisplayprofile.h"

#include <QMutex>
#include <QMutexLocker>

#include "core/zorvcorecontext.h"

#include "avformatdecoder.h"

QStringList                VideoDisplayProfile::safe_decoders;
QMap<QString, QStringList> VideoDisplayProfile::safe_equiv_dec;
bool                       VideoDisplayProfile::s_initialised = false;

namespace
{
QMutex s_staticsLock;
}

VideoDisplayProfile::VideoDisplayProfile()
{
    init_statics();
    if (gCoreContext)
        m_hostname = gCoreContext->GetHostName();
}

void VideoDisplayProfile::SetInput(const QSize &size)
{
    m_lastSize = size;
}

uint VideoDisplayProfile::GetMaxCPUs(void) const
{
    return 1;
}

bool VideoDisplayProfile::IsSkipLoopEnabled(void) const
{
    return true;
}

void VideoDisplayProfile::init_statics(void)
{
    QMutexLocker locker(&s_staticsLock);
    if (s_initialised)
        return;
    s_initialised = true;

    render_opts opts;
    opts.decoders = &safe_decoders;
    opts.equiv_decoders = &safe_equiv_dec;
    AvFormatDecoder::RegisterDecoderNames(opts);
}

QStringList VideoDisplayProfile::GetDecoders(void)
{
    init_statics();
    QMutexLocker locker(&s_staticsLock);
    return safe_decoders;
}

QStringList VideoDisplayProfile::GetEquivalentDecoders(const QString &decoder)
{
    init_statics();
    QMutexLocker locker(&s_staticsLock);
    return safe_equiv_dec.value(decoder);
}
