// The wire form of a log item: what the logger sends and the server reads.

#include <limits>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "logger/loggingitem.h"

namespace {

LoggingItem *FullItem(void)
{
    LoggingItem *item = LoggingItem::create("src/file.cpp", "Func", 77,
                                            LOG_WARNING, kLogMessage);
    item->setPid(4242);
    item->setTid(0);
    item->setThreadId(0xFFFFFFFFFFFFFFFFULL);
    item->setUsec(45);
    item->setFacility(3);
    item->setEpoch(1700000000123LL);
    item->setThreadName("Worker");
    item->setAppName("zorvbackend");
    item->setTable("logging");
    item->setLogFile("/var/log/zorv/zorvbackend.20240101000000.4242.log");
    item->setMessage("quote \" backslash \\ line\nend\ttab");
    return item;
}

} // namespace

TEST(LogWireForm, HasExactlyTheSixteenMembers)
{
    LoggingItem *item = FullItem();
    QJsonParseError err {};
    QJsonDocument doc = QJsonDocument::fromJson(item->toJson(), &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError);
    ASSERT_TRUE(doc.isObject());
    QStringList keys = doc.object().keys();
    keys.sort();
    QStringList expected {"appName", "epoch", "facility", "file", "function",
                          "level", "line", "logFile", "message", "pid",
                          "table", "threadId", "threadName", "tid", "type",
                          "usec"};
    expected.sort();
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(doc.object().value("message").toString(),
              "quote \" backslash \\ line\nend\ttab");
    item->DecrRef();
}

TEST(LogWireForm, RoundTripsEveryFieldExactly)
{
    LoggingItem *item = FullItem();
    LoggingItem *back = LoggingItem::create(item->toJson());
    EXPECT_EQ(back->pid(), 4242);
    EXPECT_EQ(back->tid(), 0);
    EXPECT_EQ(back->threadId(), 0xFFFFFFFFFFFFFFFFULL);
    EXPECT_EQ(back->usec(), 45u);
    EXPECT_EQ(back->line(), 77);
    EXPECT_EQ(back->type(), kLogMessage);
    EXPECT_EQ(back->level(), LOG_WARNING);
    EXPECT_EQ(back->facility(), 3);
    EXPECT_EQ(back->epoch(), 1700000000123LL);
    EXPECT_STREQ(back->fileChars(), "src/file.cpp");
    EXPECT_STREQ(back->functionChars(), "Func");
    EXPECT_STREQ(back->threadNameChars(), "Worker");
    EXPECT_EQ(back->appName(), "zorvbackend");
    EXPECT_EQ(back->table(), "logging");
    EXPECT_EQ(back->logFile(), item->logFile());
    EXPECT_STREQ(back->messageChars(), item->messageChars());
    back->DecrRef();

    // A 64-bit value past what a double holds exactly.
    item->setTid(-9007199254740993LL);
    item->setEpoch(9007199254740993LL);
    item->setThreadId(0x8000000000000001ULL);
    back = LoggingItem::create(item->toJson());
    EXPECT_EQ(back->tid(), -9007199254740993LL);
    EXPECT_EQ(back->epoch(), 9007199254740993LL);
    EXPECT_EQ(back->threadId(), 0x8000000000000001ULL);
    back->DecrRef();
    item->DecrRef();
}

TEST(LogWireForm, KeepsTextBytesUnchanged)
{
    // The message bytes are UTF-8 already: they must not be encoded twice.
    LoggingItem *item = FullItem();
    const QByteArray utf8 = QString::fromUtf8("Grüße – 日本 \xF0\x9F\x98\x80")
                                .toUtf8();
    item->setMessage(QString::fromUtf8(utf8));
    ASSERT_EQ(QByteArray(item->messageChars()), utf8);
    LoggingItem *back = LoggingItem::create(item->toJson());
    EXPECT_EQ(QByteArray(back->messageChars()), utf8);
    back->DecrRef();
    item->DecrRef();
}

TEST(LogWireForm, DecodingFillsDefaults)
{
    struct Case { const char *json; int level; int pid; qulonglong threadId;
                  const char *message; };
    const Case cases[] = {
        {"{\"message\":\"x\"}", 6, -1, ~0ULL, "x"},
        {"{ \"level\" : 3 , \"pid\":12,\"threadId\":5,\"extra\":[1,{\"a\":\"}\"}],"
         "\"message\":\"y\\u00e9\"}", 3, 12, 5ULL, "y\xE9"},
        {"[1,2]", 6, -1, ~0ULL, ""},
        {"not json", 6, -1, ~0ULL, ""},
        {"{\"level\":3", 6, -1, ~0ULL, ""},
        {"", 6, -1, ~0ULL, ""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.json);
        LoggingItem *item = LoggingItem::create(QByteArray(c.json));
        EXPECT_EQ(item->level(), c.level);
        EXPECT_EQ(item->pid(), c.pid);
        EXPECT_EQ(item->threadId(), c.threadId);
        EXPECT_EQ(item->tid(), -1);
        EXPECT_EQ(item->type(), kLogMessage);
        EXPECT_STREQ(item->messageChars(), c.message);
        EXPECT_TRUE(item->logFile().isEmpty());
        item->DecrRef();
    }
}

TEST(LogWireForm, NumbersBeyondSixtyFourBitsAreClamped)
{
    // A client may send any number; those outside the 64-bit range end at
    // its edge instead of wrapping.
    struct Case { const char *epoch; const char *threadId; qlonglong wantEpoch;
                  qulonglong wantThreadId; };
    const Case cases[] = {
        {"-1e30", "1e30", std::numeric_limits<qlonglong>::min(),
         std::numeric_limits<qulonglong>::max()},
        {"1700000000.75", "18446744073709558615", 1700000000,
         std::numeric_limits<qulonglong>::max()},
        {"-12.5", "12.5", -12, 12},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.epoch);
        QByteArray json = QByteArray("{\"epoch\":") + c.epoch +
                          ",\"threadId\":" + c.threadId + "}";
        LoggingItem *item = LoggingItem::create(json);
        EXPECT_EQ(item->epoch(), c.wantEpoch);
        EXPECT_EQ(item->threadId(), c.wantThreadId);
        item->DecrRef();
    }
}
