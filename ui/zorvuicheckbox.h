#ifndef ZORVUICHECKBOX_H
#define ZORVUICHECKBOX_H

#include "zorvuitype.h"

// A two-state box; its states arrive with the themed widgets.
class ZUI_PUBLIC ZorvUICheckBox : public ZorvUIType
{
    Q_OBJECT

  public:
    ZorvUICheckBox(ZorvUIType *parent, const QString &name);

    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;
};

#endif // ZORVUICHECKBOX_H
