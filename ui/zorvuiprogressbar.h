#ifndef ZORVUIPROGRESSBAR_H
#define ZORVUIPROGRESSBAR_H

#include "zorvuitype.h"

// A bar that fills with progress; its range arrives with the themed widgets.
class ZUI_PUBLIC ZorvUIProgressBar : public ZorvUIType
{
    Q_OBJECT

  public:
    ZorvUIProgressBar(ZorvUIType *parent, const QString &name);

    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;
};

#endif // ZORVUIPROGRESSBAR_H
