#include "zorvuishape.h"

#include "widgetcopy_p.h"

ZorvUIShape::ZorvUIShape(ZorvUIType *parent, const QString &name)
    : ZorvUIType(parent, name)
{
}

void ZorvUIShape::CopyFrom(ZorvUIType *base)
{
    if (CastForCopy<ZorvUIShape>(this, base) != nullptr)
        ZorvUIType::CopyFrom(base);
}

void ZorvUIShape::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
