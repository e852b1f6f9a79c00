#ifndef VIDEODISPLAYPROFILE_H
#define VIDEODISPLAYPROFILE_H

// Playback display profiles: which decoder, renderer, OSD renderer,
// deinterlacers and filters to use for a video, chosen from the items of
// the host's default profile group; the catalogue of the keys that name
// those parts; and the tables the groups are stored in.

#include <vector>

#include <QMap>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QStringList>

#include "zorvtvexp.h"

// One item of a profile group. Everything about it, priority and size
// conditions included, is one entry of its preference map.
class ZTV_PUBLIC ProfileItem
{
  public:
    void ClearValues(void) { m_pref.clear(); }

    void SetId(uint id) { m_profileid = id; }
    uint GetId(void) const { return m_profileid; }

    void SetValue(const QString &key, const QString &value)
        { m_pref[key] = value; }
    // The null text when the key is absent.
    QString GetValue(const QString &key) const { return m_pref.value(key); }
    QMap<QString, QString> GetValues(void) const { return m_pref; }

    uint Priority(void) const;
    // Whether every size condition holds for the input; the rate is not
    // consulted.
    bool Matches(QSize size, float rate) const;
    // Whether the catalogue supports the item; reason, when given, gets
    // the first problem found, or the null text.
    bool Validate(QString *reason = nullptr) const;
    QString Describe(void) const;

    bool operator<(const ProfileItem &other) const
        { return Priority() < other.Priority(); }

  private:
    uint                   m_profileid {0};
    QMap<QString, QString> m_pref;
};

using ProfileItemList = std::vector<ProfileItem>;

// What the decoder and the renderer classes fill while the catalogue is
// built. They only append to lists and insert into maps.
struct ZTV_PUBLIC RenderOptionRefs
{
    QStringList                &renderers;       // every renderer, in order
    QMap<QString, QStringList> &safeRenderers;   // decoder -> renderers
    QMap<QString, QStringList> &deints;          // renderer -> deinterlacers
    QMap<QString, QStringList> &osds;            // renderer -> OSD renderers
    QMap<QString, QStringList> &renderGroups;    // group -> renderers
    QMap<QString, uint>        &priorities;      // renderer -> priority
    QStringList                &decoders;
    QMap<QString, QStringList> &equivDecoders;   // decoder -> stand-ins

    // One renderer's entry: its deinterlacers and OSD renderers, the
    // stand-in decoders "dummy" and "nuppel", those of the named decoders
    // that are in the decoder list, and its priority.
    void AddRenderer(const QString &renderer, const QStringList &deinterlacers,
                     const QStringList &osdRenderers,
                     const QStringList &namedDecoders, uint priority);
};

class ZTV_PUBLIC VideoDisplayProfile
{
  public:
    // Loads the host's default group. Nothing is written back.
    VideoDisplayProfile();
    ~VideoDisplayProfile() = default;

    VideoDisplayProfile(const VideoDisplayProfile &) = delete;
    VideoDisplayProfile &operator=(const VideoDisplayProfile &) = delete;

    void SetInput(const QSize &size);
    void SetOutput(float framerate);
    float GetOutput(void) const;

    void SetVideoRenderer(const QString &renderer);
    bool CheckVideoRendererGroup(const QString &renderer);
    bool IsDecoderCompatible(const QString &decoder);

    QString GetDecoder(void) const
        { return GetPreference("pref_decoder"); }
    uint GetMaxCPUs(void) const
        { return GetPreference("pref_max_cpus").toUInt(); }
    bool IsSkipLoopEnabled(void) const
        { return GetPreference("pref_skiploop").toInt() != 0; }
    QString GetVideoRenderer(void) const
        { return GetPreference("pref_videorenderer"); }
    QString GetOSDRenderer(void) const
        { return GetPreference("pref_osdrenderer"); }
    bool IsOSDFadeEnabled(void) const
        { return GetPreference("pref_osdfade").toInt() != 0; }
    QString GetDeinterlacer(void) const
        { return GetPreference("pref_deint0"); }
    QString GetFallbackDeinterlacer(void) const
        { return GetPreference("pref_deint1"); }
    QString GetFilters(void) const
        { return GetPreference("pref_filters"); }

