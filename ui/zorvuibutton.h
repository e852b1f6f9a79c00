#ifndef ZORVUIBUTTON_H
#define ZORVUIBUTTON_H

#include "zorvuicomposite.h"

// A push button; its states and text arrive with the themed widgets.
class ZUI_PUBLIC ZorvUIButton : public ZorvUIComposite
{
    Q_OBJECT

  public:
    ZorvUIButton(ZorvUIType *parent, const QString &name);

    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;
};

#endif // ZORVUIBUTTON_H
