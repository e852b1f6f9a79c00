// The log call, the console writer and the logger's life. Logger start and
// stop act on the whole process, so those cases run in the logging child.

#include <sys/socket.h>
#include <unistd.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "logchildrunner.h"
#include "logger/loggerthread_p.h"
#include "logger/loggingitem.h"
#include "logging/zorvlogging.h"

namespace {

// Puts a datagram socket on descriptor 1 so that each write() arrives as
// one record.
class WriteRecorder
{
  public:
    WriteRecorder()
    {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_DGRAM, 0, fds) != 0)
            return;
        fflush(stdout);
        m_saved = dup(1);
        m_read = fds[0];
        dup2(fds[1], 1);
        close(fds[1]);
    }
    ~WriteRecorder() { Stop(); }

    // Restores descriptor 1 and returns the writes made meanwhile.
    QList<QByteArray> Stop(void)
    {
        if (m_saved >= 0)
        {
            dup2(m_saved, 1);
            close(m_saved);
            m_saved = -1;
            char buf[4096];
            for (;;)
            {
                ssize_t n = recv(m_read, buf, sizeof(buf), MSG_DONTWAIT);
                if (n <= 0)
                    break;
                m_writes << QByteArray(buf, static_cast<int>(n));
            }
            close(m_read);
        }
        return m_writes;
    }

  private:
    int               m_saved {-1};
    int               m_read {-1};
    QList<QByteArray> m_writes;
};

LoggingItem *MakeItem(int level, int type, const QString &message)
{
    LoggingItem *item = LoggingItem::create("file.cpp", "func", 12,
                                            static_cast<LogLevel_t>(level),
                                            type);
    item->setMessage(message);
    return item;
}

QByteArray LocalStamp(qint64 epoch)
{
    return QDateTime::fromSecsSinceEpoch(epoch)
        .toString("yyyy-MM-dd HH:mm:ss").toLatin1();
}

} // namespace

TEST(LoggingConsole, WritesOneLinePerItemInOneWrite)
{
    LoggerThread logger("", false, false, "", 0);

    struct Case
    {
        int        level;
        int        type;
        QByteArray expected;   // after the time stamp
    };
    const qint64 epoch = 1700000000;
    const Case cases[] = {
        {LOG_INFO, kLogMessage, ".000045 I  message\n"},
        {LOG_ERR, kLogMessage, ".000045 E  message\n"},
        {LOG_EMERG, kLogMessage, ".000045 !  message\n"},
        {12, kLogMessage, ".000045 -  message\n"},
        {LOG_INFO, kLogMessage | kLogStdio, ""},
    };

    for (const Case &c : cases)
    {
        LoggingItem *item = MakeItem(c.level, c.type, "message");
        item->setEpoch(epoch);
        item->setUsec(45);
        WriteRecorder rec;
        EXPECT_TRUE(logger.writeConsole(item));
        QList<QByteArray> writes = rec.Stop();
        item->DecrRef();

        ASSERT_EQ(writes.size(), 1) << c.level;
        if (c.type & kLogStdio)
            EXPECT_EQ(writes[0], QByteArray("message"));
        else
            EXPECT_EQ(writes[0], LocalStamp(epoch) + c.expected);
    }
}

TEST(LoggingConsole, QuietProgressAndKindsFilter)
{
    struct Case
    {
        bool progress;
        bool quiet;
        int  level;
        int  type;
        bool written;
    };
    const Case cases[] = {
        {false, true, LOG_ERR, kLogMessage, false},
        {true, false, LOG_WARNING, kLogMessage, false},
        {true, false, LOG_ERR, kLogMessage, true},
        {true, false, LOG_CRIT, kLogMessage, true},
        {false, false, LOG_DEBUG, kThreadRegister, false},
        {false, false, LOG_DEBUG, kThreadDeregister, false},
    };

    for (const Case &c : cases)
    {
        LoggerThread logger("", c.progress, c.quiet, "", 0);
        LoggingItem *item = MakeItem(c.level, c.type, "filtered");
        WriteRecorder rec;
        EXPECT_EQ(logger.writeConsole(item), c.written);
        EXPECT_EQ(rec.Stop().size(), c.written ? 1 : 0);
        item->DecrRef();
    }
}

