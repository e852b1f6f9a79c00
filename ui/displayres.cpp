#include "displayres.h"

#include <algorithm>
#include <cmath>

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"

DisplayRes *DisplayRes::s_instance = nullptr;
bool DisplayRes::s_locked = false;

// ---------------------------------------------------------------------------
// DisplayResScreen

DisplayResScreen::DisplayResScreen(int w, int h, int mw, int mh,
                                   double aspectRatio, double refreshRate)
    : m_width(w), m_height(h), m_width_mm(mw), m_height_mm(mh)
{
    SetAspectRatio(aspectRatio);
    if (refreshRate > 0)
        m_refreshRates.push_back(refreshRate);
}

DisplayResScreen::DisplayResScreen(int w, int h, int mw, int mh,
                                   const std::vector<double> &rr)
    : m_width(w), m_height(h), m_width_mm(mw), m_height_mm(mh),
      m_refreshRates(rr)
{
    SetAspectRatio(-1.0);
}

DisplayResScreen::DisplayResScreen(int w, int h, int mw, int mh,
                                   const std::vector<double> &rr,
                                   const std::map<double, short> &rr2)
    : m_realRates(rr2), m_width(w), m_height(h), m_width_mm(mw),
      m_height_mm(mh), m_refreshRates(rr), m_custom(true)
{
    SetAspectRatio(-1.0);
}

DisplayResScreen::DisplayResScreen(int w, int h, int mw, int mh,
                                   const double *rr, uint rr_length)
    : m_width(w), m_height(h), m_width_mm(mw), m_height_mm(mh)
{
    SetAspectRatio(-1.0);
    for (uint i = 0; i < rr_length; ++i)
        m_refreshRates.push_back(rr[i]);
    std::sort(m_refreshRates.begin(), m_refreshRates.end());
}

DisplayResScreen::DisplayResScreen(int w, int h, int mw, int mh,
                                   const short *rr, uint rr_length)
    : m_width(w), m_height(h), m_width_mm(mw), m_height_mm(mh)
{
    SetAspectRatio(-1.0);
    for (uint i = 0; i < rr_length; ++i)
        m_refreshRates.push_back(static_cast<double>(rr[i]));
    std::sort(m_refreshRates.begin(), m_refreshRates.end());
}

DisplayResScreen::DisplayResScreen(const QString &str)
{
    m_refreshRates.clear();
    QStringList slist = str.split(':');
    if (slist.size() < 4)
        slist = str.split(',');

    if (slist.size() >= 4)
    {
        m_width = slist[0].toInt();
        m_height = slist[1].toInt();
        m_width_mm = slist[2].toInt();
        m_height_mm = slist[3].toInt();
        if (slist.size() > 4)
            m_aspect = slist[4].toDouble();
        for (int i = 5; i < slist.size(); ++i)
            m_refreshRates.push_back(slist[i].toDouble());
    }
}

void DisplayResScreen::Init(void)
{
    m_width = m_height = m_width_mm = m_height_mm = 0;
    m_aspect = -1.0;
}

void DisplayResScreen::SetAspectRatio(double a)
{
    if (a > 0.0)
        m_aspect = a;
    else if (Height_mm())
        m_aspect = static_cast<double>(Width_mm()) / Height_mm();
}

double DisplayResScreen::AspectRatio(void) const
{
    if (m_aspect > 0.0)
        return m_aspect;
    if (Height_mm())
        return static_cast<double>(Width_mm()) / Height_mm();
    return 1.0;
}

void DisplayResScreen::AddRefreshRate(double rr)
{
    m_refreshRates.push_back(rr);
    std::sort(m_refreshRates.begin(), m_refreshRates.end());
}

void DisplayResScreen::SetRefreshRate(double rr)
{
    ClearRefreshRates();
    AddRefreshRate(rr);
}

QString DisplayResScreen::toString(void) const
{
    QString str = QString("%1:%2:%3:%4:%5")
                      .arg(m_width).arg(m_height).arg(m_width_mm)
                      .arg(m_height_mm).arg(m_aspect, 0, 'g', -1);
    for (double rate : m_refreshRates)
        str += QString(":%1").arg(rate, 0, 'g', -1);
    return str;
}

