#ifndef ZORV_TEST_THEMETEST_H
#define ZORV_TEST_THEMETEST_H

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

#include "dbfixture.h"
#include "zorvdisplay.h"

// Number of times what occurs in the log text.
int Count(const QByteArray &log, const QByteArray &what);
// A font file of the system, or empty (the test then skips).
QString SystemFontFile(void);

// One screen the size of a 1080-line television.
class TelevisionScreen : public ZorvScreenSource
{
  public:
    int Count(void) const override { return 1; }
    int Primary(void) const override { return 0; }
    QRect Geometry(int /*screen*/) const override { return {0, 0, 1920, 1080}; }
    QRect AvailableGeometry(int screen) const override { return Geometry(screen); }
    QRect Desktop(void) const override { return Geometry(0); }
};

// The installed themes "default" and "Current" (the one in use, drawn for
// 1280x720, so theme pixels scale by 1.5 on the 1920x1080 UI), the UI
// helper and the main window set up for them, and an empty object store,
// font map and font registrations around every test.
class ThemeTest : public SettingsDBFixture
{
  protected:
    void SetUp(void) override;
    void TearDown(void) override;

    // Writes a file of an installed theme; returns its path.
    QString WriteThemeFile(const QString &theme, const QString &name,
                           const QByteArray &data) const;
    QString ThemeDir(const QString &theme) const { return m_themes + theme + "/"; }
    // Reads the configuration again after the "Theme" setting changed.
    void UseTheme(const QString &theme);

    // The root element of a document made from xml.
    static QDomElement Element(QDomDocument &doc, const QByteArray &xml);

    QString m_themes;

  private:
    TelevisionScreen m_screen;
    uint64_t m_oldMask {0};
    bool m_ready {false};
};

#endif // ZORV_TEST_THEMETEST_H
