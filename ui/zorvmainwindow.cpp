#include "zorvmainwindow.h"

ZorvMainWindow::ZorvMainWindow()
{
    setObjectName("mainwindow");
}

int ZorvMainWindow::NormX(int x) const
{
    return static_cast<int>(x * m_wmult);
}

int ZorvMainWindow::NormY(int y) const
{
    return static_cast<int>(y * m_hmult);
}

QPoint ZorvMainWindow::NormPoint(const QPoint &point) const
{
    return {NormX(point.x()), NormY(point.y())};
}

QSize ZorvMainWindow::NormSize(const QSize &size) const
{
    return {NormX(size.width()), NormY(size.height())};
}

ZorvMainWindow *GetZorvMainWindow(void)
{
    // Made on first use, on the UI thread, and kept for the process.
    static auto *s_window = new ZorvMainWindow();
    return s_window;
}
