#include "zorvscreentype.h"

#include <QCoreApplication>
#include <QDomElement>
#include <QKeyEvent>
#include <QRunnable>

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"
#include "threads/mthreadpool.h"
#include "xmlparsebase.h"
#include "zorvgestureevent.h"
#include "zorvmainwindow.h"
#include "zorvscreenstack.h"
#include "zorvuibusydialog.h"
#include "zorvuitext.h"

QEvent::Type ScreenLoadCompletionEvent::kEventType =
    static_cast<QEvent::Type>(QEvent::registerEventType());

namespace
{
// Only the frontend tells the backend which screens come and go.
void SendScreenEvent(const QString &what, const QString &name)
{
    if (QCoreApplication::applicationName() != "zorvfrontend" ||
        gCoreContext == nullptr)
        return;
    gCoreContext->SendSystemEvent(QString("SCREEN_TYPE %1 %2").arg(what, name));
}
} // namespace

// Runs a screen's Load on a pool thread; the screen's load lock, taken on
// the UI thread, is released here once the data is in.
class ScreenLoadTask : public QRunnable
{
  public:
    explicit ScreenLoadTask(ZorvScreenType &parent) : m_parent(parent) {}

    void run(void) override
    {
        m_parent.Load();
        m_parent.FinishLoad();
        m_parent.m_loadLock.release();
    }

  private:
    ZorvScreenType &m_parent;
};

ZorvScreenType::ZorvScreenType(ZorvScreenStack *parent, const QString &name,
                               bool fullscreen)
    : ZorvUIComposite(parent, name),
      m_fullScreen(fullscreen),
      m_screenStack(parent)
{
    Construct();
}

ZorvScreenType::ZorvScreenType(ZorvUIType *parent, const QString &name,
                               bool fullscreen)
    : ZorvUIComposite(parent, name),
      m_fullScreen(fullscreen)
{
    Construct();
}

void ZorvScreenType::Construct(void)
{
    // The whole UI until the theme says otherwise; nothing is drawn yet, so
    // there is nothing to resolve or repaint.
    m_area = ZorvRect(GetZorvMainWindow()->GetUIScreenRect());
    SendScreenEvent("CREATED", objectName());
}

ZorvScreenType::~ZorvScreenType()
{
    SendScreenEvent("DESTROYED", objectName());

    // A background Load still uses this screen.
    m_loadLock.acquire();
    m_currentFocusWidget = nullptr;
    emit Exiting();
    m_loadLock.release();
}

bool ZorvScreenType::Create(void)
{
    return true;
}

void ZorvScreenType::Load(void)
{
}

void ZorvScreenType::Init(void)
{
}

void ZorvScreenType::ShowMenu(void)
{
}

// ---- Loading ---------------------------------------------------------------

void ZorvScreenType::LoadInBackground(const QString &message)
{
    m_loadLock.acquire();
    m_isLoading = true;
    m_isLoaded = false;

    if (m_screenStack != nullptr)
        m_screenStack->AllowReInit();

    OpenBusyPopup(message);

    MThreadPool::globalInstance()->start(new ScreenLoadTask(*this),
                                         "ScreenLoad", 0);
}

void ZorvScreenType::LoadInForeground(void)
{
    m_loadLock.acquire();
    m_isLoading = true;
    m_isLoaded = false;

    if (m_screenStack != nullptr)
        m_screenStack->AllowReInit();

    Load();
    FinishLoad();
    m_loadLock.release();
}

void ZorvScreenType::FinishLoad(void)
{
    m_isLoaded = true;
    m_isLoading = false;
}

void ZorvScreenType::ReloadInBackground(void)
{
    m_isInitialized = false;
    LoadInBackground();
}

void ZorvScreenType::doInit(void)
{
    m_loadLock.acquire();
    CloseBusyPopup();
    Init();
    m_isInitialized = true;
    m_loadLock.release();
}

// ---- Busy popup ------------------------------------------------------------

