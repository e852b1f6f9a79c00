#include "zorvuiguidegrid.h"

#include "widgetcopy_p.h"

ZorvUIGuideGrid::ZorvUIGuideGrid(ZorvUIType *parent, const QString &name)
    : ZorvUIType(parent, name)
{
}

void ZorvUIGuideGrid::CopyFrom(ZorvUIType *base)
{
    if (CastForCopy<ZorvUIGuideGrid>(this, base) != nullptr)
        ZorvUIType::CopyFrom(base);
}

void ZorvUIGuideGrid::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
