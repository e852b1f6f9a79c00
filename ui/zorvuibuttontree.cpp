#include "zorvuibuttontree.h"

#include "widgetcopy_p.h"

ZorvUIButtonTree::ZorvUIButtonTree(ZorvUIType *parent, const QString &name)
    : ZorvUIType(parent, name)
{
}

void ZorvUIButtonTree::CopyFrom(ZorvUIType *base)
{
    if (CastForCopy<ZorvUIButtonTree>(this, base) != nullptr)
        ZorvUIType::CopyFrom(base);
}

void ZorvUIButtonTree::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
