#ifndef ZORVUISCROLLBAR_H
#define ZORVUISCROLLBAR_H

#include "zorvuitype.h"

// A scroll position indicator; its range arrives with the list widgets.
class ZUI_PUBLIC ZorvUIScrollBar : public ZorvUIType
{
    Q_OBJECT

  public:
    ZorvUIScrollBar(ZorvUIType *parent, const QString &name);

    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;
};

#endif // ZORVUISCROLLBAR_H
