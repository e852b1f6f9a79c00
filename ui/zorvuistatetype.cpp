#include "zorvuistatetype.h"

#include "widgetcopy_p.h"

ZorvUIStateType::ZorvUIStateType(ZorvUIType *parent, const QString &name)
    : ZorvUIComposite(parent, name)
{
}

void ZorvUIStateType::CopyFrom(ZorvUIType *base)
{
    if (CastForCopy<ZorvUIStateType>(this, base) != nullptr)
        ZorvUIComposite::CopyFrom(base);
}

void ZorvUIStateType::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
