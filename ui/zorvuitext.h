#ifndef ZORVUITEXT_H
#define ZORVUITEXT_H

#include "zorvfontproperties.h"
#include "zorvuicomposite.h"

// A line or block of themed text. The text may come from a template whose
// %name% fields are filled from a map; each change reports whether the
// widget is now empty (for widgets that depend on it) and the rectangle
// its text needs (for groups that shrink around it).
class ZUI_PUBLIC ZorvUIText : public ZorvUIType
{
    Q_OBJECT

  public:
    ZorvUIText(ZorvUIType *parent, const QString &name);

    virtual void SetText(const QString &text);
    QString GetText(void) const { return m_message; }
    void SetTemplateText(const QString &text) { m_templateText = text; }
    QString GetTemplateText(void) const { return m_templateText; }
    void SetJustification(int justification);

    void SetTextFromMap(const InfoMap &map);
    void ResetMap(const InfoMap &map);

    void Reset(void) override;
    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;

  protected:
    void DrawSelf(ZorvPainter *p, int xoffset, int yoffset, int alphaMod,
                  QRect clipRect) override;

  private:
    bool UsesKeyOf(const InfoMap &map) const;
    QRect ContentRect(void) const;

    QString m_message;
    QString m_defaultMessage;
    QString m_templateText;
    int m_justification {Qt::AlignLeft | Qt::AlignTop};
    ZorvFontProperties m_font;
};

#endif // ZORVUITEXT_H
