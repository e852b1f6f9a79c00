#include "zorvuicomposite.h"

#include "zorvuitext.h"

ZorvUIComposite::ZorvUIComposite(QObject *parent, const QString &name)
    : ZorvUIType(parent, name)
{
}

void ZorvUIComposite::SetTextFromMap(const InfoMap &infoMap)
{
    // Text inside a plain widget keeps its own text.
    for (ZorvUIType *child : qAsConst(m_childrenList))
    {
        if (auto *text = qobject_cast<ZorvUIText *>(child))
            text->SetTextFromMap(infoMap);
        else if (auto *composite = qobject_cast<ZorvUIComposite *>(child))
            composite->SetTextFromMap(infoMap);
    }
}

void ZorvUIComposite::ResetMap(const InfoMap &infoMap)
{
    if (infoMap.isEmpty())
        return;

    for (ZorvUIType *child : qAsConst(m_childrenList))
    {
        if (auto *text = qobject_cast<ZorvUIText *>(child))
            text->ResetMap(infoMap);
        else if (auto *composite = qobject_cast<ZorvUIComposite *>(child))
            composite->ResetMap(infoMap);
    }
}
