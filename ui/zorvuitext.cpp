#include "zorvuitext.h"

#include <QFontMetrics>
#include <QRegularExpression>

#include "widgetcopy_p.h"
#include "zorvpainter.h"

namespace
{
const QRegularExpression kField(QStringLiteral("%([^%\\s]+)%"));
} // namespace

ZorvUIText::ZorvUIText(ZorvUIType *parent, const QString &name)
    : ZorvUIType(parent, name)
{
    // Text shrinks its group around it unless the theme says otherwise.
    m_enableInitiator = true;
}

void ZorvUIText::SetText(const QString &text)
{
    if (text == m_message)
        return;

    m_message = text;
    SetRedraw();

    m_initiator = m_enableInitiator;
    SetMinArea(ZorvRect(ContentRect()));

    emit DependChanged(m_message.isEmpty());
}

void ZorvUIText::SetJustification(int justification)
{
    m_justification = justification;
    SetRedraw();
}

QRect ZorvUIText::ContentRect(void) const
{
    // Nothing to show needs no room; a group may vanish around it.
    if (m_message.isEmpty())
        return {};
    QFontMetrics metrics(m_font.face());
    return metrics.boundingRect(m_area.toQRect(),
                                m_justification | Qt::TextWordWrap, m_message);
}

void ZorvUIText::SetTextFromMap(const InfoMap &map)
{
    if (m_templateText.isEmpty())
    {
        if (map.contains(objectName()))
            SetText(map.value(objectName()));
        return;
    }

    QString text = m_templateText;
    QRegularExpressionMatchIterator it = kField.globalMatch(m_templateText);
    while (it.hasNext())
    {
        QRegularExpressionMatch match = it.next();
        text.replace(match.captured(0), map.value(match.captured(1)));
    }
    SetText(text);
}

bool ZorvUIText::UsesKeyOf(const InfoMap &map) const
{
    if (m_templateText.isEmpty())
        return map.contains(objectName());

    QRegularExpressionMatchIterator it = kField.globalMatch(m_templateText);
    while (it.hasNext())
    {
        if (map.contains(it.next().captured(1)))
            return true;
    }
    return false;
}

void ZorvUIText::ResetMap(const InfoMap &map)
{
    if (UsesKeyOf(map))
        SetText(m_defaultMessage);
}

void ZorvUIText::Reset(void)
{
    SetText(m_defaultMessage);
    ZorvUIType::Reset();
}

void ZorvUIText::DrawSelf(ZorvPainter *p, int xoffset, int yoffset, int alphaMod,
                          QRect /*clipRect*/)
{
    QRect area = m_area.toQRect().translated(xoffset, yoffset);
    p->DrawText(area, m_message, m_justification, m_font, CalcAlpha(alphaMod), area);
}

void ZorvUIText::CopyFrom(ZorvUIType *base)
{
    auto *text = CastForCopy<ZorvUIText>(this, base);
    if (text == nullptr)
        return;

    m_message = text->m_message;
    m_defaultMessage = text->m_defaultMessage;
    m_templateText = text->m_templateText;
    m_justification = text->m_justification;
    m_font = text->m_font;

    ZorvUIType::CopyFrom(base);
}

void ZorvUIText::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
