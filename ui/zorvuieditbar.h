#ifndef ZORVUIEDITBAR_H
#define ZORVUIEDITBAR_H

#include "zorvuitype.h"

// The bar of cut points while editing a recording; its regions arrive with the themed widgets.
class ZUI_PUBLIC ZorvUIEditBar : public ZorvUIType
{
    Q_OBJECT

  public:
    ZorvUIEditBar(ZorvUIType *parent, const QString &name);

    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;
};

#endif // ZORVUIEDITBAR_H
