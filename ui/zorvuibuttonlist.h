#ifndef ZORVUIBUTTONLIST_H
#define ZORVUIBUTTONLIST_H

#include "zorvuitype.h"

// A list of buttons the user moves through; items, scrolling and selection arrive with the themed lists.
class ZUI_PUBLIC ZorvUIButtonList : public ZorvUIType
{
    Q_OBJECT

  public:
    ZorvUIButtonList(ZorvUIType *parent, const QString &name);

    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;
};

#endif // ZORVUIBUTTONLIST_H
