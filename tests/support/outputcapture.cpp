#include "outputcapture.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

OutputCapture::OutputCapture(int fd) : m_fd(fd)
{
    fflush(fd == 1 ? stdout : stderr);
    int fds[2];
    if (pipe(fds) != 0)
        return;
    m_saved = dup(fd);
    dup2(fds[1], fd);
    close(fds[1]);
    m_readEnd = fds[0];
    fcntl(m_readEnd, F_SETFL, fcntl(m_readEnd, F_GETFL) | O_NONBLOCK);
    m_reader = std::thread([this]() {
        char buf[4096];
        // A child program may inherit the write end and keep it open, so
        // end of file cannot be relied on: poll and watch the stop flag.
        for (;;)
        {
            pollfd p { m_readEnd, POLLIN, 0 };
            int r = poll(&p, 1, 20);
            bool stopping = m_stopFlag.load();
            if (r > 0)
            {
                ssize_t n = read(m_readEnd, buf, sizeof(buf));
                if (n > 0)
                {
                    QMutexLocker locker(&m_lock);
                    m_data.append(buf, static_cast<int>(n));
                    continue;
                }
                if (n == 0)
                    break;
            }
            if (stopping)
                break;
        }
    });
}

OutputCapture::~OutputCapture()
{
    Stop();
}

QByteArray OutputCapture::Stop(void)
{
    if (!m_stopped && m_saved >= 0)
    {
        m_stopped = true;
        fflush(m_fd == 1 ? stdout : stderr);
        dup2(m_saved, m_fd);
        close(m_saved);
        m_stopFlag = true;
        if (m_reader.joinable())
            m_reader.join();
        close(m_readEnd);
    }
    QMutexLocker locker(&m_lock);
    return m_data;
}

QByteArray OutputCapture::Peek(void)
{
    QMutexLocker locker(&m_lock);
    return m_data;
}

bool OutputCapture::WaitFor(const QByteArray &needle, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs)
    {
        if (Peek().contains(needle))
            return true;
        QThread::msleep(5);
    }
    return Peek().contains(needle);
}
