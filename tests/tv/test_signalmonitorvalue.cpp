// Status values of signal monitors: text form, parsing, judging.
#include <gtest/gtest.h>

#include <thread>

#include "logcapture.h"
#include "signalmonitorvalue.h"

namespace
{

TEST(SignalMonitorValue, TextForms)
{
    EXPECT_EQ(SignalMonitorValue().GetStatusText(), "(null) -1 -1 -1 -1 -1 1 0");
    EXPECT_TRUE(SignalMonitorValue().GetLabel().isNull());
    EXPECT_TRUE(SignalMonitorValue().GetKey().isNull());

    SignalMonitorValue lock("Signal Lock", "slock", 1, true, 0, 1, 0);
    EXPECT_EQ(lock.GetStatusText(), "slock 0 1 0 1 0 1 0");
    lock.SetValue(5);
    EXPECT_EQ(lock.GetValue(), 1);
    EXPECT_EQ(lock.GetStatusText(), "slock 1 1 0 1 0 1 1");
    lock.SetValue(-3);
    EXPECT_EQ(lock.GetValue(), 0);

    SignalMonitorValue low("Errors", "ber", 7, 2, false, 0, 100, 250, true);
    EXPECT_EQ(low.GetStatusText(), "ber 7 2 0 100 250 0 1");
    EXPECT_FALSE(low.IsGood());
    low.SetValue(2);
    EXPECT_TRUE(low.IsGood());
}

TEST(SignalMonitorValue, ParsePairs)
{
    SignalMonitorValue v;
    ASSERT_TRUE(v.ParsePair("Signal Lock", "slock  1 1   0 1 0 1 1"));
    EXPECT_EQ(v.GetKey(), "slock");
    EXPECT_EQ(v.GetLabel(), "Signal Lock");
    EXPECT_EQ(v.GetValue(), 1);
    EXPECT_TRUE(v.IsGood());
    EXPECT_EQ(v.GetStatusText(), "slock 1 1 0 1 0 1 1");

    // The value is clamped into the range the text gives.
    ASSERT_TRUE(v.ParsePair("Power", "signal 150 0 0 100 0 1 0"));
    EXPECT_EQ(v.GetValue(), 100);
    EXPECT_EQ(v.GetStatusText(), "signal 100 0 0 100 0 1 0");

    ASSERT_TRUE(v.ParsePair("error", "Could not open tuner device"));
    EXPECT_EQ(v.GetKey(), "error");
    EXPECT_EQ(v.GetLabel(), "Could not open tuner device");
    EXPECT_EQ(v.GetValue(), 0);
    EXPECT_FALSE(v.IsGood());
    EXPECT_EQ(v.GetTimeout(), -1);

    ASSERT_TRUE(v.ParsePair("message", "Tuning"));
    EXPECT_TRUE(v.IsGood());
    EXPECT_EQ(v.GetTimeout(), 0);
    EXPECT_EQ(v.GetKey(), "message");

    const struct { const char *label; QString text; } bad[] = {
        {"seven", "slock 1 1 0 1 0 1"},
        {"nine", "slock 1 1 0 1 0 1 1 1"},
        {"null key", "(null) 1 1 0 1 0 1 1"},
        {"null text", QString()},
    };
    for (const auto &c : bad)
        EXPECT_FALSE(v.ParsePair(c.label, c.text)) << c.label;
    EXPECT_FALSE(v.ParsePair(QString(), "slock 1 1 0 1 0 1 1"));

    EXPECT_EQ(SignalMonitorValue::CreateFromPair("x", "y"), nullptr);
    SignalMonitorValue *made =
        SignalMonitorValue::CreateFromPair("Lock", "slock 0 1 0 1 0 1 1");
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->IsGood());
    delete made;
}

TEST(SignalMonitorValue, ParseListsAndLogsRefusedPairs)
{
    DebugLogCapture log;
    SignalValueList list = SignalMonitorValue::Parse({"a", "b c"});
    QByteArray text = log.Collect();
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(text.contains(
        " E  SignalMonitorValue::Parse(): Error, unable to parse (a, (b c))"))
        << text.constData();

    // A key that looks like a placeholder stays where it is.
    list = SignalMonitorValue::Parse({"Lock", "%2 1 1 0 1 0 1 1", "message",
                                      "hello", "dangling"});
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0].GetStatusText(), "%2 1 1 0 1 0 1 1");
    EXPECT_EQ(list[1].GetLabel(), "hello");
    EXPECT_TRUE(SignalMonitorValue::AreAllGood(list));

    list.push_back(*std::unique_ptr<SignalMonitorValue>(
        SignalMonitorValue::CreateFromPair("error", "Bad")));
    EXPECT_FALSE(SignalMonitorValue::AreAllGood(list));
    EXPECT_TRUE(SignalMonitorValue::AreAllGood({}));
}

TEST(SignalMonitorValue, LongestTimeout)
{
    SignalMonitorValue a("A", "a", 0, true, 0, 1, 0);
    SignalMonitorValue b("B", "b", 0, true, 0, 1, 500);
    SignalMonitorValue err;
    ASSERT_TRUE(err.ParsePair("error", "x"));
    EXPECT_EQ(SignalMonitorValue::LongestTimeout({a, b}), 500);
    EXPECT_EQ(SignalMonitorValue::LongestTimeout({}), 0);
    EXPECT_EQ(SignalMonitorValue::LongestTimeout({b, err, a}), -1);
}

TEST(SignalMonitorValue, ScaledValue)
{
    SignalMonitorValue v("P", "p", 0, true, 0, 100, 0);
    v.SetValue(50);
    EXPECT_EQ(v.GetScaledValue(0, 65535), 32767);
    v.SetValue(100);
    EXPECT_EQ(v.GetScaledValue(0, 10), 10);
    EXPECT_EQ(v.GetScaledValue(-5, -5), -5);

    SignalMonitorValue flat("F", "f", 7, 0, true, 3, 3, 0, true);
    EXPECT_EQ(flat.GetScaledValue(10, 20), 10);
}

TEST(SignalMonitorValue, CommonValuesBuiltOnceAcrossThreads)
{
    std::thread first([] { SignalMonitorValue("x", "x", 0, true, 0, 1, 0); });
    std::thread second([] { SignalMonitorValue::InitCommonValues(); });
    first.join();
    second.join();
    SignalMonitorValue::InitCommonValues();

    EXPECT_EQ(SignalMonitorValue::NoTunerErrorList,
              QStringList({"error", "Could not open tuner device"}));
    EXPECT_EQ(SignalMonitorValue::BackendLinkErrorList,
              QStringList({"error", "Bad connection to backend"}));
    EXPECT_EQ(SignalMonitorValue::SignalLockList,
              QStringList({"Signal Lock", "slock 1 0 0 1 0 1 1"}));
}

} // namespace
