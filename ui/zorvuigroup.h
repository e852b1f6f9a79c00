#ifndef ZORVUIGROUP_H
#define ZORVUIGROUP_H

#include "zorvuicomposite.h"

// The theme's plain grouping widget: no content of its own, and name
// lookups descend into it.
class ZUI_PUBLIC ZorvUIGroup : public ZorvUIComposite
{
    Q_OBJECT

  public:
    ZorvUIGroup(ZorvUIType *parent, const QString &name);

    void Reset(void) override;
    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;
};

#endif // ZORVUIGROUP_H
