#ifndef DISPLAYRES_H
#define DISPLAYRES_H

#include <QMap>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "zorvuiexp.h"

// One display mode: its size in pixels and millimetres, its aspect ratio
// and the refresh rates it offers, lowest first.
class ZUI_PUBLIC DisplayResScreen
{
  public:
    DisplayResScreen(void) = default;
    DisplayResScreen(int w, int h, int mw, int mh, double aspectRatio,
                     double refreshRate);
    DisplayResScreen(int w, int h, int mw, int mh,
                     const std::vector<double> &rr);
    DisplayResScreen(int w, int h, int mw, int mh,
                     const std::vector<double> &rr,
                     const std::map<double, short> &rr2);
    DisplayResScreen(int w, int h, int mw, int mh,
                     const double *rr, uint rr_length);
    DisplayResScreen(int w, int h, int mw, int mh,
                     const short *rr, uint rr_length);
    explicit DisplayResScreen(const QString &str);

    void Init(void);

    int Width(void) const { return m_width; }
    int Height(void) const { return m_height; }
    int Width_mm(void) const { return m_width_mm; }
    int Height_mm(void) const { return m_height_mm; }
    bool Custom(void) const { return m_custom; }
    void SetCustom(bool b) { m_custom = b; }

    void SetAspectRatio(double a);
    double AspectRatio(void) const;

    double RefreshRate(void) const
    { return m_refreshRates.empty() ? 0.0 : m_refreshRates[0]; }
    const std::vector<double> &RefreshRates(void) const
    { return m_refreshRates; }
    const std::map<double, short> &RealRates(void) const
    { return m_realRates; }
    void AddRefreshRate(double rr);
    void SetRefreshRate(double rr);
    void ClearRefreshRates(void) { m_refreshRates.clear(); }

    QString toString(void) const;
    static QStringList Convert(const std::vector<DisplayResScreen> &dsr);
    static std::vector<DisplayResScreen> Convert(const QStringList &slist);

    static bool compare_rates(double f1, double f2, double precision = 0.01);
    static uint64_t CalcKey(int w, int h, double rate);
    static int FindBestMatch(const std::vector<DisplayResScreen> &dsr,
                             const DisplayResScreen &d, double &target_rate);
    static uint64_t FindBestScreen(
        const std::map<uint64_t, DisplayResScreen> &resmap,
        int iwidth, int iheight, double frate);

    bool operator==(const DisplayResScreen &b) const
    { return m_width == b.m_width && m_height == b.m_height; }
    bool operator<(const DisplayResScreen &b) const
    {
        if (m_width < b.m_width)
            return true;
        return m_height < b.m_height;
    }

  private:
    std::map<double, short> m_realRates;
    int    m_width {0};
    int    m_height {0};
    int    m_width_mm {0};
    int    m_height_mm {0};
    double m_aspect {-1.0};
    std::vector<double> m_refreshRates;
    bool   m_custom {false};
};

using DisplayResVector = std::vector<DisplayResScreen>;
using DisplayResMap = std::map<uint64_t, DisplayResScreen>;

// Chooses display modes for the GUI, for a video and for the desktop. How
// modes are listed, read and set belongs to a platform's subclass; with
// none registered, GetDisplayRes() is null and callers do without.
class ZUI_PUBLIC DisplayRes
{
  public:
    enum tmode
    {
        GUI = 0,
        VIDEO = 1,
        CUSTOM_GUI = 2,
        CUSTOM_VIDEO = 3,
        DESKTOP = 4,
        MAX_MODES = 5,
    };

    static DisplayRes *GetDisplayRes(bool lock = false);
    static void Unlock(void);
    static void SwitchToDesktop(void);
    // The platform layer hands in its switcher (or null to withdraw it);
    // the caller keeps ownership.
    static void SetInstance(DisplayRes *instance);

    virtual const DisplayResVector &GetVideoModes(void) const = 0;
    virtual ~DisplayRes() = default;

    bool Initialize(void);
    bool SwitchToVideo(int iwidth, int iheight, double frate = 0.0);
    bool SwitchToGUI(tmode which_gui = GUI);
    bool SwitchToCustomGUI(int width, int height, short rate = 0);

    int GetWidth(void) const { return m_last.Width(); }
    int GetHeight(void) const { return m_last.Height(); }
    int GetPhysicalWidth(void) const { return m_last.Width_mm(); }
    int GetPhysicalHeight(void) const { return m_last.Height_mm(); }
    double GetRefreshRate(void) const { return m_last.RefreshRate(); }
    double GetAspectRatio(void) const { return m_last.AspectRatio(); }
    int GetMaxWidth(void) const { return m_maxWidth; }
    int GetMaxHeight(void) const { return m_maxHeight; }
    double GetPixelAspectRatio(void) const { return m_pixelAspectRatio; }
    std::vector<double> GetRefreshRates(int width, int height) const;

  protected:
    DisplayRes(void) = default;

    virtual bool QueryDisplayInfo(int &width, int &height, int &width_mm,
                                  int &height_mm, double &refreshrate,
                                  double &pixel_aspect) = 0;
    virtual bool ApplyVideoMode(int width, int height, double refreshrate) = 0;

  private:
    // Matches next (its rate filled in as target_rate) against the display's
    // modes and logs it: true when that is not the mode in use.
    bool MatchMode(DisplayResScreen &next, double &target_rate) const;
    void Adopt(tmode mode, const DisplayResScreen &next, double target_rate);

    tmode            m_curMode {GUI};
    DisplayResScreen m_mode[MAX_MODES];
    DisplayResScreen m_last;
    DisplayResMap    m_inSizeToOutputMode;
    int              m_maxWidth {0};
    int              m_maxHeight {0};
    double           m_pixelAspectRatio {1.0};

    static DisplayRes *s_instance;
    static bool        s_locked;
};

// A copy of the switcher's mode list; empty without a switcher.
ZUI_PUBLIC std::vector<DisplayResScreen> GetVideoModes(void);

#endif // DISPLAYRES_H
