// The wire form of a log item: what the logger sends and the server reads.

#include <limits>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "fuzzseed.h"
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
    WriteSeed("fuzz_logitem", item->toJson());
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
        WriteSeed("fuzz_logitem", QByteArray(c.json));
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

TEST(LogWireForm, NumbersOutsideAFieldsRangeKeepTheDefault)
{
    // Any local client can send these; none may wrap, and none may reach
    // a conversion whose result is undefined.
    struct Case { const char *json; };
    const Case cases[] = {
        {"{\"pid\":1e300,\"line\":-1e300,\"usec\":1e20}"},
        {"{\"pid\":2147483648,\"line\":-2147483649,\"usec\":-1}"},
        {"{\"usec\":4294967296,\"level\":\"9999999999\",\"type\":1e10}"},
        {"{\"epoch\":\"18446744073709551616\",\"tid\":9223372036854775808}"},
        {"{\"epoch\":9.3e18,\"tid\":-9.3e18,\"threadId\":-5}"},
        {"{\"threadId\":18446744073709551616,\"facility\":\"inf\"}"},
        {"{\"threadId\":1.9e19,\"facility\":\"nan\",\"epoch\":\"-1e400\"}"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.json);
        WriteSeed("fuzz_logitem", QByteArray(c.json));
        LoggingItem *item = LoggingItem::create(QByteArray(c.json));
        EXPECT_EQ(item->pid(), -1);
        EXPECT_EQ(item->tid(), -1);
        EXPECT_EQ(item->threadId(), ~0ULL);
        EXPECT_EQ(item->usec(), 0u);
        EXPECT_EQ(item->line(), 0);
        EXPECT_EQ(item->type(), kLogMessage);
        EXPECT_EQ(item->level(), LOG_INFO);
        EXPECT_EQ(item->facility(), 0);
        EXPECT_EQ(item->epoch(), 0);
        item->DecrRef();
    }

    // A zero byte ends a number; here it leaves text that is not JSON.
    LoggingItem *zero = LoggingItem::create(QByteArray("{\"function\":45\0}", 16));
    EXPECT_TRUE(zero->function().isEmpty());
    zero->DecrRef();

    // The edges themselves are values like any other; fractions are cut.
    LoggingItem *item = LoggingItem::create(QByteArray(
        "{\"pid\":2147483647,\"line\":-2147483648,\"usec\":4294967295,"
        "\"tid\":-9223372036854775808,\"threadId\":18446744073709551615,"
        "\"epoch\":\"9223372036854775807\",\"level\":3.9,\"type\":true}"));
    EXPECT_EQ(item->pid(), 2147483647);
    EXPECT_EQ(item->line(), -2147483647 - 1);
    EXPECT_EQ(item->usec(), 4294967295u);
    EXPECT_EQ(item->tid(), std::numeric_limits<qlonglong>::min());
    EXPECT_EQ(item->threadId(), ~0ULL);
    EXPECT_EQ(item->epoch(), std::numeric_limits<qlonglong>::max());
    EXPECT_EQ(item->level(), 3);
    EXPECT_EQ(item->type(), 1);
    item->DecrRef();
}