QStringList DisplayResScreen::Convert(const std::vector<DisplayResScreen> &dsr)
{
    QStringList slist;
    for (const auto &screen : dsr)
        slist += screen.toString();
    return slist;
}

std::vector<DisplayResScreen> DisplayResScreen::Convert(const QStringList &slist)
{
    std::vector<DisplayResScreen> dsr;
    for (const auto &text : slist)
        dsr.emplace_back(text);
    return dsr;
}

bool DisplayResScreen::compare_rates(double f1, double f2, double precision)
{
    return (f1 - precision < f2) && (f1 + precision > f2);
}

uint64_t DisplayResScreen::CalcKey(int w, int h, double rate)
{
    return (static_cast<uint64_t>(w) << 34) |
           (static_cast<uint64_t>(h) << 18) |
           // Extended precision, as keys stored by earlier builds were
           // made: 59.94 Hz keeps its truncated 59939.
           static_cast<uint64_t>(static_cast<long double>(rate) * 1000.0L);
}

// Whether mode rate r serves the wanted rate at this precision: equal, or
// close to a whole multiple of it.
static bool rate_fits(double rate, double r, double precision)
{
    double rem = std::fmod(r, rate);
    return DisplayResScreen::compare_rates(rate, r, precision) ||
           std::fabs(rate - rem) <= precision || rem <= precision;
}

int DisplayResScreen::FindBestMatch(const std::vector<DisplayResScreen> &dsr,
                                    const DisplayResScreen &d,
                                    double &target_rate)
{
    double videorate = d.RefreshRate();
    bool rate2x = false;

    // Twice the frame rate shows every frame twice without judder, so it
    // is preferred over the frame rate itself.
    if (videorate > 24.5 && videorate < 30.5)
    {
        rate2x = true;
        videorate *= 2.0;
    }

    for (size_t i = 0; i < dsr.size(); ++i)
    {
        if (dsr[i].Width() != d.Width() || dsr[i].Height() != d.Height())
            continue;

        const std::vector<double> &rates = dsr[i].RefreshRates();
        if (rates.empty() || videorate == 0.0)
            return static_cast<int>(i);

        bool again = true;
        while (again)
        {
            for (double precision : {0.001, 0.01, 0.1})
            {
                for (double r : rates)
                {
                    if (rate_fits(videorate, r, precision))
                    {
                        target_rate = r;
                        return static_cast<int>(i);
                    }
                }
            }

            double rounded = static_cast<double>(static_cast<int>(videorate + 0.5));
            for (double precision : {0.01, 0.1, 1.0})
            {
                for (double r : rates)
                {
                    if (rate_fits(rounded, r, precision))
                    {
                        target_rate = r;
                        return static_cast<int>(i);
                    }
                }
            }

            again = rate2x;
            if (rate2x)
            {
                videorate /= 2.0;
                rate2x = false;
            }
        }

        target_rate = rates.back();
        return static_cast<int>(i);
    }
    return -1;
}

