#include "zorvscreenstack.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include "events/zorvevent.h"
#include "zorvmainwindow.h"
#include "zorvpainter.h"
#include "zorvscreentype.h"

namespace
{
// Alpha step per frame of a fade: 13 frames from 0 to 255.
const int kFadeVal = 20;
// The new top screen's Init waits this long, so that its first frames are
// drawn before the work starts.
const int kInitDelayMs = 100;
} // namespace

ZorvScreenStack::ZorvScreenStack(ZorvMainWindow *parent, const QString &name,
                                 bool mainstack)
    : QObject(parent)
{
    setObjectName(name);
    if (parent != nullptr)
        parent->AddScreenStack(this, mainstack);

    EnableEffects();
}

ZorvScreenStack::~ZorvScreenStack()
{
    CheckDeletes(true);

    while (!m_children.isEmpty())
        PopScreen(m_children.back(), false, true);
}

ZorvMainWindow *ZorvScreenStack::Window(void) const
{
    auto *window = qobject_cast<ZorvMainWindow *>(parent());
    return window != nullptr ? window : GetZorvMainWindow();
}

ZorvPainter *ZorvScreenStack::GetPainter(void)
{
    return GetZorvPainter();
}

void ZorvScreenStack::EnableEffects(void)
{
    ZorvPainter *painter = GetPainter();
    m_doTransitions = painter != nullptr && painter->SupportsAlpha() &&
                      painter->SupportsAnimation();
}

// ---- Adding ----------------------------------------------------------------

void ZorvScreenStack::AddScreen(ZorvScreenType *screen, bool allowFade)
{
    if (screen == nullptr)
        return;

    m_doInit = false;

    if (m_topScreen != nullptr && screen->IsFullscreen())
        m_topScreen->aboutToHide();

    m_children.push_back(screen);

    if (allowFade && m_doTransitions)
    {
        m_newTop = screen;
        DoNewFadeTransition();
    }
    else
    {
        if (auto *widget = qobject_cast<QWidget *>(parent()))
            widget->update();
        RecalculateDrawOrder();
        if (!screen->IsInitialized())
            m_doInit = true;
    }

    screen->aboutToShow();
    m_topScreen = screen;
    emit topScreenChanged(screen);
}

void ZorvScreenStack::DoNewFadeTransition(void)
{
    m_inNewTransition = true;
    m_newTop->SetAlpha(0);
    m_newTop->AdjustAlpha(1, kFadeVal, 0, 255);

    if (m_newTop->IsFullscreen())
    {
        // Both are drawn while they cross-fade.
        for (ZorvScreenType *screen : qAsConst(m_drawOrder))
        {
            if (!screen->IsDeleting())
                screen->AdjustAlpha(1, -kFadeVal, 0, 255);
        }
        m_drawOrder.push_back(m_newTop);
    }
    else
    {
        RecalculateDrawOrder();
    }
}

void ZorvScreenStack::CheckNewFadeTransition(void)
{
    if (m_newTop == nullptr)
    {
        m_inNewTransition = false;
        return;
    }

    if (m_newTop->GetAlpha() > 254)
    {
        m_inNewTransition = false;
        if (!m_newTop->IsInitialized())
            m_doInit = true;
        m_newTop = nullptr;
        RecalculateDrawOrder();
    }
}

// ---- Popping ---------------------------------------------------------------

