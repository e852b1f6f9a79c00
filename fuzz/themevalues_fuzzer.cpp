// Theme text as a theme file may hold it: the bytes are read as the text of
// every value parser, as four comma-separated coordinates resolved against
// a parent and printed back, and, when they form XML, as a gradient, as
// display text and as the common elements of a widget.
#include <cstddef>
#include <cstdint>

#include <QApplication>
#include <QDomDocument>
#include <QString>

#include "fuzzcommon.h"
#include "xmlparsebase.h"
#include "zorvmainwindow.h"
#include "zorvrect.h"
#include "zorvuitype.h"

namespace
{
void EnsureApplication(void)
{
    static QApplication *s_app = nullptr;
    if (s_app != nullptr)
        return;
    static int s_argc = 1;
    static char s_name[] = "fuzz_themevalues";
    static char *s_argv[] = {s_name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    s_app = new QApplication(s_argc, s_argv);
    GetZorvMainWindow()->SetScaling(1.5F, 0.75F);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    EnsureApplication();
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
    return 0;
}
