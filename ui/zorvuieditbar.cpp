#include "zorvuieditbar.h"

#include "widgetcopy_p.h"

ZorvUIEditBar::ZorvUIEditBar(ZorvUIType *parent, const QString &name)
    : ZorvUIType(parent, name)
{
}

void ZorvUIEditBar::CopyFrom(ZorvUIType *base)
{
    if (CastForCopy<ZorvUIEditBar>(this, base) != nullptr)
        ZorvUIType::CopyFrom(base);
}

void ZorvUIEditBar::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
