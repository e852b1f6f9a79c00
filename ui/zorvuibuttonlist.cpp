#include "zorvuibuttonlist.h"

#include "widgetcopy_p.h"

ZorvUIButtonList::ZorvUIButtonList(ZorvUIType *parent, const QString &name)
    : ZorvUIType(parent, name)
{
}

void ZorvUIButtonList::CopyFrom(ZorvUIType *base)
{
    if (CastForCopy<ZorvUIButtonList>(this, base) != nullptr)
        ZorvUIType::CopyFrom(base);
}

void ZorvUIButtonList::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
