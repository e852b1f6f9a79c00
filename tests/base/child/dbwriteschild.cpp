// Stand-in for a host program whose database goes away while it runs: it
// connects through the parameters in its environment, waits for the test
// to cut the connection, queues saves, and ends (core-context teardown)
// when told, whether or not the connection is back by then. Steps are
// announced on standard error as "I <step>" lines; the console log goes to
// standard output.
#include <cstdio>
#include <iostream>
#include <string>

#include <QCoreApplication>
#include <QString>

#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"
#include "logger/logcontrol.h"
#include "logging/zorvlogging.h"

namespace {

void Info(const QString &text)
{
    fprintf(stderr, "I %s\n", text.toUtf8().constData());
    fflush(stderr);
}

// The next line of standard input is the test's go-ahead.
bool Await(const std::string &word)
{
    std::string line;
    return std::getline(std::cin, line) && line == word;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    verboseMask |= VB_GENERAL;
    logStart(QString(), 0, 0, -1, LOG_INFO, false, false);

    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    gCoreContext->SetLocalHostname("dbwriteschild");

    DatabaseParams params;
    params.hostName = qEnvironmentVariable("ZORV_CHILD_DB_HOST");
    params.port = qEnvironmentVariable("ZORV_CHILD_DB_PORT").toInt();
    params.userName = qEnvironmentVariable("ZORV_CHILD_DB_USER");
    params.password = qEnvironmentVariable("ZORV_CHILD_DB_PASS");
    params.databaseName = qEnvironmentVariable("ZORV_CHILD_DB_NAME");
    ZorvDB *db = GetZorvDB();
    db->SetDatabaseParams(params);
    db->SetSuppressDBMessages(false);
    {
        MSqlQuery query(MSqlQuery::InitCon());
    }
    if (!db->HaveValidDatabase())
    {
        Info("nodatabase");
        return 1;
    }

    Info("ready");
    if (!Await("cut"))
        return 1;

    // The first saves meet the dead connection, the rest find no usable
    // database; all of them are queued.
    for (int i = 0; i < 50 && db->HaveValidDatabase(); ++i)
        db->SaveSetting("ChildFirst", i);
    if (db->HaveValidDatabase())
    {
        Info("stillconnected");
        return 1;
    }
    db->SaveSetting("ChildKey1", "childvalue-a");
    db->SaveSetting("ChildKey2", "childvalue-b");
    db->SaveSetting("ChildKey1", "childvalue-c");

    Info("queued");
    if (!Await("exit"))
        return 1;

    delete gCoreContext;
    gCoreContext = nullptr;
    Info("done");
    logStop();
    return 0;
}
