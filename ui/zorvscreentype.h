#ifndef ZORVSCREENTYPE_H
#define ZORVSCREENTYPE_H

#include <QEvent>
#include <QMultiMap>
#include <QRegion>
#include <QSemaphore>
#include <QString>

#include <atomic>

#include "zorvuicomposite.h"

class ZorvScreenStack;
class ZorvUIBusyDialog;

// Told when a screen's data has been gathered elsewhere. The toolkit only
// registers the type; screens that load through their own workers post it.
class ZUI_PUBLIC ScreenLoadCompletionEvent : public QEvent
{
  public:
    explicit ScreenLoadCompletionEvent(const QString &id)
        : QEvent(kEventType), m_id(id) {}

    QString GetId(void) const { return m_id; }

    static Type kEventType;

  private:
    QString m_id;
};

// One screen of the user interface: a composite that covers the UI area or
// part of it, lives on a screen stack, owns the keyboard focus among its
// widgets and handles the keys every screen shares. Its life: Create loads
// the theme window, Load gathers the data (perhaps on a worker thread
// behind a busy popup) and Init fills the widgets on the UI thread once
// the screen is on top.
class ZUI_PUBLIC ZorvScreenType : public ZorvUIComposite
{
    Q_OBJECT

  public:
    ZorvScreenType(ZorvScreenStack *parent, const QString &name,
                   bool fullscreen = true);
    ZorvScreenType(ZorvUIType *parent, const QString &name,
                   bool fullscreen = true);
    ~ZorvScreenType() override;

    virtual bool Create(void);

    bool IsFullscreen(void) const { return m_fullScreen; }
    void SetFullscreen(bool full) { m_fullScreen = full; }
    bool IsDeleting(void) const { return m_isDeleting; }
    void SetDeleting(bool deleting) { m_isDeleting = deleting; }
    bool IsLoading(void) const { return m_isLoading.load(); }
    bool IsLoaded(void) const { return m_isLoaded.load(); }
    bool IsInitialized(void) const { return m_isInitialized; }
    ZorvScreenStack *GetScreenStack(void) const { return m_screenStack; }
    ZorvUIType *GetFocusWidget(void) const { return m_currentFocusWidget; }

    void LoadInBackground(const QString &message = QString());
    void LoadInForeground(void);
    void ReloadInBackground(void);
    void doInit(void);

    void OpenBusyPopup(const QString &message = QString());
    void CloseBusyPopup(void);
    void SetBusyPopupMessage(const QString &message);
    void ResetBusyPopup(void);

    bool SetFocusWidget(ZorvUIType *widget = nullptr);
    void BuildFocusList(void);
    virtual bool NextPrevWidgetFocus(bool up_or_down);

    virtual void ShowMenu(void);
    virtual void aboutToHide(void);
    virtual void aboutToShow(void);

    bool keyPressEvent(QKeyEvent *event) override;
    bool gestureEvent(ZorvGestureEvent *event) override;
    ZorvPainter *GetPainter(void) override;

    // Load may run on a worker thread and must touch no widget; Init runs
    // on the UI thread once Load has finished.
    virtual void Load(void);
    virtual void Init(void);

    bool ParseElement(const QString &filename, QDomElement &element,
                      bool showWarnings) override;
    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;

  public slots:
    virtual void Close(void);

  signals:
    void Exiting(void);

  private:
    friend class ScreenLoadTask;

    void Construct(void);
    void FinishLoad(void);
    ZorvUIType *FocusCandidate(void) const;

    bool m_fullScreen {false};
    bool m_isDeleting {false};

    // Held while Load runs: taken on the UI thread, released by whichever
    // thread ran Load, so Init and deletion wait for a background load.
    QSemaphore m_loadLock {1};
    // A pool thread writes these while the stack reads them on the UI
    // thread.
    std::atomic<bool> m_isLoading {false};
    std::atomic<bool> m_isLoaded {false};
    bool m_isInitialized {false};

    ZorvUIType *m_currentFocusWidget {nullptr};
    QMultiMap<int, ZorvUIType *> m_focusWidgetList;

    ZorvScreenStack *m_screenStack {nullptr};
    ZorvUIBusyDialog *m_busyPopup {nullptr};

    QRegion m_savedMask;
};

#endif // ZORVSCREENTYPE_H
