#include <gtest/gtest.h>

#include <QFontInfo>

#include <memory>

#include "fuzzseed.h"
#include "logcapture.h"
#include "themetest.h"
#include "xmlparsebase.h"
#include "zorvfontproperties.h"
#include "zorvmainwindow.h"
#include "zorvuitype.h"

namespace
{

class FontTest : public ThemeTest
{
  protected:
    // Parses a definition the way the theme loaders do.
    ZorvFontProperties *Parse(const QByteArray &xml, ZorvUIType *parent = nullptr,
                              bool global = false, bool showWarnings = true)
    {
        WriteSeed("fuzz_themewindow", "<window name='w'>" + xml + "</window>");
        QDomDocument doc;
        return ZorvFontProperties::ParseFromXml("fonts.xml", Element(doc, xml),
                                                parent, global, showWarnings);
    }
};

TEST_F(FontTest, SizesAreThemePixelsAtTheBaseHeight)
{
    // Base 1280x720 on a 1920x1080 UI: every theme pixel is 1.5 pixels.
    std::unique_ptr<ZorvFontProperties> font(Parse(
        "<fontdef name='a' face='DejaVu Sans'><pixelsize>24</pixelsize></fontdef>"));
    ASSERT_NE(nullptr, font);
    EXPECT_FLOAT_EQ(24.0F / 720.0F, font->GetRelativeSize());
    EXPECT_GE(font->GetRelativeSize(), 1.0F / 30.0F);
    EXPECT_EQ(36, font->face().pixelSize());
    ZorvFontProperties copy = *font;
    copy.Rescale(1080);
    EXPECT_EQ(36, copy.face().pixelSize());
    copy.Rescale(360);
    EXPECT_EQ(12, copy.face().pixelSize());
    // Without a height the UI area's is taken.
    copy.Rescale();
    EXPECT_EQ(36, copy.face().pixelSize());

    // Points at 100 pixels per inch: 18 points are 25 theme pixels.
    ZorvFontProperties direct;
    direct.SetPixelSize(25.0F);
    font.reset(Parse("<fontdef name='b' face='DejaVu Sans'><size>18</size></fontdef>"));
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(direct.face().pixelSize(), font->face().pixelSize());
    EXPECT_EQ(37, font->face().pixelSize());
    EXPECT_FLOAT_EQ(direct.GetRelativeSize(), font->GetRelativeSize());

    // The pixel size wins over the point size, in either order.
    for (const char *xml : {"<fontdef name='c' face='DejaVu Sans'><size>18</size>"
                            "<pixelsize>24</pixelsize></fontdef>",
                            "<fontdef name='c' face='DejaVu Sans'><pixelsize>24"
                            "</pixelsize><size>18</size></fontdef>"})
    {
        font.reset(Parse(xml));
        ASSERT_NE(nullptr, font) << xml;
        EXPECT_EQ(36, font->face().pixelSize()) << xml;
    }

    // Sizes no screen has still give a large font, not a wrapped one.
    for (const char *xml : {"<fontdef name='e' face='DejaVu Sans'><pixelsize>"
                            "2147483647</pixelsize></fontdef>",
                            "<fontdef name='e' face='DejaVu Sans'><size>"
                            "2147483647</size></fontdef>"})
    {
        font.reset(Parse(xml));
        ASSERT_NE(nullptr, font) << xml;
        EXPECT_GT(font->face().pixelSize(), 36) << xml;
    }

    for (const char *xml : {"<fontdef name='d' face='DejaVu Sans'/>",
                            "<fontdef name='d' face='DejaVu Sans'><size>0</size>"
                            "<pixelsize>-4</pixelsize></fontdef>"})
    {
        DebugLogCapture log;
        EXPECT_EQ(nullptr, Parse(xml)) << xml;
        EXPECT_TRUE(log.Collect().contains(
            "ZorvFontProperties: Font size must be greater than 0.\n"
            "\t\t\tLocation: fonts.xml @ 1\n\t\t\tName: 'd'\tType: 'fontdef'"))
            << xml;
    }
}

TEST_F(FontTest, EveryElementOfADefinition)
{
    GetZorvMainWindow()->SetScaling(1.0F, 1.0F);
    std::unique_ptr<ZorvFontProperties> font(Parse(
        "<fontdef name='all' face='DejaVu Sans' stylehint='5'>\n"
        "  <pixelsize>20</pixelsize>\n"
        "  <color>#ff0000</color>\n"
        "  <shadowcolor>#00ff00</shadowcolor>\n"
        "  <shadowoffset>-3,2</shadowoffset>\n"
        "  <shadowalpha>100</shadowalpha>\n"
        "  <outlinecolor>#0000ff</outlinecolor>\n"
        "  <outlinesize>2</outlinesize>\n"
        "  <outlinealpha>50</outlinealpha>\n"
        "  <italics>yes</italics>\n"
        "  <letterspacing>2</letterspacing>\n"
        "  <wordspacing>3</wordspacing>\n"
        "  <decoration>underline,strikeout</decoration>\n"
        "  <weight>Bold</weight>\n"
        "  <stretch>3</stretch>\n"
        "</fontdef>"));
    ASSERT_NE(nullptr, font);

    QFont face = font->face();
    EXPECT_EQ(QString("DejaVu Sans"), face.family());
    EXPECT_EQ(QFont::StyleHint(5), face.styleHint());
    EXPECT_EQ(QColor("#ff0000"), font->color());
    EXPECT_TRUE(face.italic());
    EXPECT_EQ(QFont::AbsoluteSpacing, face.letterSpacingType());
    EXPECT_EQ(2.0, face.letterSpacing());
    EXPECT_EQ(3.0, face.wordSpacing());
    EXPECT_TRUE(face.underline());
    EXPECT_TRUE(face.strikeOut());
    EXPECT_FALSE(face.overline());
    EXPECT_EQ(75, face.weight());
    EXPECT_EQ(75, face.stretch());

    QPoint offset;
    QColor color;
    int size = 0;
    int alpha = 0;
    ASSERT_TRUE(font->hasShadow());
    font->GetShadow(offset, color, alpha);
    EXPECT_EQ(QPoint(-3, 2), offset);
    EXPECT_EQ(QColor("#00ff00"), color);
    EXPECT_EQ(100, alpha);
    ASSERT_TRUE(font->hasOutline());
    font->GetOutline(color, size, alpha);
    EXPECT_EQ(QColor("#0000ff"), color);
    EXPECT_EQ(2, size);
    EXPECT_EQ(50, alpha);
    font->GetOffset(offset);
    EXPECT_EQ(QPoint(3, 2), offset);

    // Face, colour, shadow and outline flags, then the shadow, then the
    // outline.
    EXPECT_EQ(face.toString() + "#ff000011" + "-32#00ff00100" + "#0000ff250",
              font->GetHash());

    // The global stretch applies to the font's own, not to the last result.
    font->AdjustStretch(110);
    EXPECT_EQ(83, font->face().stretch());
    font->AdjustStretch(0);
    EXPECT_EQ(1, font->face().stretch());
    font->AdjustStretch(100);
    EXPECT_EQ(75, font->face().stretch());

    // A gradient fills instead of the colour.
    font.reset(Parse("<fontdef name='g' face='DejaVu Sans'><pixelsize>9</pixelsize>"
                     "<gradient start='#ff0000' end='#0000ff'/></fontdef>"));
    ASSERT_NE(nullptr, font);
    EXPECT_NE(nullptr, font->GetBrush().gradient());
}

TEST_F(FontTest, WordsOfTheVocabulary)
{
    struct Case { const char *element; const char *text; int weight; int stretch;
                  bool underline; bool overline; bool strikeout; };
    const Case cases[] = {
        {"weight", "Bold", 75, 0, false, false, false},
        {"weight", "BOLD", 75, 0, false, false, false},
        {"weight", "600", 50, 0, false, false, false},
        {"weight", "light", 25, 0, false, false, false},
        {"weight", "7", 99, 0, false, false, false},
        {"stretch", "Condensed", 50, 75, false, false, false},
        {"stretch", "9", 50, 200, false, false, false},
        {"stretch", "wide", 50, 100, false, false, false},
        {"decoration", "underline,strikeout", 50, 0, true, false, true},
        {"decoration", "underline, strikeout", 50, 0, true, false, false},
        {"decoration", "Overline,,bold", 50, 0, false, true, false},
    };
    for (const Case &c : cases)
    {
        QByteArray xml = QString("<fontdef name='w' face='DejaVu Sans'><size>9</size>"
                                 "<%1>%2</%1></fontdef>")
                             .arg(c.element, c.text).toUtf8();
        std::unique_ptr<ZorvFontProperties> font(Parse(xml));
        ASSERT_NE(nullptr, font) << xml.constData();
        QFont face = font->face();
        EXPECT_EQ(c.weight, face.weight()) << xml.constData();
        if (c.stretch != 0)
        {
            EXPECT_EQ(c.stretch, face.stretch()) << xml.constData();
        }
        EXPECT_EQ(c.underline, face.underline()) << xml.constData();
        EXPECT_EQ(c.overline, face.overline()) << xml.constData();
        EXPECT_EQ(c.strikeout, face.strikeOut()) << xml.constData();
    }
}

TEST_F(FontTest, ShadowAndOutlineMakeRoom)
{
    GetZorvMainWindow()->SetScaling(1.0F, 1.0F);
    struct Case { const char *outline; QPoint offset; };
    const Case cases[] = {{"", QPoint(3, 0)},
                          {"<outlinesize>2</outlinesize>", QPoint(3, 2)},
                          {"<outlinesize>4</outlinesize>", QPoint(4, 4)}};
    for (const Case &c : cases)
    {
        QByteArray xml = QByteArray("<fontdef name='s' face='DejaVu Sans'><size>9</size>"
                                    "<shadowoffset>-3,2</shadowoffset>") +
                         c.outline + "</fontdef>";
        std::unique_ptr<ZorvFontProperties> font(Parse(xml));
        ASSERT_NE(nullptr, font) << xml.constData();
        QPoint offset;
        font->GetOffset(offset);
        EXPECT_EQ(c.offset, offset) << c.outline;
    }

    // A colour alone switches nothing on.
    std::unique_ptr<ZorvFontProperties> font(Parse(
        "<fontdef name='c' face='DejaVu Sans'><size>9</size><shadowcolor>red"
        "</shadowcolor><outlinecolor>red</outlinecolor></fontdef>"));
    ASSERT_NE(nullptr, font);
    EXPECT_FALSE(font->hasShadow());
    EXPECT_FALSE(font->hasOutline());
}

TEST_F(FontTest, BrokenDefinitionsFailWhole)
{
    struct Case { const char *xml; const char *message; };
    const Case cases[] = {
        {"<fontdef face='DejaVu Sans'><size>9</size></fontdef>",
         "ZorvFontProperties: Font requires a name\n"},
        {"<fontdef name='n'><size>9</size></fontdef>",
         "ZorvFontProperties: Font needs a face\n"},
        {"<fontdef name='n' from='nothing'/>",
         "ZorvFontProperties: Specified base font 'nothing' does not exist.\n"},
        {"<fontdef name='n' face='DejaVu Sans'><size>9</size>"
         "<colour>red</colour></fontdef>",
         "ZorvFontProperties: Unknown tag in font 'n'\n\t\t\tLocation: fonts.xml @ 1"},
    };
    for (const Case &c : cases)
    {
        DebugLogCapture log;
        EXPECT_EQ(nullptr, Parse(c.xml)) << c.xml;
        EXPECT_TRUE(log.Collect().contains(c.message)) << c.xml;
    }
    EXPECT_FALSE(GetGlobalFontMap()->Contains("n"));
}

TEST_F(FontTest, DerivedFontsAndWhereTheirBaseIsFound)
{
    std::unique_ptr<ZorvFontProperties> global(Parse(
        "<fontdef name='base' face='DejaVu Serif'><pixelsize>10</pixelsize></fontdef>",
        nullptr, true));
    ASSERT_NE(nullptr, global);
    ASSERT_TRUE(GetGlobalFontMap()->Contains("base"));

    ZorvUIType window(nullptr, "window");
    ZorvUIType widget(&window, "widget");
    std::unique_ptr<ZorvFontProperties> local(Parse(
        "<fontdef name='base' face='DejaVu Sans'><pixelsize>20</pixelsize>"
        "<color>#123456</color></fontdef>"));
    ASSERT_TRUE(window.AddFont("base", local.get()));

    // The enclosing widget's font comes before the global one.
    std::unique_ptr<ZorvFontProperties> derived(Parse(
        "<fontdef name='d' from='base'><italics>1</italics></fontdef>", &widget));
    ASSERT_NE(nullptr, derived);
    EXPECT_EQ(QString("DejaVu Sans"), derived->face().family());
    EXPECT_EQ(30, derived->face().pixelSize());
    EXPECT_EQ(QColor("#123456"), derived->color());
    EXPECT_TRUE(derived->face().italic());
    EXPECT_NE(local->GetHash(), derived->GetHash());

    // Without a parent, or with one that lacks it, the global font is the
    // base.
    ZorvUIType other(nullptr, "other");
    for (ZorvUIType *parent : {static_cast<ZorvUIType *>(nullptr), &other})
    {
        std::unique_ptr<ZorvFontProperties> from(Parse(
            "<fontdef name='e' from='base'><size>18</size></fontdef>", parent));
        ASSERT_NE(nullptr, from);
        EXPECT_EQ(QString("DejaVu Serif"), from->face().family());
        EXPECT_EQ(37, from->face().pixelSize());
    }
}

TEST_F(FontTest, MapsAndTheOlderToolkitsTable)
{
    std::unique_ptr<ZorvFontProperties> font(Parse(
        "<fontdef name='m' face='DejaVu Sans'><size>9</size><color>#00ff00</color>"
        "<shadowoffset>2,2</shadowoffset><shadowcolor>#000000</shadowcolor>"
        "</fontdef>"));
    ASSERT_NE(nullptr, font);

    FontMap map;
    EXPECT_FALSE(map.AddFont("", font.get()));
    EXPECT_FALSE(map.AddFont("m", nullptr));
    ASSERT_TRUE(map.AddFont("m", font.get()));
    ASSERT_NE(nullptr, map.GetFont("m"));
    EXPECT_NE(font.get(), map.GetFont("m"));
    EXPECT_EQ(nullptr, map.GetFont(""));
    EXPECT_EQ(nullptr, map.GetFont("x"));
    {
        DebugLogCapture log;
        EXPECT_FALSE(map.AddFont("m", font.get()));
        EXPECT_TRUE(log.Collect().contains("ZorvFontProperties: Already have a font: m"));
    }

    // Every map feeds the older widgets' table, a widget's one too.
    ASSERT_TRUE(globalFontMap.contains("m"));
    EXPECT_EQ(QColor("#00ff00"), globalFontMap["m"].color);
    EXPECT_EQ(QColor("#000000"), globalFontMap["m"].dropColor);
    EXPECT_EQ(QPoint(3, 3), globalFontMap["m"].shadowOffset);
    EXPECT_EQ(font->face(), globalFontMap["m"].face);

    std::unique_ptr<ZorvFontProperties> plain(Parse(
        "<fontdef name='m' face='DejaVu Serif'><size>9</size></fontdef>"));
    ZorvUIType widget(nullptr, "widget");
    ASSERT_TRUE(widget.AddFont("m", plain.get()));
    EXPECT_EQ(QString("DejaVu Serif"), globalFontMap["m"].face.family());
    EXPECT_FALSE(globalFontMap["m"].dropColor.isValid());
    EXPECT_EQ(QPoint(0, 0), globalFontMap["m"].shadowOffset);

    // A copy rescales; the stored definition keeps its theme size.
    map.Rescale(360);
    EXPECT_EQ(6, map.GetFont("m")->face().pixelSize());
    map.Clear();
    EXPECT_FALSE(map.Contains("m"));
    EXPECT_TRUE(globalFontMap.isEmpty());
}

TEST_F(FontTest, GlobalNamesAndWarnings)
{
    const QByteArray first = "<fontdef name='g' face='DejaVu Sans'><size>9</size></fontdef>";
    const QByteArray second = "<fontdef name='g' face='DejaVu Serif'><size>12</size></fontdef>";
    std::unique_ptr<ZorvFontProperties> font(Parse(first, nullptr, true));
    ASSERT_NE(nullptr, font);

    // The first definition stays, reported only when asked.
    {
        DebugLogCapture log;
        EXPECT_EQ(nullptr, Parse(second, nullptr, true, false));
        QByteArray out = log.Collect();
        EXPECT_FALSE(out.contains("Attempting to define"));
    }
    {
        DebugLogCapture log;
        EXPECT_EQ(nullptr, Parse(second, nullptr, true, true));
        EXPECT_TRUE(log.Collect().contains(
            "ZorvFontProperties: Attempting to define 'g'\n\t\t\twith face "
            "'DejaVu Serif', but it already exists with face 'DejaVu Sans'"));
    }
    EXPECT_EQ(QString("DejaVu Sans"), GetGlobalFontMap()->GetFont("g")->face().family());

    // The older element name still reads, with a warning.
    {
        DebugLogCapture log;
        font.reset(Parse("<font name='old' face='DejaVu Sans'><size>9</size></font>"));
        EXPECT_NE(nullptr, font);
        EXPECT_TRUE(log.Collect().contains(
            "ZorvFontProperties: File fonts.xml: Use of 'font' is deprecated in "
            "favour of 'fontdef'"));
    }

    // A face the system lacks is reported and the font kept.
    {
        DebugLogCapture log;
        font.reset(Parse("<fontdef name='x' face='NoSuchFaceAnywhere'><size>9</size>"
                         "</fontdef>"));
        ASSERT_NE(nullptr, font);
        QString got = QFontInfo(font->face()).family();
        EXPECT_TRUE(log.Collect().contains(
            QString("ZorvFontProperties: Failed to load 'NoSuchFaceAnywhere', "
                    "got '%1' instead").arg(got).toUtf8()));
    }
}

} // namespace