void ZorvScreenStack::PopScreen(ZorvScreenType *screen, bool allowFade,
                                bool deleteScreen)
{
    if (screen == nullptr)
        screen = m_topScreen;
    if (screen == nullptr || screen->IsDeleting())
        return;

    bool poppedFullscreen = screen->IsFullscreen();
    screen->aboutToHide();

    if (m_children.isEmpty())
        return;

    ZorvMainWindow *window = Window();
    screen->setParent(nullptr);

    const bool faded = allowFade && m_doTransitions;
    if (screen == m_topScreen && faded && !window->IsExitingToMain())
    {
        // It stays among the children, drawn while it fades out.
        screen->SetFullscreen(false);
        if (deleteScreen)
        {
            screen->SetDeleting(true);
            m_toDelete.push_back(screen);
        }
        screen->AdjustAlpha(1, -kFadeVal, 0, 255);
    }
    else
    {
        m_children.removeOne(screen);
        // A screen popped while it was fading in must not be looked at
        // by the next frame.
        if (m_newTop == screen)
            m_newTop = nullptr;
        if (deleteScreen)
            screen->deleteLater();
        screen = nullptr;

        window->update();
        if (window->IsExitingToMain())
        {
            QCoreApplication::postEvent(
                window, new QEvent(ZorvEvent::kExitToMainMenuEventType));
        }
    }

    m_topScreen = nullptr;
    RecalculateDrawOrder();

    if (screen != nullptr && !m_drawOrder.contains(screen))
        m_drawOrder.push_back(screen);

    if (!m_children.isEmpty())
    {
        for (ZorvScreenType *draw : qAsConst(m_drawOrder))
        {
            if (draw == screen || draw->IsDeleting())
                continue;
            m_topScreen = draw;
            draw->SetAlpha(255);
            if (poppedFullscreen)
                draw->aboutToShow();
        }
    }

    if (m_topScreen != nullptr)
    {
        m_topScreen->SetRedraw();
        if (!faded)
            emit topScreenChanged(m_topScreen);
    }
    else
    {
        // What lay under a closed popup must be repainted.
        ZorvScreenStack *mainStack = window->GetMainStack();
        if (mainStack != nullptr)
        {
            ZorvScreenType *mainTop = mainStack->GetTopScreen();
            if (mainTop != nullptr)
                mainTop->SetRedraw();
        }
        if (!faded)
            emit topScreenChanged(nullptr);
    }
}

void ZorvScreenStack::CheckDeletes(bool force)
{
    if (m_toDelete.isEmpty())
        return;

    bool deleted = false;
    int index = 0;
    while (index < m_toDelete.size())
    {
        ZorvScreenType *screen = m_toDelete.at(index);
        if (!force && screen->GetAlpha() > 0 && m_drawOrder.contains(screen))
        {
            ++index;
            continue;
        }

        m_children.removeOne(screen);
        if (m_newTop == screen)
            m_newTop = nullptr;
        m_toDelete.remove(index);
        delete screen;
        deleted = true;
        index = 0;
    }

    if (deleted)
    {
        RecalculateDrawOrder();
        emit topScreenChanged(GetTopScreen());
    }
}

// ---- Order and queries -----------------------------------------------------

ZorvScreenType *ZorvScreenStack::GetTopScreen(void) const
{
    if (m_topScreen != nullptr)
        return m_topScreen;
    if (!m_drawOrder.isEmpty())
        return m_drawOrder.back();
    return nullptr;
}

void ZorvScreenStack::RecalculateDrawOrder(void)
{
    m_drawOrder.clear();

    // A full screen hides everything below it.
    for (ZorvScreenType *screen : qAsConst(m_children))
    {
        if (screen->IsFullscreen())
            m_drawOrder.clear();
        m_drawOrder.push_back(screen);
    }
}

void ZorvScreenStack::GetDrawOrder(QVector<ZorvScreenType *> &screens)
{
    if (m_inNewTransition)
        CheckNewFadeTransition();
    CheckDeletes();

    screens = m_drawOrder;
}

void ZorvScreenStack::GetScreenList(QVector<ZorvScreenType *> &screens)
{
    if (m_inNewTransition)
        CheckNewFadeTransition();
    CheckDeletes();

    screens = m_children;
}

QString ZorvScreenStack::GetLocation(bool fullPath) const
{
    if (fullPath)
    {
        QStringList path;
        for (ZorvScreenType *screen : m_children)
        {
            if (!screen->IsDeleting())
                path << screen->objectName();
        }
        return path.join("/");
    }

    return m_topScreen != nullptr ? m_topScreen->objectName() : QString();
}

// ---- Initialisation --------------------------------------------------------

void ZorvScreenStack::ScheduleInitIfNeeded(void)
{
    if (m_doInit && m_topScreen != nullptr && !m_initTimerStarted &&
        !m_topScreen->IsLoading())
    {
        m_initTimerStarted = true;
        QTimer::singleShot(kInitDelayMs, this, &ZorvScreenStack::doInit);
    }
}

void ZorvScreenStack::doInit(void)
{
    if (m_doInit && m_topScreen != nullptr)
    {
        m_doInit = false;

        if (!m_topScreen->IsLoaded())
            m_topScreen->LoadInForeground();

        if (!m_topScreen->IsInitialized())
            m_topScreen->doInit();
    }
    m_initTimerStarted = false;
}
