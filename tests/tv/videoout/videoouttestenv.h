#ifndef ZORV_TEST_VIDEOOUTTESTENV_H
#define ZORV_TEST_VIDEOOUTTESTENV_H

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "fakescreens.h"
#include "logcapture.h"
#include "zorvdisplay.h"

// The log with the playback category on, where renderers tell their
// choices.
class PlaybackLogCapture : public DebugLogCapture
{
  public:
    PlaybackLogCapture(void) { verboseMask |= VB_PLAYBACK; }
};

// Settings by session override with the database ignored, one 1920 x 1080
// screen unless the test lays out others.
class VideoOutTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        if (gCoreContext->GetHostName().isEmpty())
            gCoreContext->SetLocalHostname("zorvtesthost");
        GetZorvDB()->IgnoreDatabase(true);
        ZorvDisplay::SetScreens(&m_screens);
    }
    void TearDown(void) override
    {
        for (const QString &key : m_overridden)
            gCoreContext->ClearOverrideSettingForSession(key);
        ZorvDisplay::SetScreens(nullptr);
        GetZorvDB()->IgnoreDatabase(false);
    }

    void Override(const QString &key, int value)
    {
        gCoreContext->OverrideSettingForSession(key, QString::number(value));
        m_overridden << key;
    }
    // Keys the code under test may store as session values.
    void Forget(const QString &key) { m_overridden << key; }

    FakeScreens m_screens;
    QStringList m_overridden;
};

#endif
