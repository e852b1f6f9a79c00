#ifndef ZORV_TEST_CORETESTHELPERS_H
#define ZORV_TEST_CORETESTHELPERS_H

#include <condition_variable>
#include <functional>
#include <mutex>

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QRunnable>
#include <QString>
#include <QStringList>

// A one-shot gate that tasks wait on until the test opens it.
class TestGate
{
  public:
    void Open(void)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cond.notify_all();
    }
    // Bounded, so that a fault ends in a failed test rather than a hang.
    bool Wait(int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return m_open; });
    }
    bool IsOpen(void)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_open;
    }

  private:
    std::mutex              m_mutex;
    std::condition_variable m_cond;
    bool                    m_open {false};
};

// A task that runs a function; not deleted by the pool unless asked.
class FuncTask : public QRunnable
{
  public:
    explicit FuncTask(std::function<void()> func, bool autoDelete = false,
                      bool *deleted = nullptr)
        : m_func(std::move(func)), m_deleted(deleted)
    {
        setAutoDelete(autoDelete);
    }
    ~FuncTask() override
    {
        if (m_deleted)
            *m_deleted = true;
    }
    void run() override { m_func(); }

  private:
    std::function<void()> m_func;
    bool                 *m_deleted;
};

// Waits (bounded) until cond holds, polling.
template <typename Cond>
bool WaitUntil(Cond cond, int timeoutMs = 10000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        if (cond())
            return true;
        QThread::msleep(10);
    }
    return cond();
}

struct CoreChildResult
{
    bool                   ok {false};
    int                    exitCode {-1};
    QByteArray             out;
    QMap<QString, QString> info;
};

inline CoreChildResult RunCoreChild(const QStringList &args)
{
    CoreChildResult result;
    QProcess proc;
    proc.start(TEST_CORECHILD_PATH, args);
    if (!proc.waitForStarted(10000) || !proc.waitForFinished(60000))
    {
        proc.kill();
        proc.waitForFinished(5000);
        return result;
    }
    result.ok = proc.exitStatus() == QProcess::NormalExit;
    result.exitCode = proc.exitCode();
    result.out = proc.readAllStandardOutput();
    const QList<QByteArray> lines = proc.readAllStandardError().split('\n');
    for (const QByteArray &line : lines)
    {
        if (!line.startsWith("I "))
            continue;
        QString text = QString::fromUtf8(line.mid(2));
        int eq = text.indexOf('=');
        if (eq > 0)
            result.info.insert(text.left(eq), text.mid(eq + 1));
    }
    return result;
}

#endif
