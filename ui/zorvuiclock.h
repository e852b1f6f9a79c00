#ifndef ZORVUICLOCK_H
#define ZORVUICLOCK_H

#include "zorvuitype.h"

// The current time as text; its formats arrive with the themed widgets.
class ZUI_PUBLIC ZorvUIClock : public ZorvUIType
{
    Q_OBJECT

  public:
    ZorvUIClock(ZorvUIType *parent, const QString &name);

    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;
};

#endif // ZORVUICLOCK_H
