#include "zorvpainter.h"

#include "zorvimage.h"

void ZorvPainter::PushTransformation(const UIEffects & /*effects*/,
                                     QPointF /*centre*/)
{
}

void ZorvPainter::PopTransformation(void)
{
}

void ZorvPainter::DrawRect(const QRect & /*area*/, const QBrush & /*fillBrush*/,
                           const QPen & /*linePen*/, int /*alpha*/)
{
}

void ZorvPainter::DrawText(const QRect & /*area*/, const QString & /*msg*/,
                           int /*flags*/, const ZorvFontProperties & /*font*/,
                           int /*alpha*/, const QRect & /*boundRect*/)
{
}

void ZorvPainter::SetDebugMode(bool showBorders, bool showTypeNames)
{
    m_showBorders = showBorders;
    m_showTypeNames = showTypeNames;
}

ZorvImage *ZorvPainter::GetFormatImage(void)
{
    ZorvImage *image = GetFormatImagePriv();
    image->SetFileName("GetFormatImage");
    return image;
}

ZorvImage *ZorvPainter::GetFormatImagePriv(void)
{
    return new ZorvImage(this, "ZorvImage");
}
