// Theme text as a theme file may hold it: the bytes are read as the text of
// every value parser, as four comma-separated coordinates resolved against
// a parent and printed back, and, when they form XML, as a gradient, as
// display text, as the common elements of a widget (its animations then
// run for a few frames) and as the elements of a screen.
#include <cstddef>
#include <cstdint>

#include <QApplication>
#include <QDomDocument>
#include <QString>

#include "logging/zorvlogging.h"
#include "xmlparsebase.h"
#include "zorvmainwindow.h"
#include "zorvrect.h"
#include "zorvscreentype.h"
#include "zorvuitype.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// The font configuration library keeps what it loads for the process and
// drops its last pointers to some of it: not ours, and not a leak per input.
extern "C" const char *__lsan_default_suppressions(void)
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Corrupt input logs at every step; the text is not under test.
    verboseMask = 0;

    // Widgets need an application. Fonts and the platform's other
    // process-wide caches fill on first use and are kept for good: one
    // input run here, so that the fuzzing proper does not count them as
    // leaks.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    GetZorvMainWindow()->SetScaling(1.5F, 0.75F);
    const char warmUp[] =
        "<g direction='diagonal' start='red' end='#00ff00'><stop color='blue'/>"
        "<area>1,2,3,4</area><minsize>5,5</minsize>"
        "<animation><section><position start='-1,10%' end='5,5'/>"
        "<zoom start='1' end='2' easingcurve='InBack'/></section></animation></g>";
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(warmUp),
                           sizeof(warmUp) - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString text = QString::fromUtf8(bytes);

    (void)XMLParseBase::parseBool(text);
    (void)XMLParseBase::parseAlignment(text);
    (void)XMLParseBase::parseSize(text, true);
    (void)createColor(text);

    ZorvPoint point = XMLParseBase::parsePoint(text, true);
    point.CalculatePoint(ZorvRect(0, 0, 1920, 1080));
    (void)point.toString(true);

    ZorvRect rect = XMLParseBase::parseRect(text, true);
    rect.CalculateArea(ZorvRect(10, 10, 1280, 720));
    (void)rect.toString(true);
    (void)rect.topLeft().toString(true);
    rect.Reset();
    rect.CalculateArea(ZorvRect(0, 0, 7, 3));

    QDomDocument doc;
    if (!doc.setContent(bytes))
        return 0;
    QDomElement root = doc.documentElement();
    (void)XMLParseBase::parseGradient(root);
    (void)XMLParseBase::parseText(root);

    ZorvUIType parent(nullptr, "parent");
    parent.SetArea(ZorvRect(0, 0, 800, 600));
    ZorvUIType widget(&parent, "widget");
    for (QDomElement e = root.firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        (void)widget.ParseElement("fuzz.xml", e, false);
    widget.RecalculateArea(true);
    (void)widget.GetArea();
    widget.ActivateAnimations(ZorvUIAnimation::AboutToShow);
    widget.ActivateAnimations(ZorvUIAnimation::AboutToHide);
    for (int frame = 0; frame < 4; ++frame)
        widget.Pulse();

    ZorvScreenType screen(static_cast<ZorvUIType *>(nullptr), "screen");
    for (QDomElement e = root.firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        (void)screen.ParseElement("fuzz.xml", e, false);
    return 0;
}
