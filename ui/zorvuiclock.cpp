#include "zorvuiclock.h"

#include "widgetcopy_p.h"

ZorvUIClock::ZorvUIClock(ZorvUIType *parent, const QString &name)
    : ZorvUIType(parent, name)
{
}

void ZorvUIClock::CopyFrom(ZorvUIType *base)
{
    if (CastForCopy<ZorvUIClock>(this, base) != nullptr)
        ZorvUIType::CopyFrom(base);
}

void ZorvUIClock::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
