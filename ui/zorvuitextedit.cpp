#include "zorvuitextedit.h"

#include "widgetcopy_p.h"

ZorvUITextEdit::ZorvUITextEdit(ZorvUIType *parent, const QString &name)
    : ZorvUIType(parent, name)
{
}

void ZorvUITextEdit::CopyFrom(ZorvUIType *base)
{
    if (CastForCopy<ZorvUITextEdit>(this, base) != nullptr)
        ZorvUIType::CopyFrom(base);
}

void ZorvUITextEdit::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
