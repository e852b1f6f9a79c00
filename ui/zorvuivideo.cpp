#include "zorvuivideo.h"

#include "widgetcopy_p.h"

ZorvUIVideo::ZorvUIVideo(ZorvUIType *parent, const QString &name)
    : ZorvUIType(parent, name)
{
}

void ZorvUIVideo::CopyFrom(ZorvUIType *base)
{
    if (CastForCopy<ZorvUIVideo>(this, base) != nullptr)
        ZorvUIType::CopyFrom(base);
}

void ZorvUIVideo::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
