// Child program of the core-context tests: makes a core context, deletes it
// and reports on standard output, one "I key=value" line each, the order in
// which the teardown steps ran and what they left behind. The teardown
// stops process-wide services, so it cannot run inside the test process.
#include <cstdio>

#include <QCoreApplication>
#include <QRunnable>
#include <QString>
#include <QStringList>

#include "threads/mthreadpool.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "locale/zorvlocale.h"
#include "core/zorvplugin.h"

namespace {

QStringList s_steps;

void Info(const QString &text)
{
    fprintf(stdout, "I %s\n", text.toUtf8().constData());
    fflush(stdout);
}

bool RecordStep(int step)
{
    s_steps << QString::number(step);
    return true;
}

class CountingManager : public ZorvPluginManager
{
  public:
    explicit CountingManager(int *deleted) : m_deleted(deleted) {}
    ~CountingManager() override { ++*m_deleted; }

  private:
    int *m_deleted;
};

class NopTask : public QRunnable
{
  public:
    void run() override {}
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    gCoreContext->GetDB()->IgnoreDatabase(true);
    gCoreContext->SetLocalHostname("teardownhost");

    int deleted = 0;
    auto *manager = new CountingManager(&deleted);
    gCoreContext->SetPluginManager(manager);
    gCoreContext->InitLocale();
    MThreadPool::globalInstance()->start(new NopTask, "nop");

    ZorvCoreContext::SetTeardownHookForTesting(RecordStep);

    delete gCoreContext;
    gCoreContext = nullptr;
    ZorvCoreContext::SetTeardownHookForTesting(nullptr);

    Info("steps=" + s_steps.join(","));
    Info(QString("pluginmanagerdeleted=%1").arg(deleted));
    // Teardown leaves the manager to the program.
    delete manager;
    return 0;
}
