#include "zorvuispinbox.h"

#include "widgetcopy_p.h"

ZorvUISpinBox::ZorvUISpinBox(ZorvUIType *parent, const QString &name)
    : ZorvUIType(parent, name)
{
}

void ZorvUISpinBox::CopyFrom(ZorvUIType *base)
{
    if (CastForCopy<ZorvUISpinBox>(this, base) != nullptr)
        ZorvUIType::CopyFrom(base);
}

void ZorvUISpinBox::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