TEST(LoggingItem, MessageAndProperties)
{
    LoggingItem *item = MakeItem(LOG_INFO, kLogMessage, QString(3000, 'y'));
    EXPECT_EQ(item->message().size(), kLogMessageMax);
    EXPECT_EQ(strlen(item->messageChars()), size_t(kLogMessageMax));

    item->formatMessage("%s", QByteArray(3000, 'z').constData());
    EXPECT_EQ(item->message(), QString(kLogMessageMax - 1, 'z'));

    // The properties are what the wire form reads and writes.
    EXPECT_TRUE(item->setProperty("threadName", "Worker"));
    EXPECT_EQ(item->threadName(), QString("Worker"));
    EXPECT_EQ(item->property("line").toInt(), 12);
    EXPECT_EQ(item->property("file").toString(), QString("file.cpp"));
    EXPECT_EQ(item->property("threadId").toULongLong(),
              LoggingItem::currentThreadId());
    EXPECT_EQ(item->property("tid").toLongLong(), 0);
    EXPECT_EQ(item->pid(), -1);
    item->DecrRef();
}

TEST(LoggingItem, ThreadRegistrationKeepsLastNameUntilDeregistered)
{
    LoggerThread logger("", false, false, "", 0);
    // Thread ids no real thread of this process has.
    const qulonglong kThread = 0x7ff0000000001ULL;
    const qulonglong kOther = 0x7ff0000000002ULL;

    for (const char *name : {"first", "second"})
    {
        LoggingItem *reg = MakeItem(LOG_DEBUG, kThreadRegister, "");
        reg->setThreadId(kThread);
        reg->setThreadName(name);
        logger.dispatchItem(reg);
        EXPECT_TRUE(reg->message().isEmpty());   // no registration debugging
        reg->DecrRef();
    }

    LoggingItem *msg = MakeItem(LOG_INFO, kLogMessage, "hello");
    msg->setThreadId(kThread);
    logger.stampItem(msg);
    EXPECT_EQ(msg->threadName(), QString("second"));
    EXPECT_EQ(msg->appName(), QCoreApplication::applicationName());

    LoggingItem *unknown = MakeItem(LOG_INFO, kLogMessage, "hello");
    unknown->setThreadId(kOther);
    EXPECT_EQ(unknown->resolvedThreadName(), QString("thread_unknown"));

    LoggingItem *dereg = MakeItem(LOG_DEBUG, kThreadDeregister, "");
    dereg->setThreadId(kThread);
    logger.dispatchItem(dereg);
    msg->setThreadName("");
    EXPECT_EQ(msg->resolvedThreadName(), QString("thread_unknown"));

    dereg->DecrRef();
    msg->DecrRef();
    unknown->DecrRef();
}

