#include "zorvuigroup.h"

ZorvUIGroup::ZorvUIGroup(ZorvUIType *parent, const QString &name)
    : ZorvUIComposite(parent, name)
{
}

void ZorvUIGroup::Reset(void)
{
    ZorvUIType::Reset();
}

void ZorvUIGroup::CopyFrom(ZorvUIType *base)
{
    // Only a group's definition fits a group.
    if (qobject_cast<ZorvUIGroup *>(base) == nullptr)
        return;
    ZorvUIComposite::CopyFrom(base);
}

void ZorvUIGroup::CreateCopy(ZorvUIType *parent)
{
    auto *group = new ZorvUIGroup(parent, objectName());
    group->CopyFrom(this);
}
