#include "zorvuiwebbrowser.h"

#include "widgetcopy_p.h"

ZorvUIWebBrowser::ZorvUIWebBrowser(ZorvUIType *parent, const QString &name)
    : ZorvUIType(parent, name)
{
}

void ZorvUIWebBrowser::CopyFrom(ZorvUIType *base)
{
    if (CastForCopy<ZorvUIWebBrowser>(this, base) != nullptr)
        ZorvUIType::CopyFrom(base);
}

void ZorvUIWebBrowser::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
