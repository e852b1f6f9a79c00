#include "zorvuibutton.h"

#include "widgetcopy_p.h"

ZorvUIButton::ZorvUIButton(ZorvUIType *parent, const QString &name)
    : ZorvUIComposite(parent, name)
{
}

void ZorvUIButton::CopyFrom(ZorvUIType *base)
{
    if (CastForCopy<ZorvUIButton>(this, base) != nullptr)
        ZorvUIComposite::CopyFrom(base);
}

void ZorvUIButton::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
