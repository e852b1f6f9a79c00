#include <gtest/gtest.h>

#include <QDomDocument>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QThread>

#include <vector>

#include "fuzzseed.h"
#include "uitesthelpers.h"
#include "xmlparsebase.h"

namespace
{

QDomElement Element(QDomDocument &doc, const QString &xml)
{
    WriteSeed("fuzz_themevalues", xml.toUtf8());
    EXPECT_TRUE(doc.setContent(xml));
    return doc.documentElement();
}

TEST(XMLParseBase, ParseBool)
{
    struct Case { const char *text; bool value; };
    const Case cases[] = {
        {"yes", true}, {"TRUE", true}, {"Yes", true}, {"1", true}, {"-3", true},
        {"no", false}, {"false", false}, {"", false}, {"0", false},
        {"1.5", false}, {"on", false}, {" 1", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XMLParseBase::parseBool(QString(c.text)), c.value) << c.text;
}

TEST(XMLParseBase, ParsePointAndRect)
{
    MainWindowGuard guard;

    ZorvPoint point = XMLParseBase::parsePoint(QString("10,,20"));
    EXPECT_TRUE(point.isValid());
    EXPECT_EQ(point.toQPoint(), QPoint(10, 20));

    for (const char *text : {"10", "1,2,3", ""})
        EXPECT_FALSE(XMLParseBase::parsePoint(QString(text)).isValid()) << text;

    ZorvRect rect = XMLParseBase::parseRect(QString("10,20,50%,40"));
    rect.CalculateArea(ZorvRect(0, 0, 210, 100));
    EXPECT_EQ(rect.toQRect(), QRect(10, 20, 100, 40));
    EXPECT_EQ(XMLParseBase::parseRect(QString("1,2,3")).toQRect(), QRect());

    // Scaling touches the pixel parts; the percentage is resolved later.
    GetZorvMainWindow()->SetScaling(2.0F, 3.0F);
    rect = XMLParseBase::parseRect(QString("10,20,50%,40"));
    rect.CalculateArea(ZorvRect(0, 0, 220, 100));
    EXPECT_EQ(rect.toQRect(), QRect(20, 60, 100, 120));
    point = XMLParseBase::parsePoint(QString("10,20"), false);
    EXPECT_EQ(point.toQPoint(), QPoint(10, 20));
}

TEST(XMLParseBase, ParseSize)
{
    MainWindowGuard guard;
    ZorvMainWindow *window = GetZorvMainWindow();
    window->SetUIScreenRect(QRect(10, 10, 1280, 720));
    window->SetScaling(2.0F, 2.0F);

    EXPECT_EQ(XMLParseBase::parseSize(QString("30,40")), QSize(60, 80));
    EXPECT_EQ(XMLParseBase::parseSize(QString("30,40,99"), false), QSize(30, 40));
    // The whole UI is already in screen pixels.
    EXPECT_EQ(XMLParseBase::parseSize(QString("-1,40")), QSize(1280, 720));
    EXPECT_EQ(XMLParseBase::parseSize(QString("30,-1")), QSize(1280, 720));

    for (const char *text : {"30", "50%,40", "a,b", ""})
        EXPECT_EQ(XMLParseBase::parseSize(QString(text), false), QSize(-1, -1)) << text;
    window->SetScaling(1.0F, 1.0F);
    EXPECT_EQ(XMLParseBase::parseSize(QString("50%,40")), QSize(-1, -1));
}

TEST(XMLParseBase, ParseAlignment)
{
    struct Case { const char *text; int flags; };
    const Case cases[] = {
        {"", 0x21},
        {"center,top", 0x84},
        {"allcenter", 0x84},
        {"right,bottom", 0x42},
        {"hcenter", 0x24},
        {"left,right", 0x22},
        {" Bottom , JUSTIFY ", 0x48},
        {"vcenter,unknown", 0x81},
    };
    for (const Case &c : cases)
    {
        WriteSeed("fuzz_themevalues", QByteArray(c.text));
        EXPECT_EQ(XMLParseBase::parseAlignment(QString(c.text)), c.flags) << c.text;
    }
}

TEST(XMLParseBase, ParseGradient)
{
    QDomDocument doc;
    QDomElement element = Element(doc,
        "<gradient start='#ff0000' end='#0000ff' alpha='100'>"
        "<stop position='50' color='#00ff00'/>"
        "<stop position='75' color='#ffffff' alpha='7'/>"
        "</gradient>");
    QBrush brush = XMLParseBase::parseGradient(element);
    const QGradient *gradient = brush.gradient();
    ASSERT_NE(gradient, nullptr);
    ASSERT_EQ(gradient->type(), QGradient::LinearGradient);
    EXPECT_EQ(gradient->coordinateMode(), QGradient::ObjectBoundingMode);

    // Vertical by default: top to bottom.
    const auto *linear = static_cast<const QLinearGradient *>(gradient);
    EXPECT_EQ(linear->start(), QPointF(0.5, 0.0));
    EXPECT_EQ(linear->finalStop(), QPointF(0.5, 1.0));

    QGradientStops stops = gradient->stops();
    ASSERT_EQ(stops.size(), 4);
    EXPECT_EQ(stops[0].first, 0.0);
    EXPECT_EQ(stops[0].second, QColor(255, 0, 0, 100));
    EXPECT_EQ(stops[1].first, 0.5);
    EXPECT_EQ(stops[1].second, QColor(0, 255, 0, 100));
    EXPECT_EQ(stops[2].second, QColor(255, 255, 255, 7));
    EXPECT_EQ(stops[3].first, 1.0);
    EXPECT_EQ(stops[3].second, QColor(0, 0, 255, 100));

    struct Direction { const char *name; QPointF start; QPointF end; };
    const Direction directions[] = {
        {"diagonal", {0, 0}, {1, 1}},
        {"horizontal", {0, 0.5}, {1, 0.5}},
    };
    for (const Direction &d : directions)
    {
        QDomDocument other;
        QDomElement e = Element(other, QString("<g direction='%1' start='red'/>").arg(d.name));
        QBrush b = XMLParseBase::parseGradient(e);
        const auto *g = static_cast<const QLinearGradient *>(b.gradient());
        EXPECT_EQ(g->start(), d.start) << d.name;
        EXPECT_EQ(g->finalStop(), d.end) << d.name;
    }

    QDomDocument radialDoc;
    QBrush radial = XMLParseBase::parseGradient(
        Element(radialDoc, "<g direction='radial'/>"));
    ASSERT_EQ(radial.gradient()->type(), QGradient::RadialGradient);
    const auto *r = static_cast<const QRadialGradient *>(radial.gradient());
    EXPECT_EQ(r->center(), QPointF(0.5, 0.5));
    EXPECT_EQ(r->radius(), 0.5);
    EXPECT_TRUE(r->stops().size() <= 2);
}

TEST(XMLParseBase, ParseTextAndFirstText)
{
    QDomDocument doc;
    QDomElement element = Element(doc,
        "<value>\n        First line\n        second part\\nnext line</value>");
    EXPECT_EQ(XMLParseBase::parseText(element),
              QString(" First line second part\nnext line"));

    // Only the first text node: text after a child element is not joined.
    QDomDocument mixed;
    QDomElement first = Element(mixed, "<value><b/>one<b/>two</value>");
    EXPECT_EQ(XMLParseBase::getFirstText(first), QString("one"));
    QDomDocument empty;
    EXPECT_EQ(XMLParseBase::getFirstText(Element(empty, "<value><b/></value>")),
              QString());
}

TEST(XMLParseBase, CreateColor)
{
    struct Case { const char *name; QColor color; };
    const Case cases[] = {
        {"BLUE", QColor(0, 0, 255)},
        {"blue", QColor(0, 0, 255)},
        {"lightgoldenrod", QColor(238, 221, 130)},
        // The X11 values, not the SVG ones.
        {"gray", QColor(190, 190, 190)},
        {"green", QColor(0, 255, 0)},
        {"purple", QColor(160, 32, 240)},
        {"GhostWhite", QColor(248, 248, 255)},
        {"grey50", QColor(127, 127, 127)},
        // Not in the classic list: left to Qt.
        {"crimson", QColor(220, 20, 60)},
        {"#ff0000", QColor(255, 0, 0)},
        {"#80ff0000", QColor(255, 0, 0, 128)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(createColor(c.name), c.color) << c.name;

    EXPECT_FALSE(createColor("notacolour").isValid());
    EXPECT_FALSE(createColor("").isValid());
}

TEST(XMLParseBase, CreateColorFromSeveralThreads)
{
    const char *names[] = {"snow4", "crimson", "navyblue", "#123456", "gray0"};
    std::vector<QThread *> threads;
    QAtomicInt mismatches(0);
    for (int t = 0; t < 4; ++t)
    {
        threads.push_back(QThread::create([&]() {
            for (int round = 0; round < 200; ++round)
            {
                for (const char *name : names)
                {
                    QColor color = createColor(name);
                    if (!color.isValid())
                        mismatches.fetchAndAddRelaxed(1);
                }
            }
        }));
    }
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads)
    {
        EXPECT_TRUE(thread->wait(60000));
        delete thread;
    }
    EXPECT_EQ(mismatches.loadRelaxed(), 0);
    EXPECT_EQ(createColor("snow4"), QColor(139, 137, 137));
}

} // namespace
