#include <gtest/gtest.h>

#include <QDir>

#include "fuzzseed.h"
#include "logcapture.h"
#include "themetest.h"
#include "xmlparsebase.h"
#include "zorvfontproperties.h"
#include "zorvmainwindow.h"
#include "zorvscreentype.h"
#include "zorvuigroup.h"
#include "zorvuiimage.h"
#include "zorvuitext.h"

namespace
{

class FactoryTest : public ThemeTest
{
  protected:
    // Fills screen from the window element of xml, as a window file would.
    static void Fill(ZorvUIType *screen, const QByteArray &xml)
    {
        WriteSeed("fuzz_themewindow", xml);
        QDomDocument doc;
        QDomElement root = Element(doc, xml);
        XMLParseBase::ParseChildren("themes/w.xml", root, screen, true);
    }
    // The names of a widget's children in drawing order.
    static QStringList Names(ZorvUIType *widget)
    {
        QStringList names;
        for (ZorvUIType *child : *widget->GetAllChildren())
            names << child->objectName();
        return names;
    }
    static QString ClassOf(ZorvUIType *widget)
    {
        return widget ? widget->metaObject()->className() : QString("null");
    }
};

// A group of a class of its own: the factory compares exact classes.
class DerivedGroup : public ZorvUIGroup
{
  public:
    using ZorvUIGroup::ZorvUIGroup;
};

TEST_F(FactoryTest, ElementNamesMakeTheirWidgets)
{
    struct Case { const char *type; const char *cls; };
    const Case cases[] = {
        {"imagetype", "ZorvUIImage"},      {"textarea", "ZorvUIText"},
        {"group", "ZorvUIGroup"},          {"textedit", "ZorvUITextEdit"},
        {"button", "ZorvUIButton"},        {"buttonlist", "ZorvUIButtonList"},
        {"buttonlist2", "ZorvUIButtonList"}, {"buttontree", "ZorvUIButtonTree"},
        {"spinbox", "ZorvUISpinBox"},      {"checkbox", "ZorvUICheckBox"},
        {"statetype", "ZorvUIStateType"},  {"clock", "ZorvUIClock"},
        {"progressbar", "ZorvUIProgressBar"}, {"scrollbar", "ZorvUIScrollBar"},
        {"webbrowser", "ZorvUIWebBrowser"}, {"guidegrid", "ZorvUIGuideGrid"},
        {"shape", "ZorvUIShape"},          {"editbar", "ZorvUIEditBar"},
        {"video", "ZorvUIVideo"},
    };
    ZorvScreenType screen(static_cast<ZorvUIType *>(nullptr), "w");
    QByteArray xml = "<window name='w'>";
    for (const Case &c : cases)
        xml += QString("<%1 name='%1'/>").arg(c.type).toUtf8();
    Fill(&screen, xml + "</window>");
    for (const Case &c : cases)
        EXPECT_EQ(QString(c.cls), ClassOf(screen.GetChild(c.type))) << c.type;
    EXPECT_EQ(19, screen.GetAllChildren()->size());

    // Widgets know where they were defined.
    EXPECT_EQ(QString("w.xml:1"), screen.GetChild("clock")->GetXMLLocation());
}

TEST_F(FactoryTest, ProblemsAreReportedWithTheirPlace)
{
    ZorvScreenType screen(static_cast<ZorvUIType *>(nullptr), "w");
    DebugLogCapture log;
    Fill(&screen, "<window name='w'>\n"
                  "  <textarea/>\n"
                  "  <window name='inner'/>\n"
                  "  <sprocket name='s'/>\n"
                  "  <group name='g'>\n"
                  "    <sprocket name='t'/>\n"
                  "    <textarea name=''/>\n"
                  "  </group>\n"
                  "</window>");
    QByteArray out = log.Collect();
    const char *expected[] = {
        "XMLParseBase: This element requires a name\n\t\t\tLocation: themes/w.xml @ 2"
        "\n\t\t\tName: ''\tType: 'textarea'",
        "XMLParseBase: Unknown widget type.\n\t\t\tLocation: themes/w.xml @ 3"
        "\n\t\t\tName: 'inner'\tType: 'window'",
        "XMLParseBase: Unknown widget type\n\t\t\tLocation: themes/w.xml @ 4"
        "\n\t\t\tName: 's'\tType: 'sprocket'",
        "XMLParseBase: Unknown widget type.\n\t\t\tLocation: themes/w.xml @ 6"
        "\n\t\t\tName: 't'\tType: 'sprocket'",
        "XMLParseBase: This element requires a name\n\t\t\tLocation: themes/w.xml @ 7",
    };
    for (const char *line : expected)
        EXPECT_TRUE(out.contains(line)) << line << "\n---\n" << out.constData();
    EXPECT_EQ(QStringList {"g"}, Names(&screen));
    EXPECT_TRUE(Names(screen.GetChild("g")).isEmpty());

}

TEST_F(FactoryTest, RedefinitionsInAWindow)
{
    GetZorvMainWindow()->SetScaling(1.0F, 1.0F);
    ZorvScreenType screen(static_cast<ZorvUIType *>(nullptr), "w");
    DebugLogCapture log;
    Fill(&screen, "<window name='w'>"
                  "<textarea name='a'><area>0,0,10,10</area></textarea>"
                  "<imagetype name='b'/>"
                  "<group name='g'><textarea name='n'/><imagetype name='m'/></group>"
                  "<textarea name='a'><helptext>more</helptext></textarea>"
                  "<textarea name='b'/>"
                  "<textarea name='n'><helptext>nested</helptext></textarea>"
                  "<textarea name='m'/>"
                  "</window>");
    QByteArray out = log.Collect();

    // Same class: merged into the first, which keeps its place.
    ZorvUIType *a = screen.GetChild("a");
    EXPECT_EQ(QString("ZorvUIText"), ClassOf(a));
    EXPECT_EQ(QRect(0, 0, 10, 10), a->GetArea().toQRect());
    EXPECT_EQ(QString("more"), a->GetHelpText());
    // Another class: the old one goes, the new one comes last.
    EXPECT_TRUE(out.contains("XMLParseBase: Duplicate name: 'b' in parent 'w'\n"));
    EXPECT_EQ(QString("ZorvUIText"), ClassOf(screen.GetChild("b")));
    // Inside a group: the nested one is updated, or both stay.
    EXPECT_EQ(QString("nested"), screen.GetChild("n")->GetHelpText());
    EXPECT_TRUE(out.contains("XMLParseBase: Duplicate name: 'm' in parent 'w'\n"));
    EXPECT_EQ((QStringList {"a", "g", "b", "m"}), Names(&screen));
    EXPECT_EQ((QStringList {"n", "m"}), Names(screen.GetChild("g")));
}

TEST_F(FactoryTest, Inheritance)
{
    GetZorvMainWindow()->SetScaling(1.0F, 1.0F);
    ZorvScreenType screen(static_cast<ZorvUIType *>(nullptr), "w");
    new DerivedGroup(&screen, "derived");
    auto *stored = new ZorvUIImage(XMLParseBase::GetGlobalObjectStore(), "stored");
    stored->SetFilename("stored.png");

    DebugLogCapture log;
    Fill(&screen, "<window name='w'>"
                  "<textarea name='base'><area>1,2,30,40</area>"
                  "<alpha>100</alpha></textarea>"
                  "<textarea name='child' from='base'><area>5,5,30,40</area></textarea>"
                  "<imagetype name='pic' from='stored'/>"
                  "<textarea name='early' from='later'/>"
                  "<textarea name='later'/>"
                  "<imagetype name='wrong' from='base'/>"
                  "<group name='sub' from='derived'/>"
                  "</window>");
    QByteArray out = log.Collect();

    ZorvUIType *child = screen.GetChild("child");
    ASSERT_NE(nullptr, child);
    EXPECT_EQ(QRect(5, 5, 30, 40), child->GetArea().toQRect());
    EXPECT_EQ(100, child->GetAlpha());
    auto *pic = qobject_cast<ZorvUIImage *>(screen.GetChild("pic"));
    ASSERT_NE(nullptr, pic);
    EXPECT_EQ(QString("stored.png"), pic->GetFilename());

    EXPECT_TRUE(out.contains("XMLParseBase: Couldn't find object 'later' to inherit "
                             "'early' from\n"));
    EXPECT_TRUE(out.contains("XMLParseBase: Type of new widget 'wrong' doesn't match "
                             "old 'base'\n"));
    EXPECT_TRUE(out.contains("XMLParseBase: Type of new widget 'sub' doesn't match "
                             "old 'derived'\n"));
    EXPECT_EQ((QStringList {"derived", "base", "child", "pic", "later"}),
              Names(&screen));
}

TEST_F(FactoryTest, InheritingFromWhatTheDefinitionReplacesOrContains)
{
    // A redefinition of another class deletes the old widget, and with it a
    // base inside it.
    ZorvScreenType screen(static_cast<ZorvUIType *>(nullptr), "w");
    DebugLogCapture log;
    Fill(&screen, "<window name='w'>"
                  "<group name='g'><imagetype name='inside'/></group>"
                  "<imagetype name='g' from='inside'/>"
                  "<textarea name='t'/>"
                  "<imagetype name='t' from='t'/>"
                  "<textarea name='same'/>"
                  "<textarea name='same' from='same'><helptext>x</helptext></textarea>"
                  "</window>");
    QByteArray out = log.Collect();
    EXPECT_TRUE(out.contains("XMLParseBase: Couldn't find object 'inside' to "
                             "inherit 'g' from\n"));
    EXPECT_TRUE(out.contains("XMLParseBase: Type of new widget 't' doesn't match "
                             "old 't'\n"));
    EXPECT_EQ(QString("x"), screen.GetChild("same")->GetHelpText());
    EXPECT_EQ((QStringList {"same"}), Names(&screen));

    // In the store a widget finds its own ancestor, which it cannot copy.
    WriteThemeFile("Current", "loop.xml",
                   "<t><group name='outer'><group name='loop' from='outer'/>"
                   "</group></t>");
    DebugLogCapture loopLog;
    EXPECT_TRUE(XMLParseBase::LoadBaseTheme("loop.xml"));
    EXPECT_TRUE(loopLog.Collect().contains(
        "XMLParseBase: Object 'loop' cannot inherit from 'outer', which "
        "contains it\n"));
    ZorvUIType *outer = XMLParseBase::GetGlobalObjectStore()->GetChild("outer");
    ASSERT_NE(nullptr, outer);
    EXPECT_TRUE(Names(outer).isEmpty());
}

TEST_F(FactoryTest, FontsAndDependsInsideWindows)
{
    ZorvScreenType screen(static_cast<ZorvUIType *>(nullptr), "w");
    Fill(&screen, "<window name='w'>"
                  "<fontdef name='own' face='DejaVu Sans'><size>9</size></fontdef>"
                  "<imagetype name='pic'/>"
                  "<textarea name='caption' depends='pic'>"
                  "<fontdef name='inner' face='DejaVu Sans'><size>9</size></fontdef>"
                  "</textarea>"
                  "</window>");
    EXPECT_NE(nullptr, screen.GetFont("own"));
    EXPECT_FALSE(GetGlobalFontMap()->Contains("own"));
    ZorvUIType *caption = screen.GetChild("caption");
    ASSERT_NE(nullptr, caption);
    EXPECT_NE(nullptr, caption->GetFont("inner"));
    EXPECT_EQ(nullptr, screen.GetFont("inner"));

    // The depends text went to the window's map and is wired: the picture
    // is empty, so the caption hides.
    EXPECT_EQ(QString("pic"), screen.GetDependsMap().value("caption"));
    EXPECT_FALSE(caption->IsVisible());
}

// ---- Theme files -------------------------------------------------------------

class WindowLoadTest : public FactoryTest
{
};

TEST_F(WindowLoadTest, WindowsComeFromTheFirstThemeThatHasThem)
{
    WriteThemeFile("Current", "w.xml",
                   "<theme><window name='both'><textarea name='mine'/>"
                   "</window></theme>");
    WriteThemeFile("default", "w.xml",
                   "<anything><window name='both'><textarea name='theirs'/></window>"
                   "<window name='only'><textarea name='fallback'/></window>"
                   "</anything>");

    ZorvScreenType both(static_cast<ZorvUIType *>(nullptr), "both");
    EXPECT_TRUE(XMLParseBase::LoadWindowFromXML("w.xml", "both", &both));
    EXPECT_EQ((QStringList {"mine"}), Names(&both));

    ZorvScreenType only(static_cast<ZorvUIType *>(nullptr), "only");
    DebugLogCapture log;
    EXPECT_TRUE(XMLParseBase::LoadWindowFromXML("w.xml", "only", &only));
    QByteArray out = log.Collect();
    EXPECT_EQ(1, Count(out, "XMLParseBase: No theme file "));
    EXPECT_TRUE(out.contains("XMLParseBase: No theme file " +
                             (ThemeDir("Current") + "w.xml").toUtf8()));
    EXPECT_EQ((QStringList {"fallback"}), Names(&only));

    EXPECT_TRUE(XMLParseBase::WindowExists("w.xml", "only"));
    EXPECT_FALSE(XMLParseBase::WindowExists("w.xml", "fallback"));
}

TEST_F(WindowLoadTest, FilesThatEndTheSearchInTheirDirectory)
{
    WriteThemeFile("Current", "w.xml",
                   "<t><window><textarea name='x'/></window>"
                   "<window name='win'><textarea name='current'/></window></t>");
    WriteThemeFile("Current", "bad.xml", "<t>\n<window name='win'>\n</t>");
    WriteThemeFile("default", "w.xml",
                   "<t><window name='win'><textarea name='default'/></window></t>");
    WriteThemeFile("default", "bad.xml",
                   "<t><window name='win'><textarea name='default'/></window></t>");

    {
        DebugLogCapture log;
        ZorvScreenType win(static_cast<ZorvUIType *>(nullptr), "win");
        EXPECT_TRUE(XMLParseBase::LoadWindowFromXML("w.xml", "win", &win));
        EXPECT_TRUE(log.Collect().contains("XMLParseBase: Window needs a name\n"
                                           "\t\t\tLocation: " +
                                           (ThemeDir("Current") + "w.xml @ 1").toUtf8()));
        EXPECT_EQ((QStringList {"default"}), Names(&win));
    }
    {
        DebugLogCapture log;
        ZorvScreenType win(static_cast<ZorvUIType *>(nullptr), "win");
        EXPECT_TRUE(XMLParseBase::LoadWindowFromXML("bad.xml", "win", &win));
        QByteArray out = log.Collect();
        EXPECT_TRUE(out.contains("XMLParseBase: Location: '" +
                                 (ThemeDir("Current") + "bad.xml").toUtf8() +
                                 "' @ 3 column: ")) << out.constData();
        EXPECT_TRUE(out.contains("\n\t\t\tError: ")) << out.constData();
        EXPECT_EQ((QStringList {"default"}), Names(&win));
        // The default theme's copy still answers.
        EXPECT_TRUE(XMLParseBase::WindowExists("bad.xml", "win"));
    }
    {
        DebugLogCapture log;
        ZorvScreenType win(static_cast<ZorvUIType *>(nullptr), "win");
        EXPECT_FALSE(XMLParseBase::LoadWindowFromXML("none.xml", "win", &win));
        QByteArray out = log.Collect();
        EXPECT_EQ(2, Count(out, "XMLParseBase: No theme file "));
        EXPECT_TRUE(out.contains("XMLParseBase: Unable to load window 'win' from "
                                 "'none.xml'"));
        EXPECT_FALSE(XMLParseBase::WindowExists("none.xml", "win"));
    }
}

TEST_F(WindowLoadTest, IncludesLoadBaseFilesOnce)
{
    WriteThemeFile("Current", "w.xml",
                   "<t><include>inc.xml</include>"
                   "<window name='other' include='other.xml'/>"
                   "<window name='win' include='inc.xml'><textarea name='x'/></window>"
                   "<include>late.xml</include></t>");
    WriteThemeFile("Current", "inc.xml",
                   "<t><textarea name='fromInclude'/><include>inc.xml</include></t>");
    WriteThemeFile("Current", "other.xml", "<t><textarea name='fromOther'/></t>");
    WriteThemeFile("Current", "late.xml", "<t><textarea name='fromLate'/></t>");

    ZorvUIType *store = XMLParseBase::GetGlobalObjectStore();
    for (int round = 0; round < 2; ++round)
    {
        DebugLogCapture log;
        ZorvScreenType win(static_cast<ZorvUIType *>(nullptr), "win");
        EXPECT_TRUE(XMLParseBase::LoadWindowFromXML("w.xml", "win", &win));
        QByteArray out = log.Collect();
        // Read in the first round only; the include of itself is no read.
        EXPECT_EQ(round == 0 ? 1 : 0,
                  Count(out, "XMLParseBase: Loaded base theme from '" +
                                 (ThemeDir("Current") + "inc.xml'").toUtf8()))
            << round;
        EXPECT_NE(nullptr, store->GetChild("fromInclude"));
        EXPECT_NE(nullptr, store->GetChild("fromOther"));
        EXPECT_EQ(nullptr, store->GetChild("fromLate"));
    }

    // Cleared, the store loads it again.
    XMLParseBase::ClearGlobalObjectStore();
    store = XMLParseBase::GetGlobalObjectStore();
    EXPECT_EQ(nullptr, store->GetChild("fromInclude"));
    EXPECT_TRUE(XMLParseBase::LoadBaseTheme("inc.xml"));
    EXPECT_NE(nullptr, store->GetChild("fromInclude"));

    // Includes are not followed when asking whether a window exists.
    WriteThemeFile("Current", "other.xml", "<t><window name='hidden'/></t>");
    EXPECT_FALSE(XMLParseBase::WindowExists("w.xml", "hidden"));
    EXPECT_TRUE(XMLParseBase::WindowExists("other.xml", "hidden"));
}

TEST_F(WindowLoadTest, IncludeCyclesEnd)
{
    WriteThemeFile("Current", "a.xml",
                   "<t><textarea name='inA'/><include>b.xml</include></t>");
    WriteThemeFile("Current", "b.xml",
                   "<t><textarea name='inB'/><include>a.xml</include></t>");
    DebugLogCapture log;
    EXPECT_TRUE(XMLParseBase::LoadBaseTheme("a.xml"));
    QByteArray out = log.Collect();
    EXPECT_EQ(1, Count(out, "Loaded base theme from '" +
                                (ThemeDir("Current") + "a.xml'").toUtf8()));
    EXPECT_EQ(1, Count(out, "Loaded base theme from '" +
                                (ThemeDir("Current") + "b.xml'").toUtf8()));
    EXPECT_EQ(1, Count(out, "XMLParseBase: Base file 'a.xml' includes itself"));
    ZorvUIType *store = XMLParseBase::GetGlobalObjectStore();
    EXPECT_NE(nullptr, store->GetChild("inA"));
    EXPECT_NE(nullptr, store->GetChild("inB"));

    // A base file names files of its theme directories only.
    WriteThemeFile("default", "secret.xml", "<t><textarea name='outside'/></t>");
    for (const char *name : {"../default/secret.xml", "/etc/secret.xml"})
    {
        DebugLogCapture refused;
        EXPECT_FALSE(XMLParseBase::LoadBaseTheme(name)) << name;
        EXPECT_TRUE(refused.Collect().contains(
            QString("Base file '%1' is outside the theme directories")
                .arg(name).toUtf8())) << name;
    }
    EXPECT_EQ(nullptr, store->GetChild("outside"));
}

TEST_F(WindowLoadTest, BaseThemes)
{
    ZorvUIType *store = XMLParseBase::GetGlobalObjectStore();
    {
        DebugLogCapture log;
        EXPECT_FALSE(XMLParseBase::LoadBaseTheme());
        QByteArray out = log.Collect();
        EXPECT_EQ(2, Count(out, "XMLParseBase: No theme file '"));
        EXPECT_TRUE(out.contains("No theme file '" +
                                 (ThemeDir("default") + "base.xml'").toUtf8()));
    }

    WriteThemeFile("Current", "base.xml",
                   "<base>\n"
                   "<fontdef name='big' face='DejaVu Sans'><size>30</size></fontdef>\n"
                   "<textarea name='shared'><helptext>current</helptext></textarea>\n"
                   "<textarea name='shared'><helptext>again</helptext><bogus/></textarea>\n"
                   "<window name='dialog'><textarea name='title' depends='icon'/>"
                   "<imagetype name='icon'/>"
                   "<fontdef name='windowfont' face='DejaVu Sans'><size>9</size></fontdef>"
                   "</window>\n"
                   "<widget name='strange'/>\n"
                   "</base>");
    WriteThemeFile("default", "base.xml",
                   "<base>"
                   "<fontdef name='big' face='DejaVu Serif'><size>10</size></fontdef>"
                   "<fontdef name='small' face='DejaVu Serif'><size>10</size></fontdef>"
                   "<textarea name='shared'><helptext>default</helptext></textarea>"
                   "<textarea name='extra'/>"
                   "</base>");

    DebugLogCapture log;
    EXPECT_TRUE(XMLParseBase::LoadBaseTheme());
    QByteArray out = log.Collect();
    // The second definition of a name in the store is skipped unread.
    EXPECT_FALSE(out.contains("bogus"));
    EXPECT_FALSE(out.contains("'shared'"));
    EXPECT_TRUE(out.contains("XMLParseBase: Unknown widget type\n\t\t\tLocation: " +
                             (ThemeDir("Current") + "base.xml @ 6").toUtf8()));
    // Overlaps of the default theme are not worth a warning.
    EXPECT_FALSE(out.contains("Attempting to define"));

    EXPECT_EQ(QString("current"), store->GetChild("shared")->GetHelpText());
    EXPECT_NE(nullptr, store->GetChild("extra"));
    EXPECT_EQ(QString("DejaVu Sans"), GetGlobalFontMap()->GetFont("big")->face().family());
    EXPECT_TRUE(GetGlobalFontMap()->Contains("small"));
    // Fonts inside a top-level window of a base file are global.
    EXPECT_TRUE(GetGlobalFontMap()->Contains("windowfont"));

    auto *dialog = qobject_cast<ZorvScreenType *>(store->GetChild("dialog"));
    ASSERT_NE(nullptr, dialog);
    EXPECT_TRUE(dialog->IsFullscreen());

    // Copied windows bring their widgets.
    ZorvScreenType screen(static_cast<ZorvUIType *>(nullptr), "copy", false);
    EXPECT_TRUE(XMLParseBase::CopyWindowFromBase("dialog", &screen));
    EXPECT_EQ((QStringList {"title", "icon"}), Names(&screen));

    DebugLogCapture copyLog;
    EXPECT_FALSE(XMLParseBase::CopyWindowFromBase("shared", &screen));
    EXPECT_FALSE(XMLParseBase::CopyWindowFromBase("missing", &screen));
    QByteArray copyOut = copyLog.Collect();
    EXPECT_TRUE(copyOut.contains("XMLParseBase: UI Object 'shared' is not a ScreenType"));
    EXPECT_TRUE(copyOut.contains("XMLParseBase: Unable to load window 'missing' from base"));
}

} // namespace
