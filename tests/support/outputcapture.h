#ifndef ZORV_TEST_OUTPUTCAPTURE_H
#define ZORV_TEST_OUTPUTCAPTURE_H

#include <QByteArray>
#include <QMutex>

#include <atomic>
#include <thread>

// Captures what is written to a file descriptor (1 or 2) by putting a pipe
// in its place with dup2. A reader thread drains the pipe so that writers
// never block. Stop() (or the destructor) restores the descriptor.
class OutputCapture
{
  public:
    explicit OutputCapture(int fd);
    ~OutputCapture();
    OutputCapture(const OutputCapture &) = delete;
    OutputCapture &operator=(const OutputCapture &) = delete;

    // Restores the descriptor and returns everything captured.
    QByteArray Stop(void);
    // What has been captured so far, without stopping.
    QByteArray Peek(void);
    // Waits (bounded) until the captured text contains needle.
    bool WaitFor(const QByteArray &needle, int timeoutMs = 5000);

  private:
    int               m_fd;
    int               m_saved {-1};
    int               m_readEnd {-1};
    bool              m_stopped {false};
    std::atomic<bool> m_stopFlag {false};
    std::thread       m_reader;
    QMutex            m_lock;
    QByteArray        m_data;
};

#endif
