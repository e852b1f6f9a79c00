#ifndef TEXTPASSES_P_H
#define TEXTPASSES_P_H

#include <QPen>
#include <QRect>
#include <QSize>
#include <QVector>

#include "zorvuiexp.h"

class ZorvFontProperties;

// One drawText call of a rendered string: where the text box goes and the
// pen it is drawn with.
struct TextPass
{
    enum Kind { Shadow, Outline, Text };
    Kind  kind {Text};
    QRect rect;
    QPen  pen;
};

// The passes that render a string of the font into an image of the given
// size, in drawing order: the shadow, the outline traced around the text
// one pixel at a time, then the text itself.
ZUI_PUBLIC QVector<TextPass> TextRenderPasses(const ZorvFontProperties &font,
                                              const QSize &size);

#endif // TEXTPASSES_P_H