void ZorvScreenType::OpenBusyPopup(const QString &message)
{
    if (m_busyPopup != nullptr)
        return;

    ZorvScreenStack *popupStack = GetZorvMainWindow()->GetStack("popup stack");
    if (popupStack == nullptr)
        return;

    QString text = message.isEmpty() ? tr("Loading...") : message;
    m_busyPopup = new ZorvUIBusyDialog(text, popupStack,
                                       "zorvscreentypebusydialog");
    if (m_busyPopup->Create())
        popupStack->AddScreen(m_busyPopup, false);
}

void ZorvScreenType::CloseBusyPopup(void)
{
    if (m_busyPopup != nullptr)
        m_busyPopup->Close();
    m_busyPopup = nullptr;
}

void ZorvScreenType::SetBusyPopupMessage(const QString &message)
{
    if (m_busyPopup != nullptr)
        m_busyPopup->SetMessage(message);
}

void ZorvScreenType::ResetBusyPopup(void)
{
    if (m_busyPopup != nullptr)
        m_busyPopup->Reset();
}

// ---- Focus -----------------------------------------------------------------

ZorvUIType *ZorvScreenType::FocusCandidate(void) const
{
    for (ZorvUIType *widget : m_focusWidgetList)
    {
        if (widget->CanTakeFocus() && widget->IsVisible())
            return widget;
    }
    return nullptr;
}

bool ZorvScreenType::SetFocusWidget(ZorvUIType *widget)
{
    if (widget == nullptr || !widget->IsVisible())
    {
        widget = FocusCandidate();
        if (widget == nullptr)
            return false;
    }

    if (widget == m_currentFocusWidget)
        return true;

    auto *helpText = qobject_cast<ZorvUIText *>(GetChild("helptext"));
    if (helpText != nullptr)
        helpText->Reset();

    if (m_currentFocusWidget != nullptr)
        m_currentFocusWidget->LoseFocus();
    m_currentFocusWidget = widget;
    m_currentFocusWidget->TakeFocus();

    if (helpText != nullptr && !widget->GetHelpText().isEmpty())
        helpText->SetText(widget->GetHelpText());

    return true;
}

void ZorvScreenType::BuildFocusList(void)
{
    m_focusWidgetList.clear();
    m_currentFocusWidget = nullptr;

    AddFocusableChildrenToList(m_focusWidgetList);

    if (!m_focusWidgetList.isEmpty())
        SetFocusWidget(nullptr);
}

bool ZorvScreenType::NextPrevWidgetFocus(bool up_or_down)
{
    if (m_currentFocusWidget == nullptr || m_focusWidgetList.isEmpty())
        return SetFocusWidget(nullptr);

    // Walk on from the current widget, wrapping round once; the current
    // widget itself may be where the walk ends.
    const QList<ZorvUIType *> order = m_focusWidgetList.values();
    const int count = order.size();
    bool reachedCurrent = false;
    bool looped = false;
    int index = up_or_down ? 0 : count - 1;
    const int step = up_or_down ? 1 : -1;

    while (true)
    {
        if (index < 0 || index >= count)
        {
            if (looped)
                return false;
            looped = true;
            index = up_or_down ? 0 : count - 1;
            continue;
        }

        ZorvUIType *widget = order.at(index);
        if ((looped || reachedCurrent) && widget->IsVisible() &&
            widget->IsEnabled())
            return SetFocusWidget(widget);

        if (widget == m_currentFocusWidget)
            reachedCurrent = true;

        index += step;
    }
}

// ---- Showing and hiding ----------------------------------------------------

void ZorvScreenType::aboutToShow(void)
{
    if (!m_fullScreen)
    {
        // A partial screen over a masked window widens the mask by its area
        // for as long as it shows.
        QWidget *paintWindow = GetZorvMainWindow()->GetPaintWindow();
        if (paintWindow != nullptr && !paintWindow->mask().isEmpty())
        {
            m_savedMask = paintWindow->mask();
            paintWindow->setMask(m_savedMask.united(GetArea().toQRect()));
        }
    }
    ActivateAnimations(ZorvUIAnimation::AboutToShow);
}

void ZorvScreenType::aboutToHide(void)
{
    if (!m_fullScreen)
    {
        QWidget *paintWindow = GetZorvMainWindow()->GetPaintWindow();
        if (paintWindow != nullptr && !paintWindow->mask().isEmpty() &&
            !m_savedMask.isEmpty())
            paintWindow->setMask(m_savedMask);
    }
    ActivateAnimations(ZorvUIAnimation::AboutToHide);
}

