#ifndef ZORVMAINWINDOW_H
#define ZORVMAINWINDOW_H

#include <QRect>
#include <QWidget>

#include "zorvuiexp.h"

// The window every themed screen is drawn into. For now it carries what the
// widget toolkit asks of it: the UI rectangle and the theme-to-screen
// multipliers; stacks, key bindings and the draw cycle come with it later.
class ZUI_PUBLIC ZorvMainWindow : public QWidget
{
    Q_OBJECT

  public:
    ZorvMainWindow();

    QRect GetUIScreenRect(void) const { return m_uiScreenRect; }
    void SetUIScreenRect(const QRect &rect) { m_uiScreenRect = rect; }

    // Themes are written for one size; these scale them to the real one.
    void SetScaling(float wmult, float hmult) { m_wmult = wmult; m_hmult = hmult; }
    int NormX(int x) const;
    int NormY(int y) const;
    QPoint NormPoint(const QPoint &point) const;
    QSize NormSize(const QSize &size) const;

  private:
    QRect m_uiScreenRect {0, 0, 800, 600};
    float m_wmult {1.0F};
    float m_hmult {1.0F};
};

ZUI_PUBLIC ZorvMainWindow *GetZorvMainWindow(void);

#endif // ZORVMAINWINDOW_H
