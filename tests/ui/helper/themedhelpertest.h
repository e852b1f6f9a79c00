#ifndef ZORV_TEST_THEMEDHELPERTEST_H
#define ZORV_TEST_THEMEDHELPERTEST_H

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSize>
#include <QStringList>
#include <atomic>

#include "core/zorvcorecontext.h"
#include "dbfixture.h"
#include "fakescreens.h"
#include "heldclock.h"
#include "logging/zorvlogging.h"
#include "system/zorvdirs.h"
#include "zorvdisplay.h"
#include "zorvimage.h"
#include "zorvpainter.h"
#include "zorvuihelper.h"

// An image that counts the live ones, so a test can see that every
// reference it and the cache took was given back.
class CountedImage : public ZorvImage
{
  public:
    explicit CountedImage(ZorvPainter *parent) : ZorvImage(parent) { ++s_live; }
    ~CountedImage() override { --s_live; }

    static inline std::atomic<int> s_live {0};
};

class CountingPainter : public ZorvPainter
{
  public:
    ~CountingPainter() override { Teardown(); }

    QString GetName(void) override { return "Counting"; }
    bool SupportsClipping(void) override { return false; }
    void DrawImage(const QRect & /*dest*/, ZorvImage * /*im*/,
                   const QRect & /*src*/, int /*alpha*/) override {}
    bool SupportsAnimation(void) override { return false; }
    bool SupportsAlpha(void) override { return true; }

  protected:
    ZorvImage *GetFormatImagePriv(void) override { return new CountedImage(this); }
    void DeleteFormatImagePriv(ZorvImage * /*im*/) override {}
};

// A UI helper set up on the theme "Vantra" (base size 800x600, from no
// information file) and a UI area of 1280x720, with an empty disk cache.
class ThemedHelperTest : public SettingsDBFixture
{
  protected:
    void SetUp(void) override
    {
        SettingsDBFixture::SetUp();
        if (IsSkipped())
            return;
        // The cache and the loaders report under GUI and FILE together.
        m_oldMask = verboseMask;
        verboseMask |= VB_GUI | VB_FILE;
        InitializeZorvDirs();
        m_installed = GetThemesParentDir();
        QDir(m_installed).removeRecursively();
        QDir().mkpath(m_installed + "Vantra");
        QDir().mkpath(m_installed + "default");
        m_theme = m_installed + "Vantra/";
        m_root = GetConfDir() + "/themecache/";
        QDir(m_root).removeRecursively();
        ZorvDisplay::SetScreens(&m_screens);
        Override("Theme", "Vantra");
        SetUISize(1280, 720);
        Restart();
    }

    void TearDown(void) override
    {
        if (IsSkipped())
            return;
        ZorvUIHelper::destroyZorvUI();
        ZorvDisplay::SetScreens(nullptr);
        for (const QString &key : m_overridden)
            gCoreContext->ClearOverrideSettingForSession(key);
        verboseMask = m_oldMask;
        EXPECT_EQ(0, CountedImage::s_live.load()) << "images left behind";
        SettingsDBFixture::TearDown();
    }

    void Override(const QString &key, const QString &value)
    {
        gCoreContext->OverrideSettingForSession(key, value);
        m_overridden << key;
    }

    // Takes effect at the next LoadQtConfig.
    void SetUISize(int width, int height)
    {
        Override("GuiWidth", QString::number(width));
        Override("GuiHeight", QString::number(height));
    }

    // A fresh helper that reads the settings again.
    void Restart(void)
    {
        ZorvUIHelper::destroyZorvUI();
        m_ui = GetZorvUI();
        ZorvUIMenuCallbacks cbs;
        m_ui->Init(cbs);
        m_ui->LoadQtConfig();
    }

    static QImage Picture(QSize size, QColor colour)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    }

    static QString WritePng(const QString &path, QSize size,
                            QColor colour = Qt::red)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        Picture(size, colour).save(path, "PNG");
        return path;
    }

    static QByteArray Png(QSize size, QColor colour = Qt::red)
    {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        Picture(size, colour).save(&buffer, "PNG");
        return data;
    }

    // A new painter image with the caller's one reference.
    ZorvImage *Image(QSize size, QColor colour = Qt::blue)
    {
        ZorvImage *im = m_painter.GetFormatImage();
        im->Assign(Picture(size, colour));
        return im;
    }

    static void SetModified(const QString &path, const QDateTime &when)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }

    QString              m_installed;
    QString              m_theme;
    QString              m_root;
    QStringList          m_overridden;
    uint64_t             m_oldMask {0};
    FakeScreens          m_screens;
    CountingPainter      m_painter;
    ZorvUIHelper        *m_ui {nullptr};
};

#endif // ZORV_TEST_THEMEDHELPERTEST_H