void ZorvScreenType::Close(void)
{
    CloseBusyPopup();
    if (m_screenStack != nullptr)
        m_screenStack->PopScreen(this, true, true);
}

// ---- Input -----------------------------------------------------------------

bool ZorvScreenType::keyPressEvent(QKeyEvent *event)
{
    if (m_currentFocusWidget != nullptr &&
        m_currentFocusWidget->keyPressEvent(event))
        return true;

    ZorvMainWindow *window = GetZorvMainWindow();
    QStringList actions;
    bool handled = window->TranslateKeyPress("Global", event, actions);

    for (int i = 0; i < actions.size() && !handled; ++i)
    {
        const QString &action = actions.at(i);
        handled = true;

        if (action == "LEFT" || action == "UP" || action == "PREVIOUS")
        {
            handled = NextPrevWidgetFocus(false);
        }
        else if (action == "RIGHT" || action == "DOWN" || action == "NEXT")
        {
            handled = NextPrevWidgetFocus(true);
        }
        else if (action == "ESCAPE")
        {
            Close();
        }
        else if (action == "MENU")
        {
            ShowMenu();
        }
        else if (action.startsWith("SYSEVENT"))
        {
            if (gCoreContext != nullptr)
                gCoreContext->SendSystemEvent(QString("KEY_%1").arg(action.mid(8)));
        }
        else if (action == "SCREENSHOT")
        {
            window->ScreenShot(0, 0, QString());
        }
        else if (action == "TVPOWERON")
        {
            window->HandleTVPower(true);
        }
        else if (action == "TVPOWEROFF")
        {
            window->HandleTVPower(false);
        }
        else
        {
            handled = false;
        }
    }

    return handled;
}

bool ZorvScreenType::gestureEvent(ZorvGestureEvent *event)
{
    // The right button asks for the menu wherever it is pressed.
    if (event->GetGesture() == ZorvGestureEvent::Click &&
        event->GetButton() == Qt::RightButton)
    {
        ShowMenu();
        return true;
    }

    ZorvUIType *clicked = GetChildAt(event->GetPosition());
    if (clicked == nullptr || !clicked->IsEnabled())
        return false;

    SetFocusWidget(clicked);
    return clicked->gestureEvent(event);
}

ZorvPainter *ZorvScreenType::GetPainter(void)
{
    return m_painter != nullptr ? m_painter : GetZorvPainter();
}

// ---- Theme definitions -----------------------------------------------------

bool ZorvScreenType::ParseElement(const QString &filename, QDomElement &element,
                                  bool showWarnings)
{
    if (element.tagName() != "area")
        return ZorvUIComposite::ParseElement(filename, element, showWarnings);

    // -1 centres the screen on that axis.
    const QRect screenArea = GetZorvMainWindow()->GetUIScreenRect();
    const ZorvRect written = XMLParseBase::parseRect(element, false);
    ZorvRect rect = XMLParseBase::parseRect(element);

    if (written.x() == -1)
        rect.moveLeft((screenArea.width() - rect.width()) / 2);
    if (written.y() == -1)
        rect.moveTop((screenArea.height() - rect.height()) / 2);

    SetArea(rect);

    m_fullScreen = m_area.width() >= screenArea.width() &&
                   m_area.height() >= screenArea.height();
    return true;
}

void ZorvScreenType::CopyFrom(ZorvUIType *base)
{
    auto *screen = qobject_cast<ZorvScreenType *>(base);
    if (screen == nullptr)
    {
        LOG(VB_GENERAL, LOG_ERR, "ERROR, bad parsing");
        return;
    }

    m_fullScreen = screen->m_fullScreen;
    m_isDeleting = false;

    ZorvUIComposite::CopyFrom(base);

    ConnectDependants(true);
    BuildFocusList();
}

void ZorvScreenType::CreateCopy(ZorvUIType * /*parent*/)
{
    LOG(VB_GENERAL, LOG_ERR, "CreateCopy called on screentype - bad.");
}
