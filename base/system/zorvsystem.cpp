#include "system/zorvsystem.h"

#include <QBuffer>
#include <QRegularExpression>

#include "logging/zorvlogging.h"
#include "system/zorvsystemlegacy.h"
#include "system/zorvsystemlegacy_p.h"

ZorvSystem::~ZorvSystem() = default;

ZorvSystem *ZorvSystem::Create(const QString &args, uint flags,
                               const QString &startPath,
                               Priority cpuPriority, Priority diskPriority)
{
    // Blanks around the line would otherwise become empty program names.
    return Create(args.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts),
                  flags, startPath, cpuPriority, diskPriority);
}

ZorvSystem *ZorvSystem::Create(const QStringList &args, uint flags,
                               const QString &startPath,
                               Priority /*cpuPriority*/,
                               Priority /*diskPriority*/)
{
    if (args.empty())
        return nullptr;

    // The list goes to the runner as a list, so an argument with a blank
    // stays one argument.
    auto *legacy = new ZorvSystemLegacy(args.first(), args.mid(1), flags);
    if (!startPath.isEmpty())
        legacy->SetDirectory(startPath);

    if ((flags & kSysFlagBackground) && (flags & kSysFlagAutoCleanup))
    {
        // Once started, the runner belongs to its back end, which frees it
        // when the child ends; only a failed start leaves it with us.
        ZorvSystemLegacyRunOnce(legacy, 0);
        return nullptr;
    }

    return new ZorvSystemLegacyWrapper(legacy, flags);
}

ZorvSystemLegacyWrapper::ZorvSystemLegacyWrapper(ZorvSystemLegacy *legacy,
                                                 uint flags)
    : m_legacy(legacy), m_flags(flags)
{
    m_legacy->Run(0);
}

ZorvSystemLegacyWrapper::~ZorvSystemLegacyWrapper()
{
    WaitFinished(0);
    delete m_legacy;
    m_legacy = nullptr;
}

QString ZorvSystemLegacyWrapper::GetWorkingDirectory(void) const
{
    return m_legacy->GetDirectory();
}

bool ZorvSystemLegacyWrapper::WaitFinished(uint timeout_ms)
{
    // The runner counts in whole seconds: below one second it waits one,
    // above it rounds to the nearest second.
    time_t timeout = 0;
    if (timeout_ms > 0 && timeout_ms < 1000)
        timeout = 1;
    else if (timeout_ms >= 1000)
        timeout = time_t((qint64(timeout_ms) + 500) / 1000);
    return m_legacy->Wait(timeout) != kStatusRunning;
}

QIODevice *ZorvSystemLegacyWrapper::GetInputStream(void)
{
    if (!(m_flags & kSysFlagStdin))
        return nullptr;
    QBuffer *buffer = m_legacy->GetBuffer(0);
    if (!buffer->isOpen() && !buffer->open(QIODevice::WriteOnly))
        return nullptr;
    return buffer;
}

QIODevice *ZorvSystemLegacyWrapper::GetOutputStream(void)
{
    if (!(m_flags & kSysFlagStdout))
        return nullptr;
    // The read thread fills the buffer until the end is reported.
    WaitFinished(0);
    QBuffer *buffer = m_legacy->GetBuffer(1);
    if (!buffer->isOpen() && !buffer->open(QIODevice::ReadOnly))
        return nullptr;
    return buffer;
}

QIODevice *ZorvSystemLegacyWrapper::GetErrorStream(void)
{
    if (!(m_flags & kSysFlagStderr))
        return nullptr;
    WaitFinished(0);
    QBuffer *buffer = m_legacy->GetBuffer(2);
    if (!buffer->isOpen() && !buffer->open(QIODevice::ReadOnly))
        return nullptr;
    return buffer;
}

void ZorvSystemLegacyWrapper::SendSignal(int sig)
{
    m_legacy->Signal(static_cast<ZorvSignal>(sig));
}

int ZorvSystemLegacyWrapper::GetExitValue(void) const
{
    uint status = m_legacy->GetStatus();
    if (status == kStatusRunning)
        return -2;
    if (status == 140)
        return -1;
    return int(status);
}
