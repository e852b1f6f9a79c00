#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>

#include "logcapture.h"
#include "tempdir.h"
#include "themetest.h"
#include "zorvfontmanager.h"

namespace
{

// Font files of the process in Qt's font database.
int ApplicationFonts(void)
{
    int count = 0;
    for (int id = 0; id < 512; ++id)
    {
        if (!QFontDatabase::applicationFontFamilies(id).isEmpty())
            ++count;
    }
    return count;
}

class FontManagerTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        // Loading is told under both categories together.
        m_oldMask = verboseMask;
        verboseMask |= VB_GUI | VB_FILE;
        m_font = SystemFontFile();
        if (m_font.isEmpty())
            GTEST_SKIP() << "No DejaVuSans.ttf (fonts-dejavu-core) on this system";
    }
    void TearDown(void) override
    {
        for (const char *tag : {"Shared", "UI", "Test"})
            m_manager.ReleaseFonts(tag);
        verboseMask = m_oldMask;
    }

    // A copy of the system font below the temporary directory.
    QString CopyFont(const QString &name) const
    {
        QString path = m_dir.FilePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::copy(m_font, path);
        return QFileInfo(path).absoluteFilePath();
    }

    TempDir m_dir;
    QString m_font;
    ZorvFontManager m_manager;
    uint64_t m_oldMask {0};
};

TEST_F(FontManagerTest, ScansAtMost99Directories)
{
    // A chain 150 deep, and 150 side by side: the budget counts directories
    // visited, not depth.
    for (bool nested : {true, false})
    {
        TempDir tree;
        QString path = tree.Path();
        for (int i = 0; i < 150; ++i)
        {
            QString dir = (nested ? path : tree.Path()) + QString("/d%1").arg(i, 3, 10, QChar('0'));
            QDir().mkpath(dir);
            if (nested)
                path = dir;
        }

        DebugLogCapture log;
        m_manager.LoadFonts(tree.Path(), "Test");
        QByteArray out = log.Collect();
        EXPECT_EQ(99, Count(out, "ZorvFontManager: Scanning directory")) << nested;
        EXPECT_EQ(1, Count(out, "ZorvFontManager: Reached the maximum directory "
                                "depth for a font directory structure. "
                                "Terminating font scan.")) << nested;
    }
}

TEST_F(FontManagerTest, DotDirectoriesAreSkipped)
{
    QString hidden = CopyFont(".hidden/a.ttf");
    QString dotted = CopyFont("my.fonts/b.ttf");
    QString top = CopyFont("c.TTF");
    QString other = CopyFont("d.txt");

    m_manager.LoadFonts(m_dir.Path(), "Test");
    EXPECT_FALSE(m_manager.IsFontFileLoaded(hidden));
    EXPECT_TRUE(m_manager.IsFontFileLoaded(dotted));
    EXPECT_TRUE(m_manager.IsFontFileLoaded(top));
    EXPECT_FALSE(m_manager.IsFontFileLoaded(other));
}

TEST_F(FontManagerTest, FilesStayWhileATagHoldsThem)
{
    QString file = CopyFont("shared/f.ttf");
    const int before = ApplicationFonts();

    m_manager.LoadFonts(m_dir.Path() + "/shared", "Shared");
    m_manager.LoadFonts(m_dir.Path() + "/shared", "UI");
    EXPECT_EQ(before + 1, ApplicationFonts());

    m_manager.ReleaseFonts("UI");
    EXPECT_TRUE(m_manager.IsFontFileLoaded(file));
    EXPECT_EQ(before + 1, ApplicationFonts());

    m_manager.ReleaseFonts("Shared");
    EXPECT_FALSE(m_manager.IsFontFileLoaded(file));
    EXPECT_EQ(before, ApplicationFonts());

    // Twice under one tag: one release drops both.
    m_manager.LoadFontFile(file, "UI");
    m_manager.LoadFontFile(file, "UI");
    EXPECT_EQ(before + 1, ApplicationFonts());
    m_manager.ReleaseFonts("UI");
    EXPECT_FALSE(m_manager.IsFontFileLoaded(file));
    EXPECT_EQ(before, ApplicationFonts());

    // A tag never used, or none, releases nothing.
    m_manager.LoadFontFile(file, "Shared");
    m_manager.ReleaseFonts("");
    m_manager.ReleaseFonts("Nobody");
    EXPECT_TRUE(m_manager.IsFontFileLoaded(file));
}

TEST_F(FontManagerTest, NothingToLoadAndCorruptFiles)
{
    QString file = CopyFont("f.ttf");
    {
        DebugLogCapture log;
        m_manager.LoadFonts(m_dir.Path(), "");
        m_manager.LoadFonts("", "Test");
        m_manager.LoadFonts("/", "Test");
        m_manager.LoadFontsFromDirectory("/", "Test");
        m_manager.LoadFontFile(file, "");
        m_manager.LoadFontFile("", "Test");
        EXPECT_FALSE(log.Collect().contains("ZorvFontManager:"));
    }
    EXPECT_FALSE(m_manager.IsFontFileLoaded(file));

    QString corrupt = m_dir.WriteFile("broken/bad.ttf", QByteArray(4096, 'x'));
    corrupt = QFileInfo(corrupt).absoluteFilePath();
    DebugLogCapture log;
    m_manager.LoadFonts(m_dir.Path() + "/broken", "Test");
    EXPECT_TRUE(log.Collect().contains(
        QString("ZorvFontManager: Unable to load font(s) in file '%1'")
            .arg(corrupt).toUtf8()));
    EXPECT_FALSE(m_manager.IsFontFileLoaded(corrupt));
}

} // namespace
