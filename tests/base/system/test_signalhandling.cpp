// The process-wide signal handler object of a build that catches nothing.
#include <gtest/gtest.h>

#include <QObject>

#include "system/signalhandling.h"

namespace
{
int s_calls = 0;
void CountCall(void) { ++s_calls; }

int Instances(const QObject &parent)
{
    return parent.findChildren<SignalHandler *>().size();
}
}

TEST(SignalHandlerTest, OneInstanceAtATime)
{
    const QList<int> kDefaults {2, 15, 11, 22, 8, 4};

    // Before any instance: registering is harmless and nothing exits.
    SignalHandler::SetHandler(2, CountCall);
    EXPECT_FALSE(SignalHandler::IsExiting());

    QList<int> sigs {2, 15};
    QObject first;
    QObject second;
    SignalHandler::Init(sigs, &first);
    SignalHandler::Init(sigs, &second);
    EXPECT_EQ(Instances(first), 1);
    EXPECT_EQ(Instances(second), 0);
    EXPECT_EQ(SignalHandler::s_defaultHandlerList, kDefaults);
    EXPECT_FALSE(SignalHandler::IsExiting());

    SignalHandler::SetHandler(15, CountCall);
    EXPECT_EQ(s_calls, 0);

    // Done, then a new instance; the default list is filled only once.
    SignalHandler::Done();
    EXPECT_EQ(Instances(first), 0);
    SignalHandler::Done();
    SignalHandler::Init(sigs, &second);
    EXPECT_EQ(Instances(second), 1);
    EXPECT_EQ(SignalHandler::s_defaultHandlerList, kDefaults);
    EXPECT_FALSE(SignalHandler::IsExiting());
    SignalHandler::Done();
    EXPECT_EQ(Instances(second), 0);
}
