#ifndef ZORVUISPINBOX_H
#define ZORVUISPINBOX_H

#include "zorvuitype.h"

// A numeric chooser; its range and list arrive with the list widgets.
class ZUI_PUBLIC ZorvUISpinBox : public ZorvUIType
{
    Q_OBJECT

  public:
    ZorvUISpinBox(ZorvUIType *parent, const QString &name);

    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;
};

#endif // ZORVUISPINBOX_H
