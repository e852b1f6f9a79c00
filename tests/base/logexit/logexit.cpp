// Child program: starts logging, keeps the logger busy with messages from
// named threads and from main, and returns from main without logStop. The
// process must end cleanly, with every message written.
//
// Built with AddressSanitizer; the test fills freed memory so that a
// logger still reading the process's tables after exit destroyed them
// crashes even inside the uninstrumented library.

#include <QCoreApplication>

#include <memory>
#include <vector>

#include "logger/logcontrol.h"
#include "logging/zorvlogging.h"
#include "threads/mthread.h"

namespace {

class Chatter : public MThread
{
  public:
    Chatter(const QString &name, int count) : MThread(name), m_count(count) {}

    void run(void) override
    {
        RunProlog();
        for (int i = 0; i < m_count; ++i)
            LOG(VB_GENERAL, LOG_INFO, QString("%1 line %2").arg(objectName()).arg(i));
        RunEpilog();
    }

  private:
    int m_count;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("logexit");
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;

    logStart(QString(), 0, 0, -1, LOG_INFO, false, false);

    // Registered names fill the thread tables that the logger consults
    // for each message it writes.
    std::vector<std::unique_ptr<Chatter>> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(new Chatter(QString("chatter%1").arg(i), count));
    for (auto &t : threads)
        t->start();
    for (auto &t : threads)
        t->wait();

    for (int i = 0; i < count; ++i)
        LOG(VB_GENERAL, LOG_INFO, QString("main line %1").arg(i));
    LOG(VB_GENERAL, LOG_INFO, "last line");
    return 0;
}
