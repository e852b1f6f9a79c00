#include "zorvdisplay.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

class QtScreens : public ZorvScreenSource
{
  public:
    int Count(void) const override
    {
        return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                   ? QGuiApplication::screens().size() : 0;
    }
    int Primary(void) const override
    {
        if (Count() == 0)
            return 0;
        int index = QGuiApplication::screens().indexOf(
            QGuiApplication::primaryScreen());
        return index < 0 ? 0 : index;
    }
    QRect Geometry(int screen) const override
    {
        QScreen *s = At(screen);
        return s ? s->geometry() : QRect();
    }
    QRect AvailableGeometry(int screen) const override
    {
        QScreen *s = At(screen);
        return s ? s->availableGeometry() : QRect();
    }
    QRect Desktop(void) const override
    {
        QRect all;
        for (int i = 0; i < Count(); ++i)
            all |= Geometry(i);
        return all;
    }

    QSize PhysicalSize(int screen) const override
    {
        QScreen *s = At(screen);
        return s ? s->physicalSize().toSize() : QSize();
    }
    double RefreshRate(int screen) const override
    {
        QScreen *s = At(screen);
        return s ? s->refreshRate() : 0.0;
    }

  private:
    QScreen *At(int screen) const
    {
        if (screen < 0 || screen >= Count())
            return nullptr;
        return QGuiApplication::screens().at(screen);
    }
};

QtScreens s_qtScreens;
ZorvScreenSource *s_source = nullptr;

} // namespace

int ZorvDisplay::GetNumberXineramaScreens(void)
{
    return Screens()->Count();
}

DisplayInfo ZorvDisplay::GetDisplayInfo(int /*video_rate*/)
{
    const ZorvScreenSource *screens = Screens();
    DisplayInfo info;
    if (screens->Count() <= 0)
        return info;
    int screen = screens->Primary();
    info.res = screens->Geometry(screen).size();
    info.rate = screens->RefreshRate(screen);
    QSize size = screens->PhysicalSize(screen);
    // Some platforms make up a size; a side of zero means they do not know.
    if (size.width() > 0 && size.height() > 0)
        info.size = size;
    return info;
}

ZorvScreenSource *ZorvDisplay::Screens(void)
{
    return s_source ? s_source : &s_qtScreens;
}

void ZorvDisplay::SetScreens(ZorvScreenSource *source)
{
    s_source = source;
}
