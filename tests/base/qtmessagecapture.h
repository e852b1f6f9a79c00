#ifndef ZORV_TEST_QTMESSAGECAPTURE_H
#define ZORV_TEST_QTMESSAGECAPTURE_H

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects what is written to Qt's message channel (qDebug and friends)
// while the object lives; the previous handler is restored afterwards.
class QtMessageCapture
{
  public:
    QtMessageCapture()
    {
        Instance() = this;
        m_previous = qInstallMessageHandler(&QtMessageCapture::Handler);
    }
    ~QtMessageCapture()
    {
        qInstallMessageHandler(m_previous);
        Instance() = nullptr;
    }
    QtMessageCapture(const QtMessageCapture &) = delete;
    QtMessageCapture &operator=(const QtMessageCapture &) = delete;

    QStringList Messages(void)
    {
        QMutexLocker locker(&m_lock);
        return m_messages;
    }
    bool Contains(const QString &text)
    {
        QMutexLocker locker(&m_lock);
        for (const QString &m : qAsConst(m_messages))
            if (m.contains(text))
                return true;
        return false;
    }
    void Clear(void)
    {
        QMutexLocker locker(&m_lock);
        m_messages.clear();
    }

  private:
    static QtMessageCapture *&Instance(void)
    {
        static QtMessageCapture *s_instance = nullptr;
        return s_instance;
    }
    static void Handler(QtMsgType type, const QMessageLogContext &,
                        const QString &msg)
    {
        QtMessageCapture *self = Instance();
        if (!self || type != QtDebugMsg)
            return;
        QMutexLocker locker(&self->m_lock);
        self->m_messages.append(msg);
    }

    QtMessageHandler m_previous {nullptr};
    QMutex           m_lock;
    QStringList      m_messages;
};

#endif
