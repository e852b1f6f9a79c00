#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QObject>

#include "audio/outputevent.h"
#include "audio/outputlisteners.h"
#include "audio/visual.h"

namespace
{
// Logs every call, and whether its own lock was held during it.
class TestVisual : public ZorvTV::Visual
{
  public:
    void add(const void *buffer, unsigned long b_len, int64_t timecode,
             int channels, int bits) override
    {
        m_locked.push_back(!mutex()->tryLock());
        m_adds.push_back({buffer, b_len, timecode, channels, bits});
    }
    void prepare() override
    {
        m_locked.push_back(!mutex()->tryLock());
        ++m_prepares;
    }

    struct Add
    {
        const void   *buffer;
        unsigned long len;
        int64_t       timecode;
        int           channels;
        int           bits;
    };
    std::vector<Add>  m_adds;
    std::vector<bool> m_locked;
    int               m_prepares {0};
};

// Keeps the OutputEvents posted to it.
class EventSink : public QObject
{
  public:
    bool event(QEvent *e) override
    {
        if (auto *oe = dynamic_cast<OutputEvent *>(e))
        {
            m_types.push_back(oe->type());
            m_messages.push_back(oe->errorMessage() ? *oe->errorMessage()
                                                    : QString("<none>"));
            return true;
        }
        return QObject::event(e);
    }
    std::vector<QEvent::Type> m_types;
    std::vector<QString>      m_messages;
};
} // namespace

TEST(OutputListeners, VisualsAreKeptOnceAndFedInOrder)
{
    OutputListeners listeners;
    TestVisual first;
    TestVisual second;
    TestVisual stranger;
    EXPECT_FALSE(listeners.hasVisual());
    listeners.addVisual(&first);
    listeners.addVisual(&second);
    listeners.addVisual(&first);
    listeners.removeVisual(&stranger);
    EXPECT_TRUE(listeners.hasVisual());

    uint8_t samples[16] = {};
    listeners.dispatchVisual(nullptr, 16, 100, 2, 16);
    listeners.dispatchVisual(samples, 16, 1234, 2, 16);
    listeners.prepareVisuals();
    ASSERT_EQ(first.m_adds.size(), 1U);
    EXPECT_EQ(first.m_adds[0].buffer, samples);
    EXPECT_EQ(first.m_adds[0].len, 16U);
    EXPECT_EQ(first.m_adds[0].timecode, 1234);
    EXPECT_EQ(first.m_adds[0].channels, 2);
    EXPECT_EQ(first.m_adds[0].bits, 16);
    EXPECT_EQ(second.m_adds.size(), 1U);
    EXPECT_EQ(first.m_prepares, 1);
    EXPECT_EQ(second.m_prepares, 1);
    // Every call into a visual holds that visual's lock.
    EXPECT_EQ(first.m_locked, std::vector<bool>({true, true}));
    EXPECT_TRUE(first.mutex()->tryLock());
    first.mutex()->unlock();

    listeners.removeVisual(&first);
    listeners.removeVisual(&second);
    EXPECT_FALSE(listeners.hasVisual());
    listeners.dispatchVisual(samples, 16, 0, 2, 16);
    EXPECT_EQ(first.m_adds.size(), 1U);
}

TEST(OutputEvent, TypesFieldsAndCopies)
{
    const QEvent::Type types[] = {OutputEvent::Playing, OutputEvent::Buffering,
                                  OutputEvent::Info,    OutputEvent::Paused,
                                  OutputEvent::Stopped, OutputEvent::Error};
    // Registered one after the other as the library loads: the toolkit
    // hands out its free numbers downwards.
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(types[i], types[i - 1] - 1) << i;
    EXPECT_GE(types[0], QEvent::User);

    OutputEvent playing(OutputEvent::Playing);
    EXPECT_EQ(playing.type(), OutputEvent::Playing);
    EXPECT_EQ(playing.errorMessage(), nullptr);
    EXPECT_EQ(playing.elapsedSeconds(), 0);
    EXPECT_EQ(playing.writtenBytes(), 0U);
    EXPECT_EQ(playing.channels(), 0);

    OutputEvent info(12, 345678UL, 192, 48000, 16, 2);
    EXPECT_EQ(info.type(), OutputEvent::Info);
    EXPECT_EQ(info.elapsedSeconds(), 12);
    EXPECT_EQ(info.writtenBytes(), 345678UL);
    EXPECT_EQ(info.bitrate(), 192);
    EXPECT_EQ(info.frequency(), 48000);
    EXPECT_EQ(info.precision(), 16);
    EXPECT_EQ(info.channels(), 2);

    auto source = std::make_unique<OutputEvent>(QString("device lost"));
    std::unique_ptr<ZorvEvent> clone(source->clone());
    OutputEvent copy(*source);
    source.reset();
    auto *cloned = dynamic_cast<OutputEvent *>(clone.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->type(), OutputEvent::Error);
    ASSERT_NE(cloned->errorMessage(), nullptr);
    EXPECT_EQ(*cloned->errorMessage(), "device lost");
    ASSERT_NE(copy.errorMessage(), nullptr);
    EXPECT_EQ(*copy.errorMessage(), "device lost");
}

TEST(OutputListeners, ErrorReachesEveryListener)
{
    OutputListeners listeners;
    EventSink a;
    EventSink b;
    listeners.addListener(&a);
    listeners.addListener(&b);
    listeners.error("no device");
    QCoreApplication::sendPostedEvents();
    for (EventSink *sink : {&a, &b})
    {
        ASSERT_EQ(sink->m_types.size(), 1U);
        EXPECT_EQ(sink->m_types[0], OutputEvent::Error);
        EXPECT_EQ(sink->m_messages[0], "no device");
    }
    listeners.removeListener(&a);
    listeners.removeListener(&b);
}
