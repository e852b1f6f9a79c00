#ifndef ZORVMAINWINDOW_H
#define ZORVMAINWINDOW_H

#include <QHash>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QStringList>
#include <QWidget>

#include "zorvuiexp.h"

class QKeyEvent;
class ZorvPainter;
class ZorvScreenStack;
class ZorvUIType;

// The window every themed screen is drawn into: the UI rectangle, the
// theme-to-screen multipliers, the frame period, its screen stacks, key
// bindings per context and one frame of the draw cycle. Jump points and
// the draw timer join it with the screens that need them.
class ZUI_PUBLIC ZorvMainWindow : public QWidget
{
    Q_OBJECT

  public:
    ZorvMainWindow();
    ~ZorvMainWindow() override;

    QRect GetUIScreenRect(void) const { return m_uiScreenRect; }
    void SetUIScreenRect(const QRect &rect) { m_uiScreenRect = rect; }

    // Themes are written for one size; these scale them to the real one.
    void SetScaling(float wmult, float hmult) { m_wmult = wmult; m_hmult = hmult; }
    int NormX(int x) const;
    int NormY(int y) const;
    QPoint NormPoint(const QPoint &point) const;
    QSize NormSize(const QSize &size) const;
    int NormalizeFontSize(int pointSize);

    int GetDrawInterval(void) const { return m_drawInterval; }
    void SetDrawInterval(int milliseconds) { m_drawInterval = milliseconds; }

    ZorvPainter *GetCurrentPainter(void) const { return m_painter; }
    void SetPainter(ZorvPainter *painter) { m_painter = painter; }
    QWidget *GetPaintWindow(void) { return this; }
    bool IsExitingToMain(void) const { return m_exitingToMain; }
    // Set while the window unwinds its screens back to the main menu.
    void SetExitingToMain(bool exiting) { m_exitingToMain = exiting; }
    void HandleTVPower(bool poweron);

    // Key bindings: keys is a list such as "Up,Ctrl+P" (QKeySequence text).
    void BindKey(const QString &context, const QString &action,
                 const QString &keys);
    bool TranslateKeyPress(const QString &context, QKeyEvent *e,
                           QStringList &actions, bool allowJumps = true);

    bool ScreenShot(int width = 0, int height = 0, QString filename = QString());

    // Stacks are drawn in the order they were added.
    void AddScreenStack(ZorvScreenStack *stack, bool main = false);
    ZorvScreenStack *GetMainStack(void) const { return m_mainStack; }
    ZorvScreenStack *GetStack(const QString &stackname) const;

    // One frame: every screen of every stack is pulsed, what they need
    // repainted is collected, and they are drawn through the window's
    // painter clipped to it. Returns the repainted region.
    QRegion DrawFrame(void);

  private:
    static int KeyCode(const QKeyEvent *e);

    QRect m_uiScreenRect {0, 0, 800, 600};
    float m_wmult {1.0F};
    float m_hmult {1.0F};
    int m_drawInterval {1000 / 60};
    ZorvPainter *m_painter {nullptr};
    bool m_exitingToMain {false};
    QHash<QString, QHash<int, QStringList>> m_keyBindings;
    QList<ZorvScreenStack *> m_stacks;
    ZorvScreenStack *m_mainStack {nullptr};
};

ZUI_PUBLIC ZorvMainWindow *GetZorvMainWindow(void);
ZUI_PUBLIC ZorvPainter *GetZorvPainter(void);

#endif // ZORVMAINWINDOW_H