    QString GetFilteredDeint(const QString &override);
    QString GetActualVideoRenderer(void) const;

    QString GetPreference(const QString &key) const;
    void SetPreference(const QString &key, const QString &value);

    QString toString(void) const;

    // The catalogue, built once per process on first use.
    static void init_statics(void);
    static QStringList GetDecoders(void);
    static QStringList GetDecoderNames(void);
    static QString GetDecoderName(const QString &decoder);
    static QString GetDecoderHelp(const QString &decoder = QString());

    static QStringList GetVideoRenderers(const QString &decoder);
    static QString GetVideoRendererHelp(const QString &renderer);
    static QString GetPreferredVideoRenderer(const QString &decoder);
    static QStringList GetFilteredRenderers(const QString &decoder,
                                            const QStringList &renderers);
    static QString GetBestVideoRenderer(const QStringList &renderers);

    static QStringList GetDeinterlacers(const QString &video_renderer);
    static QString GetDeinterlacerName(const QString &short_name);
    static QString GetDeinterlacerHelp(const QString &deint);

    static QStringList GetOSDs(const QString &video_renderer);
    static QString GetOSDHelp(const QString &osd);

    static bool IsFilterAllowed(const QString &video_renderer);

    // Forgets the catalogue, so the next use builds (and logs) it again,
    // with extra, when given, contributing after the renderer classes.
    using ContributorFunc = void (*)(RenderOptionRefs &opts);
    static void ResetCatalogueForTesting(ContributorFunc extra = nullptr);

    // Profile groups and items in the database.
    static QStringList GetProfiles(const QString &hostname);
    static QString GetDefaultProfileName(const QString &hostname);
    static void SetDefaultProfileName(const QString &profilename,
                                      const QString &hostname);
    static uint GetProfileGroupID(const QString &profilename,
                                  const QString &hostname);
    static ProfileItemList LoadDB(uint groupid);
    static bool SaveDB(uint groupid, ProfileItemList &items);
    static bool DeleteDB(uint groupid, const ProfileItemList &items);
    static bool DeleteProfiles(const QString &hostname);
    static uint CreateProfileGroup(const QString &profilename,
                                   const QString &hostname);
    static bool DeleteProfileGroup(const QString &groupname,
                                   const QString &hostname);
    static void CreateProfile(
        uint groupid, uint priority,
        const QString &cmp0, uint width0, uint height0,
        const QString &cmp1, uint width1, uint height1,
        const QString &decoder, uint max_cpus, bool skiploop,
        const QString &videorenderer, const QString &osdrenderer,
        bool osdfade, const QString &deint0, const QString &deint1,
        const QString &filters);

    static void CreateProfiles(const QString &hostname);
    static void CreateNewProfiles(const QString &hostname);
    static void CreateVDPAUProfiles(const QString &hostname);
    static void CreateVDAProfiles(const QString &hostname);
    static void CreateOpenGLProfiles(const QString &hostname);
    static void CreateVAAPIProfiles(const QString &hostname);

  private:
    ProfileItemList::const_iterator FindMatch(const QSize &size,
                                              float framerate) const;
    void LoadBestPreferences(const QSize &size, float framerate);

    mutable QRecursiveMutex m_lock;
    QSize                   m_lastSize {0, 0};
    float                   m_lastRate {0.0F};
    QString                 m_actualVideoRenderer;
    QMap<QString, QString>  m_currentPreferences;
    ProfileItemList         m_allowedPreferences;

    static QRecursiveMutex             safe_lock;
    static bool                        safe_initialized;
    static QStringList                 safe_decoders;
    static QMap<QString, QStringList>  safe_equiv_dec;
    static QMap<QString, QStringList>  safe_renderer;
    static QMap<QString, QStringList>  safe_deint;
    static QMap<QString, QStringList>  safe_osd;
    static QMap<QString, QStringList>  safe_renderer_group;
    static QMap<QString, uint>         safe_renderer_priority;
    static QStringList                 safe_custom;
    static QMap<QString, QString>      dec_name;
};

#endif // VIDEODISPLAYPROFILE_H
