#include "zorvuiscrollbar.h"

#include "widgetcopy_p.h"

ZorvUIScrollBar::ZorvUIScrollBar(ZorvUIType *parent, const QString &name)
    : ZorvUIType(parent, name)
{
}

void ZorvUIScrollBar::CopyFrom(ZorvUIType *base)
{
    if (CastForCopy<ZorvUIScrollBar>(this, base) != nullptr)
        ZorvUIType::CopyFrom(base);
}

void ZorvUIScrollBar::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