uint64_t DisplayResScreen::FindBestScreen(
    const std::map<uint64_t, DisplayResScreen> &resmap,
    int iwidth, int iheight, double frate)
{
    auto decode = [](uint64_t key, int &w, int &h, double &r)
    {
        w = static_cast<int>((key >> 34) & 0xffff);
        h = static_cast<int>((key >> 18) & 0xffff);
        r = static_cast<double>(key & 0x3ffff) / 1000.0;
    };

    int w = 0;
    int h = 0;
    double r = 0.0;

    for (const auto &entry : resmap)
    {
        decode(entry.first, w, h, r);
        if (w == iwidth && h == iheight && compare_rates(frate, r, 0.01))
            return entry.first;
    }
    for (const auto &entry : resmap)
    {
        decode(entry.first, w, h, r);
        if (w == iwidth && h == iheight && r == 0.0)
            return entry.first;
    }
    for (const auto &entry : resmap)
    {
        decode(entry.first, w, h, r);
        if ((w == 0 && h == iheight &&
             (compare_rates(frate, r, 0.01) || r == 0.0)) ||
            (w == 0 && h == 0 && compare_rates(frate, r * 2.0, 0.01)) ||
            (w == 0 && h == 0 && compare_rates(frate, r, 0.01)))
            return entry.first;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// DisplayRes

DisplayRes *DisplayRes::GetDisplayRes(bool lock)
{
    if (lock && s_locked)
        return nullptr;
    if (s_instance && lock)
        s_locked = true;
    return s_instance;
}

void DisplayRes::Unlock(void)
{
    s_locked = false;
}

void DisplayRes::SwitchToDesktop(void)
{
    if (s_instance)
        s_instance->SwitchToGUI(DESKTOP);
}

void DisplayRes::SetInstance(DisplayRes *instance)
{
    s_instance = instance;
    s_locked = false;
}

bool DisplayRes::Initialize(void)
{
    int tW = 0;
    int tH = 0;
    int tW_mm = 0;
    int tH_mm = 0;
    double tAspect = 0.0;
    double tRate = 0.0;

    m_last.Init();
    m_curMode = GUI;
    m_pixelAspectRatio = 1.0;

    QueryDisplayInfo(tW, tH, tW_mm, tH_mm, tRate, m_pixelAspectRatio);
    m_mode[DESKTOP] = DisplayResScreen(tW, tH, tW_mm, tH_mm, -1.0, tRate);
    LOG(VB_GENERAL, LOG_NOTICE, QString("Desktop video mode: %1x%2 %3 Hz")
            .arg(tW).arg(tH).arg(tRate, 0, 'f', 3));

    tW = tH = 0;
    gCoreContext->GetResolutionSetting("GuiVidMode", tW, tH, tAspect, tRate);
    gCoreContext->GetResolutionSetting("DisplaySize", tW_mm, tH_mm);
    m_mode[GUI] = DisplayResScreen(tW, tH, tW_mm, tH_mm, -1.0, tRate);

    // Nothing to switch when the GUI mode is the desktop's own.
    if (m_mode[DESKTOP] == m_mode[GUI] && m_mode[GUI].RefreshRate() == 0.0)
        m_last = m_mode[DESKTOP];

    tW = tH = 0;
    gCoreContext->GetResolutionSetting("TVVidMode", tW, tH, tAspect, tRate);
    m_mode[VIDEO] = DisplayResScreen(tW, tH, tW_mm, tH_mm, tAspect, tRate);

    m_inSizeToOutputMode.clear();
    for (int i = 0; true; ++i)
    {
        int iw = 0;
        int ih = 0;
        int ow = 0;
        int oh = 0;
        double iaspect = 0.0;
        double oaspect = 0.0;
        double irate = 0.0;
        double orate = 0.0;

        gCoreContext->GetResolutionSetting("VidMode", iw, ih, iaspect, irate, i);
        gCoreContext->GetResolutionSetting("TVVidMode", ow, oh, oaspect, orate, i);

        if ((!iw && !ih && irate == 0.0) || !ih || !ow || !oh)
            break;

        uint64_t key = DisplayResScreen::CalcKey(iw, ih, irate);
        m_inSizeToOutputMode[key] =
            DisplayResScreen(ow, oh, tW_mm, tH_mm, oaspect, orate);
    }

    for (const auto &mode : GetVideoModes())
    {
        m_maxWidth = std::max(m_maxWidth, mode.Width());
        m_maxHeight = std::max(m_maxHeight, mode.Height());
    }
    LOG(VB_PLAYBACK, LOG_INFO, QString("max_width: %1 max_height: %2")
            .arg(m_maxWidth).arg(m_maxHeight));
    return true;
}

bool DisplayRes::SwitchToVideo(int iwidth, int iheight, double frate)
{
    tmode next_mode = VIDEO;
    DisplayResScreen next = m_mode[VIDEO];
    double target_rate = 0.0;

    uint64_t key = DisplayResScreen::FindBestScreen(m_inSizeToOutputMode,
                                                    iwidth, iheight, frate);
    if (key != 0)
    {
        next = m_inSizeToOutputMode[key];
        m_mode[CUSTOM_VIDEO] = next;
        next_mode = CUSTOM_VIDEO;
        LOG(VB_PLAYBACK, LOG_INFO, QString("Found custom screen override %1x%2")
                .arg(next.Width()).arg(next.Height()));
    }

    if (static_cast<int>(next.RefreshRate()) == 0)
    {
        LOG(VB_PLAYBACK, LOG_INFO, QString("Trying to match best refresh rate %1Hz")
                .arg(frate, 0, 'f', 3));
        next.SetRefreshRate(frate);
    }

    bool chg = MatchMode(next, target_rate);

    if (chg && !ApplyVideoMode(next.Width(), next.Height(), target_rate))
    {
        LOG(VB_GENERAL, LOG_ERR, QString("SwitchToVideo: Video size %1 x %2: "
                                         "xrandr failed for %3 x %4")
                .arg(iwidth).arg(iheight).arg(next.Width()).arg(next.Height()));
        return false;
    }

    Adopt(next_mode, next, target_rate);

    LOG(VB_PLAYBACK, LOG_INFO,
        QString("SwitchToVideo: Video size %1 x %2: \n"
                "    %7 displaying resolution %3 x %4, %5mm x %6mm")
            .arg(iwidth).arg(iheight).arg(GetWidth()).arg(GetHeight())
            .arg(GetPhysicalWidth()).arg(GetPhysicalHeight())
            .arg(chg ? "Switched to" : "Already"));
    return chg;
}

bool DisplayRes::MatchMode(DisplayResScreen &next, double &target_rate) const
{
    DisplayResScreen::FindBestMatch(GetVideoModes(), next, target_rate);
    bool chg = !(next == m_last) ||
               !DisplayResScreen::compare_rates(m_last.RefreshRate(),
                                                target_rate, 0.01);

    LOG(VB_GENERAL, LOG_INFO, QString("%1 %2x%3 %4 Hz")
            .arg(chg ? "Changing to" : "Using")
            .arg(next.Width()).arg(next.Height())
            .arg(target_rate, 0, 'f', 3));
    return chg;
}

void DisplayRes::Adopt(tmode mode, const DisplayResScreen &next,
                       double target_rate)
{
    m_curMode = mode;
    m_last = next;
    m_last.SetRefreshRate(target_rate);
}

bool DisplayRes::SwitchToGUI(tmode next_mode)
{
    DisplayResScreen next = m_mode[next_mode];
    double target_rate = 0.0;

    // A mode without a configured rate keeps the rate the display has.
    if (next.RefreshRate() == 0.0)
        next.SetRefreshRate(m_last.RefreshRate());

    bool chg = MatchMode(next, target_rate);

    if (chg && !ApplyVideoMode(next.Width(), next.Height(), target_rate))
    {
        LOG(VB_GENERAL, LOG_ERR, QString("SwitchToGUI: xrandr failed for "
                                         "%1x%2 %3  Hz")
                .arg(next.Width()).arg(next.Height())
                .arg(next.RefreshRate(), 0, 'f', 3));
        return false;
    }

    Adopt(next_mode, next, target_rate);

    LOG(VB_GENERAL, LOG_INFO, QString("SwitchToGUI: Switched to %1x%2 %3 Hz")
            .arg(GetWidth()).arg(GetHeight())
            .arg(GetRefreshRate(), 0, 'f', 3));
    return chg;
}

bool DisplayRes::SwitchToCustomGUI(int width, int height, short rate)
{
    m_mode[CUSTOM_GUI] = DisplayResScreen(width, height,
                                          m_mode[GUI].Width_mm(),
                                          m_mode[GUI].Height_mm(), -1.0,
                                          static_cast<double>(rate));
    return SwitchToGUI(CUSTOM_GUI);
}

std::vector<double> DisplayRes::GetRefreshRates(int width, int height) const
{
    double tr = 0.0;
    std::vector<double> empty;
    const DisplayResScreen scr(width, height, 0, 0, -1.0, 0.0);
    const DisplayResVector &modes = GetVideoModes();
    int i = DisplayResScreen::FindBestMatch(modes, scr, tr);
    if (i < 0)
        return empty;
    return modes[i].RefreshRates();
}

std::vector<DisplayResScreen> GetVideoModes(void)
{
    DisplayRes *display_res = DisplayRes::GetDisplayRes();
    if (display_res)
        return display_res->GetVideoModes();
    return {};
}