TEST(LoggingChild, ConsoleLinesFromTheLogCall)
{
    LogChildResult r = RunLogChild({"console"});
    ASSERT_TRUE(r.ok);

    static const QRegularExpression kLine(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{6} [A-Z!-]  [^\\n]*\\n$");
    for (const QByteArray &w : r.writes)
    {
        if (w == "bare text")
            continue;
        EXPECT_TRUE(kLine.match(QString::fromLatin1(w)).hasMatch()) << w.constData();
    }

    EXPECT_EQ(r.LinesWithMessage("pct %d here").size(), 1);
    // Runs of 1, 2 and 3 percent signs print 1, 1 and 2.
    EXPECT_EQ(r.LinesWithMessage("one[%] two[%] three[%%]").size(), 1);
    EXPECT_EQ(r.LinesWithMessage(QByteArray(1927, 'x')).size(), 1);
    EXPECT_EQ(r.writes.count("bare text"), 1);
    ASSERT_EQ(r.LinesWithMessage("an error").size(), 1);
    EXPECT_EQ(r.LinesWithMessage("an error")[0].mid(27, 4), QByteArray("E  a"));
    EXPECT_EQ(r.LinesWithMessage("Setting Log Level to LOG_INFO").size(), 1);
    EXPECT_EQ(r.LinesWithMessage("Added logging to the console").size(), 1);
}

TEST(LoggingChild, CallBeforeStartKeepsItsTimeStamp)
{
    LogChildResult r = RunLogChild({"early"});
    ASSERT_TRUE(r.ok);
    QList<QByteArray> lines = r.LinesWithMessage("early message");
    ASSERT_EQ(lines.size(), 1);

    qint64 stamp = QDateTime::fromString(QString::fromLatin1(lines[0].left(19)),
                                         "yyyy-MM-dd HH:mm:ss").toSecsSinceEpoch();
    EXPECT_GE(stamp, r.info["t0"].toLongLong());
    EXPECT_LE(stamp, r.info["t1"].toLongLong());
    EXPECT_LT(r.info["t1"].toLongLong(), r.info["started"].toLongLong());
}

TEST(LoggingChild, SecondStartChangesNothing)
{
    LogChildResult r = RunLogChild({"second"});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.info["level"], QString::number(LOG_INFO));
    EXPECT_EQ(r.LinesWithMessage("after second start").size(), 1);
}

TEST(LoggingChild, QuietAndProgress)
{
    LogChildResult quiet = RunLogChild({"quiet"});
    ASSERT_TRUE(quiet.ok);
    EXPECT_TRUE(quiet.writes.isEmpty());

    LogChildResult progress = RunLogChild({"progress"});
    ASSERT_TRUE(progress.ok);
    ASSERT_EQ(progress.writes.size(), 1);
    EXPECT_EQ(progress.LinesWithMessage("progress error").size(), 1);
}

TEST(LoggingChild, PropagatedOptions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LogChildResult r = RunLogChild({"propagate", dir.path()});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.info["args"],
              " --verbose general --logpath " + dir.path() +
              " --loglevel info --quiet --quiet --enable-dblog");
    EXPECT_EQ(r.info["list"],
              "--verbose|general|--logpath|" + dir.path() +
              "|--loglevel|info|--quiet|--quiet|--enable-dblog");
    EXPECT_EQ(r.info["quiet"], QString("1"));
    EXPECT_TRUE(r.writes.isEmpty());
}

TEST(LoggingChild, RegistrationDebuggingStaysOffTheConsole)
{
    LogChildResult r = RunLogChild({"mthread"}, {{"VERBOSE_THREADS", "1"}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.LinesWithMessage(
                  "Logging thread registration/deregistration enabled!").size(), 1);
    for (const QByteArray &w : r.writes)
        EXPECT_FALSE(w.contains("registered as")) << w.constData();
}

// A program that returns from main without logStop: the logger is stopped
// before exit destroys the tables it reads, and drains its queue first.
// The child is built with AddressSanitizer; freed memory is filled so that
// a read of a destroyed table crashes even in uninstrumented code.
TEST(LoggingChild, LeavingMainWithoutLogStopIsClean)
{
    const int count = 3000;
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ASAN_OPTIONS",
               "detect_leaks=0:max_free_fill_size=1048576:free_fill_byte=190");
    proc.setProcessEnvironment(env);
    proc.start(TEST_LOGEXIT_PATH, {QString::number(count)});
    ASSERT_TRUE(proc.waitForStarted(10000));
    ASSERT_TRUE(proc.waitForFinished(120000));
    const QByteArray err = proc.readAllStandardError();
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit) << err.constData();
    EXPECT_EQ(proc.exitCode(), 0) << err.constData();
    EXPECT_FALSE(err.contains("AddressSanitizer")) << err.constData();

    const QByteArray out = proc.readAllStandardOutput();
    EXPECT_EQ(out.count(" line "), 5 * count);
    EXPECT_TRUE(out.contains("  last line\n")) << out.right(200).constData();
}
