#ifndef ZORV_TEST_FAKESCREENS_H
#define ZORV_TEST_FAKESCREENS_H

#include <QRect>
#include <QVector>

#include "zorvdisplay.h"

// Screens a test lays out as it likes, for programs that link the UI
// library; Qt's offscreen platform has one. Each screen's available area
// leaves out a 40-pixel panel at its foot.
class FakeScreens : public ZorvScreenSource
{
  public:
    int Count(void) const override { return m_screens.size(); }
    int Primary(void) const override { return m_primary; }
    QRect Geometry(int s) const override { return m_screens.value(s); }
    QRect AvailableGeometry(int s) const override
    { return m_screens.value(s).adjusted(0, 0, 0, -40); }
    QRect Desktop(void) const override
    {
        QRect all;
        for (const auto &r : m_screens)
            all |= r;
        return all;
    }

    QVector<QRect> m_screens {QRect(0, 0, 1920, 1080)};
    int m_primary {0};
};

#endif
