#include "zorvuicheckbox.h"

#include "widgetcopy_p.h"

ZorvUICheckBox::ZorvUICheckBox(ZorvUIType *parent, const QString &name)
    : ZorvUIType(parent, name)
{
}

void ZorvUICheckBox::CopyFrom(ZorvUIType *base)
{
    if (CastForCopy<ZorvUICheckBox>(this, base) != nullptr)
        ZorvUIType::CopyFrom(base);
}

void ZorvUICheckBox::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
