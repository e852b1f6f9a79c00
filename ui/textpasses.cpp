#include "textpasses_p.h"

#include "zorvfontproperties.h"

QVector<TextPass> TextRenderPasses(const ZorvFontProperties &font,
                                   const QSize &size)
{
    QVector<TextPass> passes;
    QPoint offset;
    font.GetOffset(offset);
    const QRect box(0, 0, size.width(), size.height());

    if (font.hasShadow())
    {
        QPoint shadowOffset;
        QColor shadowColor;
        int shadowAlpha = 255;
        font.GetShadow(shadowOffset, shadowColor, shadowAlpha);
        shadowColor.setAlpha(shadowAlpha);
        passes.append({TextPass::Shadow, box.translated(shadowOffset + offset),
                       QPen(shadowColor)});
    }

    if (font.hasOutline())
    {
        QColor outlineColor;
        int outlineSize = 0;
        int outlineAlpha = 255;
        font.GetOutline(outlineColor, outlineSize, outlineAlpha);
        // Many faint passes build up a soft edge; the font's own outline
        // alpha would make every pass opaque.
        outlineColor.setAlpha(16);
        const QPen pen(outlineColor);

        QRect a = box.translated(offset.x() - outlineSize,
                                 offset.y() - outlineSize);
        passes.append({TextPass::Outline, a, pen});
        const QPoint steps[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        for (const QPoint &step : steps)
        {
            for (int i = 0; i < 2 * outlineSize; ++i)
            {
                a.translate(step);
                passes.append({TextPass::Outline, a, pen});
            }
        }
    }

    passes.append({TextPass::Text, box.translated(offset),
                   QPen(font.GetBrush(), 0, Qt::SolidLine, Qt::SquareCap,
                        Qt::BevelJoin)});
    return passes;
}
