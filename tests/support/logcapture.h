#ifndef ZORV_TEST_LOGCAPTURE_H
#define ZORV_TEST_LOGCAPTURE_H

#include <QByteArray>
#include <QString>

#include "outputcapture.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"

// The console log at debug level, captured from descriptor 1 until
// Collect(), which waits for a marker so that every earlier line is in.
class DebugLogCapture
{
  public:
    DebugLogCapture() : m_oldLevel(logLevel), m_oldMask(verboseMask)
    {
        verboseMask |= VB_GENERAL;
        logStart(QString(), 0, 0, -1, LOG_INFO, false, false);
        logLevel = LOG_DEBUG;
        m_capture = new OutputCapture(1);
        // Lines queued before the capture began are still on their way
        // out; everything up to this marker belongs to someone else.
        m_begin = Mark();
        m_capture->WaitFor(m_begin);
    }
    ~DebugLogCapture()
    {
        delete m_capture;
        logLevel = m_oldLevel;
        verboseMask = m_oldMask;
    }
    DebugLogCapture(const DebugLogCapture &) = delete;
    DebugLogCapture &operator=(const DebugLogCapture &) = delete;

    // What has come so far, without ending the capture.
    QByteArray Peek(void) { return m_capture->Peek(); }

    QByteArray Collect(void)
    {
        QByteArray end = Mark();
        m_capture->WaitFor(end);
        QByteArray out = m_capture->Stop();
        int from = out.indexOf(m_begin);
        return from < 0 ? out : out.mid(from + m_begin.size());
    }

  private:
    static QByteArray Mark(void)
    {
        static int s_serial = 0;
        QByteArray marker = QString("debuglog-capture-marker-%1")
                                .arg(++s_serial).toUtf8();
        LOG(VB_GENERAL, LOG_NOTICE, QString::fromUtf8(marker));
        return marker;
    }

    QByteArray     m_begin;
    int            m_oldLevel;
    uint64_t       m_oldMask;
    OutputCapture *m_capture {nullptr};
};

#endif // ZORV_TEST_LOGCAPTURE_H
