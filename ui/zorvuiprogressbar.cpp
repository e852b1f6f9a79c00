#include "zorvuiprogressbar.h"

#include "widgetcopy_p.h"

ZorvUIProgressBar::ZorvUIProgressBar(ZorvUIType *parent, const QString &name)
    : ZorvUIType(parent, name)
{
}

void ZorvUIProgressBar::CopyFrom(ZorvUIType *base)
{
    if (CastForCopy<ZorvUIProgressBar>(this, base) != nullptr)
        ZorvUIType::CopyFrom(base);
}

void ZorvUIProgressBar::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
