// Display names of the TV states, the picture-adjustment targets and the
// commercial auto-skip modes, untranslated and under a test translator.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include "tv.h"

namespace
{
struct Installed
{
    explicit Installed(QTranslator *t) : m_t(t)
    {
        QCoreApplication::installTranslator(m_t);
    }
    ~Installed() { QCoreApplication::removeTranslator(m_t); }
    Installed(const Installed &) = delete;
    Installed &operator=(const Installed &) = delete;
    QTranslator *m_t;
};

PictureAdjustType Adjust(int value)
{
    return static_cast<PictureAdjustType>(value);
}

CommSkipMode Skip(int value)
{
    return static_cast<CommSkipMode>(value);
}
} // namespace

TEST(TVStateNames, EveryStateAndOutsiders)
{
    const struct { int state; const char *name; } cases[] = {
        {-1, "Error"},           {0, "None"},
        {1, "WatchingLiveTV"},   {2, "WatchingPreRecorded"},
        {3, "WatchingVideo"},    {4, "WatchingDVD"},
        {5, "WatchingBD"},       {6, "WatchingRecording"},
        {7, "RecordingOnly"},    {8, "ChangingState"},
        {9, "Unknown(9)"},       {-2, "Unknown(-2)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StateToString(static_cast<TVState>(c.state)), c.name)
            << c.state;
}

TEST(TVStateNames, AdjustAndSkipTablesKeepTheirLowBits)
{
    const struct { int type; const char *suffix; const char *title; } adjust[] = {
        {0, "", ""},
        {1, "", "Adjust Playback"},
        {2, "(CH)", "Adjust Recorder"},
        {3, "(REC)", "Adjust Recorder"},
        {5, "", "Adjust Playback"},
        {6, "(CH)", "Adjust Recorder"},
    };
    for (const auto &c : adjust)
    {
        EXPECT_EQ(PictureAdjustTypeSuffix(Adjust(c.type)), c.suffix) << c.type;
        EXPECT_EQ(PictureAdjustTypeTitle(Adjust(c.type)), c.title) << c.type;
    }

    // Taken as unsigned: -1 is 4294967295, a multiple of 3.
    const struct { int mode; const char *text; } skip[] = {
        {0, "Auto-Skip OFF"}, {1, "Auto-Skip ON"}, {2, "Auto-Skip Notify"},
        {3, "Auto-Skip OFF"}, {4, "Auto-Skip ON"},
        {-1, "Auto-Skip OFF"}, {-2, "Auto-Skip Notify"},
    };
    for (const auto &c : skip)
        EXPECT_EQ(CommSkipModeToString(Skip(c.mode)), c.text) << c.mode;
}

TEST(TVStateNames, TranslatorChangesTablesButNotStates)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QString(TEST_I18N_DIR "/tvstate_test_de.qm")));
    {
        Installed installed(&translator);
        EXPECT_EQ(PictureAdjustTypeSuffix(Adjust(2)), "(KA)");
        EXPECT_EQ(PictureAdjustTypeSuffix(Adjust(3)), "(AUF)");
        EXPECT_EQ(PictureAdjustTypeSuffix(Adjust(1)), "");
        EXPECT_EQ(PictureAdjustTypeTitle(Adjust(1)), "Wiedergabe einstellen");
        EXPECT_EQ(PictureAdjustTypeTitle(Adjust(3)), "Aufnahmegerät einstellen");
        EXPECT_EQ(CommSkipModeToString(Skip(2)), "Auto-Sprung Hinweis");
        // The catalogue has these names too; states are never translated.
        EXPECT_EQ(StateToString(kState_None), "None");
        EXPECT_EQ(StateToString(kState_ChangingState), "ChangingState");
    }
    // A change of language shows at the next call.
    EXPECT_EQ(CommSkipModeToString(Skip(2)), "Auto-Skip Notify");
}
