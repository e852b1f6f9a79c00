#ifndef ZORVUITEXTEDIT_H
#define ZORVUITEXTEDIT_H

#include "zorvuitype.h"

// Editable text with a cursor; keys and content arrive with the text-input widgets.
class ZUI_PUBLIC ZorvUITextEdit : public ZorvUIType
{
    Q_OBJECT

  public:
    ZorvUITextEdit(ZorvUIType *parent, const QString &name);

    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;
};

#endif // ZORVUITEXTEDIT_H
