#include "zorvscreenstack.h"

#include "zorvmainwindow.h"
#include "zorvuitype.h"

ZorvScreenStack::ZorvScreenStack(ZorvMainWindow *parent, const QString &name,
                                 bool mainstack)
    : QObject(parent)
{
    setObjectName(name);
    if (parent != nullptr)
        parent->AddScreenStack(this, mainstack);
}

void ZorvScreenStack::AddScreen(ZorvUIType *screen, bool /*allowFade*/)
{
    if (screen != nullptr)
        m_children.push_back(screen);
}

void ZorvScreenStack::GetDrawOrder(QVector<ZorvUIType *> &screens)
{
    screens = m_children;
}

void ZorvScreenStack::ScheduleInitIfNeeded(void)
{
    // Nothing waits for initialisation yet.
}
