// Profile groups and items in the displayprofilegroups and displayprofiles
// tables, and the default groups a new host starts with.

#include "videodisplayprofile.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QObject>

#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"

#define LOC QString("VDP: ")

namespace
{
const char kDefaultProfileSetting[] = "DefaultVideoPlaybackProfile";

// The value columns are NOT NULL: a null text is stored as empty.
QString NonNull(const QString &value)
{
    return value.isNull() ? QString("") : value;
}

// New item ids are the largest id plus one. The tables are MyISAM, so a
// table lock on the connection that reads the largest id and inserts the
// rows keeps two writers from taking the same id; every statement in
// between must run on that connection, and on displayprofiles only.
class ProfileTableLock
{
  public:
    explicit ProfileTableLock(MSqlQuery &query)
        : m_query(query),
          m_locked(query.exec("LOCK TABLES displayprofiles WRITE")) {}
    ~ProfileTableLock()
    {
        if (m_locked && !m_query.exec("UNLOCK TABLES"))
            ZorvDB::DBError("unlock displayprofiles", m_query);
    }
    ProfileTableLock(const ProfileTableLock &) = delete;
    ProfileTableLock &operator=(const ProfileTableLock &) = delete;

    // The id for a new item, or 0 when the lock or the largest id could
    // not be had.
    uint NextProfileId(void)
    {
        if (!m_locked)
            return 0;
        if (!m_query.exec("SELECT MAX(profileid) FROM displayprofiles") ||
            !m_query.next())
        {
            return 0;
        }
        return m_query.value(0).toUInt() + 1;
    }

  private:
    MSqlQuery &m_query;
    bool       m_locked;
};

bool InsertRow(MSqlQuery &query, uint groupid, uint profileid,
               const QString &key, const QString &value)
{
    query.prepare(
        "INSERT INTO displayprofiles (profilegroupid, profileid, value, data) "
        "VALUES (:GROUPID, :PROFILEID, :VALUE, :DATA)");
    query.bindValue(":GROUPID", groupid);
    query.bindValue(":PROFILEID", profileid);
    query.bindValue(":VALUE", key);
    query.bindValue(":DATA", NonNull(value));
    return query.exec();
}

// Deletes the items of each group, then the group's row; a group whose
// items could not be deleted keeps its row, so no item is left without
// its group.
bool DeleteGroups(const QList<uint> &groupids, const char *itemsTag,
                  const char *groupTag)
{
    bool ok = true;
    MSqlQuery query(MSqlQuery::InitCon());
    for (uint groupid : groupids)
    {
        query.prepare("DELETE FROM displayprofiles "
                      "WHERE profilegroupid = :GROUPID");
        query.bindValue(":GROUPID", groupid);
        if (!query.exec())
        {
            ZorvDB::DBError(itemsTag, query);
            ok = false;
            continue;
        }

        query.prepare("DELETE FROM displayprofilegroups "
                      "WHERE profilegroupid = :GROUPID");
        query.bindValue(":GROUPID", groupid);
        if (!query.exec())
        {
            ZorvDB::DBError(groupTag, query);
            ok = false;
        }
    }
    return ok;
}

// One item of a default group, always with a single size condition.
struct DefaultItem
{
    const char *group;
    uint        priority;
    const char *cmp;
    uint        width;
    uint        height;
    const char *decoder;
    uint        cpus;
    bool        skiploop;
    const char *renderer;
    const char *osd;
    bool        osdfade;
    const char *deint0;
    const char *deint1;
    const char *filters;
};

// Group names are stored untranslated; the settings screens translate
// them for display.
const DefaultItem kNewProfiles[] = {
    //: Sample: high quality
    {QT_TR_NOOP("High Quality"), 1, ">=", 1920, 1080, "ffmpeg", 2, true,
     "xv-blit", "softblend", true, "deint_blend", "deint_blend", ""},
    {"High Quality", 2, ">", 0, 0, "ffmpeg", 1, true,
     "xv-blit", "softblend", true, "yadifdoubleprocessdeint", "yadifdeint", ""},
    {"High Quality", 3, ">=", 1920, 1080, "ffmpeg", 2, true,
     "quartz-blit", "softblend", true, "deint_blend", "deint_blend", ""},
    {"High Quality", 4, ">", 0, 0, "ffmpeg", 1, true,
     "quartz-blit", "softblend", true, "yadifdoubleprocessdeint", "yadifdeint",
     ""},

    //: Sample: average quality
    {QT_TR_NOOP("Normal"), 1, ">=", 1280, 720, "ffmpeg", 1, true,
     "xv-blit", "softblend", false, "deint_blend", "deint_blend", ""},
    {"Normal", 2, ">", 0, 0, "ffmpeg", 1, true,
     "xv-blit", "softblend", true, "greedyhdoubleprocessdeint", "kerneldeint",
     ""},
    {"Normal", 3, ">=", 1280, 720, "ffmpeg", 1, true,
     "quartz-blit", "softblend", false, "deint_blend", "deint_blend", ""},
    {"Normal", 4, ">", 0, 0, "ffmpeg", 1, true,
     "quartz-blit", "softblend", true, "greedyhdoubleprocessdeint",
     "kerneldeint", ""},

    //: Sample: low CPU usage
    {QT_TR_NOOP("Slim"), 1, ">=", 1280, 720, "ffmpeg", 1, true,
     "xv-blit", "softblend", false, "onefield", "onefield", ""},
    {"Slim", 2, ">", 0, 0, "ffmpeg", 1, true,
     "xv-blit", "softblend", false, "deint_blend", "deint_blend", ""},
    {"Slim", 3, ">=", 1280, 720, "ffmpeg", 1, true,
     "quartz-blit", "softblend", false, "onefield", "onefield", ""},
    {"Slim", 4, ">", 0, 0, "ffmpeg", 1, true,
     "quartz-blit", "softblend", false, "deint_blend", "deint_blend", ""},
};

const DefaultItem kVDPAUProfiles[] = {
    //: Sample: VDPAU high quality
    {QT_TR_NOOP("VDPAU High Quality"), 1, ">", 0, 0, "vdpau", 1, true,
     "vdpau", "vdpau", true, "vdpauadvanceddoublerate", "vdpauadvanced",
     "vdpaucolorspace=auto"},

    //: Sample: VDPAU average quality
    {QT_TR_NOOP("VDPAU Normal"), 1, ">=", 0, 720, "vdpau", 1, true,
     "vdpau", "vdpau", true, "vdpaubasicdoublerate", "vdpaubasic",
     "vdpaucolorspace=auto"},
    {"VDPAU Normal", 2, ">", 0, 0, "vdpau", 1, true,
     "vdpau", "vdpau", true, "vdpauadvanceddoublerate", "vdpauadvanced",
     "vdpaucolorspace=auto"},

    //: Sample: VDPAU low power GPU
    {QT_TR_NOOP("VDPAU Slim"), 1, ">", 0, 0, "vdpau", 1, true,
     "vdpau", "vdpau", true, "vdpaudeint_bob", "vdpauonefield",
     "vdpauskipchroma,vdpaucolorspace=auto"},
};

// Both "VDA High Quality" items have priority 1: being equal they are
// tried in creation order, so the VDA one comes first.
const DefaultItem kVDAProfiles[] = {
    //: Sample: VDA high quality
    {QT_TR_NOOP("VDA High Quality"), 1, ">", 0, 0, "vda", 2, true,
     "opengl", "opengl2", true, "greedyhdoubleprocessdeint", "deint_greedy",
     ""},
    {"VDA High Quality", 1, ">", 0, 0, "ffmpeg", 2, true,
     "opengl", "opengl2", true, "greedyhdoubleprocessdeint", "deint_greedy",
     ""},

    //: Sample: VDA average quality
    {QT_TR_NOOP("VDA Normal"), 1, ">", 0, 0, "vda", 2, true,
     "opengl", "opengl2", true, "opengldoubleratekerneldeint",
     "openglkerneldeint", ""},
    {"VDA Normal", 2, ">", 0, 0, "ffmpeg", 2, true,
     "opengl", "opengl2", true, "opengldoubleratekerneldeint",
     "openglkerneldeint", ""},

    //: Sample: VDA low power GPU
    {QT_TR_NOOP("VDA Slim"), 1, ">", 0, 0, "vda", 2, true,
     "opengl", "opengl2", true, "opengldoubleratedeint_blend",
     "opengldeint_blend", ""},
    {"VDA Slim", 2, ">", 0, 0, "ffmpeg", 2, true,
     "opengl", "opengl2", true, "opengldoubleratedeint_blend",
     "opengldeint_blend", ""},
};

const DefaultItem kOpenGLProfiles[] = {
    //: Sample: OpenGL high quality
    {QT_TR_NOOP("OpenGL High Quality"), 1, ">", 0, 0, "ffmpeg", 2, true,
     "opengl", "opengl2", true, "greedyhdoubleprocessdeint", "deint_greedy",
     ""},

    //: Sample: OpenGL average quality
    {QT_TR_NOOP("OpenGL Normal"), 1, ">", 0, 0, "ffmpeg", 2, true,
     "opengl", "opengl2", true, "opengldoubleratekerneldeint",
     "openglkerneldeint", ""},

    //: Sample: OpenGL low power GPU
    {QT_TR_NOOP("OpenGL Slim"), 1, ">", 0, 0, "ffmpeg", 1, true,
     "opengl", "opengl2", true, "opengldoubleratedeint_blend",
     "opengldeint_blend", ""},
};

const DefaultItem kVAAPIProfiles[] = {
    //: Sample: VAAPI average quality
    {QT_TR_NOOP("VAAPI Normal"), 1, ">", 0, 0, "vaapi", 2, true,
     "openglvaapi", "opengl2", true, "vaapideint_bob", "vaapionefield", ""},
    {"VAAPI Normal", 2, ">", 0, 0, "ffmpeg", 2, true,
     "opengl", "opengl2", true, "opengldoubleratekerneldeint",
     "openglkerneldeint", ""},
};

// Replaces each group of a set, so writing a set again adds no duplicates.
template <size_t N>
void WriteDefaultSet(const QString &hostname, const DefaultItem (&items)[N])
{
    QString group;
    uint groupid = 0;
    for (const DefaultItem &item : items)
    {
        if (group != QLatin1String(item.group))
        {
            group = item.group;
            VideoDisplayProfile::DeleteProfileGroup(group, hostname);
            groupid = VideoDisplayProfile::CreateProfileGroup(group, hostname);
        }
        // Without its group row the items could never be loaded.
        if (groupid == 0)
            continue;
        VideoDisplayProfile::CreateProfile(
            groupid, item.priority, item.cmp, item.width, item.height,
            "", 0, 0, item.decoder, item.cpus, item.skiploop, item.renderer,
            item.osd, item.osdfade, item.deint0, item.deint1, item.filters);
    }
}
} // namespace

QStringList VideoDisplayProfile::GetProfiles(const QString &hostname)
{
    init_statics();

    QStringList list;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT name FROM displayprofilegroups "
                  "WHERE hostname = :HOST");
    query.bindValue(":HOST", hostname);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("get_profiles", query);
        return list;
    }
    while (query.next())
        list += query.value(0).toString();
    return list;
}

QString VideoDisplayProfile::GetDefaultProfileName(const QString &hostname)
{
    QString name;
    if (gCoreContext)
    {
        name = gCoreContext->GetSettingOnHost(kDefaultProfileSetting,
                                              hostname, "");
    }

    const QStringList profiles = GetProfiles(hostname);
    if (!profiles.contains(name))
        name.clear();

    // A stale or missing choice is repaired and remembered.
    if (name.isEmpty())
    {
        if (!profiles.isEmpty())
            name = profiles[0];
        if (profiles.contains("Normal"))
            name = "Normal";
        if (!name.isEmpty())
            SetDefaultProfileName(name, hostname);
    }
    return name;
}

void VideoDisplayProfile::SetDefaultProfileName(const QString &profilename,
                                                const QString &hostname)
{
    if (gCoreContext)
    {
        gCoreContext->SaveSettingOnHost(kDefaultProfileSetting, profilename,
                                        hostname);
    }
}

uint VideoDisplayProfile::GetProfileGroupID(const QString &profilename,
                                            const QString &hostname)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT profilegroupid FROM displayprofilegroups "
                  "WHERE name = :NAME AND hostname = :HOST");
    query.bindValue(":NAME", profilename);
    query.bindValue(":HOST", hostname);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("get_profile_group_id", query);
        return 0;
    }
    return query.next() ? query.value(0).toUInt() : 0;
}

ProfileItemList VideoDisplayProfile::LoadDB(uint groupid)
{
    ProfileItemList list;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT profileid, value, data FROM displayprofiles "
                  "WHERE profilegroupid = :GROUPID "
                  "ORDER BY profileid");
    query.bindValue(":GROUPID", groupid);
    if (!query.exec())
    {
        ZorvDB::DBError("loaddb 1", query);
        return list;
    }

    ProfileItem item;
    uint profileid = 0;
    auto finish = [&]()
    {
        item.SetId(profileid);
        QString reason;
        if (item.Validate(&reason))
        {
            list.push_back(item);
            return;
        }
        LOG(VB_PLAYBACK, LOG_NOTICE, LOC +
            QString("Ignoring profile item %1 (%2)").arg(profileid)
                .arg(reason));
    };

    // Rows of id 0 belong to no item: they are gathered and dropped.
    while (query.next())
    {
        const uint id = query.value(0).toUInt();
        if (id != profileid)
        {
            if (profileid)
                finish();
            item.ClearValues();
            profileid = id;
        }
        item.SetValue(query.value(1).toString(), query.value(2).toString());
    }
    if (profileid)
        finish();

    std::stable_sort(list.begin(), list.end());
    return list;
}

bool VideoDisplayProfile::SaveDB(uint groupid, ProfileItemList &items)
{
    bool ok = true;
    MSqlQuery query(MSqlQuery::InitCon());

    for (ProfileItem &item : items)
    {
        const QMap<QString, QString> values = item.GetValues();
        if (values.isEmpty())
            continue;

        if (item.GetId())
        {
            // Keys are updated or added; none is ever removed.
            for (auto it = values.cbegin(); it != values.cend(); ++it)
            {
                query.prepare(
                    "SELECT count(*) FROM displayprofiles "
                    "WHERE profilegroupid = :GROUPID AND "
                    "      profileid      = :PROFILEID AND "
                    "      value          = :VALUE");
                query.bindValue(":GROUPID", groupid);
                query.bindValue(":PROFILEID", item.GetId());
                query.bindValue(":VALUE", it.key());
                if (!query.exec() || !query.next())
                {
                    ZorvDB::DBError("save_profile 3", query);
                    ok = false;
                    continue;
                }

                if (query.value(0).toUInt() == 1)
                {
                    query.prepare(
                        "UPDATE displayprofiles SET data = :DATA "
                        "WHERE profilegroupid = :GROUPID AND "
                        "      profileid      = :PROFILEID AND "
                        "      value          = :VALUE");
                    query.bindValue(":DATA", NonNull(*it));
                    query.bindValue(":GROUPID", groupid);
                    query.bindValue(":PROFILEID", item.GetId());
                    query.bindValue(":VALUE", it.key());
                    if (!query.exec())
                    {
                        ZorvDB::DBError("save_profile 5", query);
                        ok = false;
                    }
                }
                else if (!InsertRow(query, groupid, item.GetId(), it.key(),
                                    *it))
                {
                    ZorvDB::DBError("save_profile 4", query);
                    ok = false;
                }
            }
            continue;
        }

        MSqlQuery locked(MSqlQuery::InitCon(MSqlQuery::kSeparateConnection));
        ProfileTableLock lock(locked);
        const uint profileid = lock.NextProfileId();
        if (!profileid)
        {
            ZorvDB::DBError("save_profile 1", locked);
            ok = false;
            continue;
        }
        item.SetId(profileid);

        for (auto it = values.cbegin(); it != values.cend(); ++it)
        {
            if (it->isEmpty())
                continue;
            if (!InsertRow(locked, groupid, profileid, it.key(), *it))
            {
                ZorvDB::DBError("save_profile 2", locked);
                ok = false;
            }
        }
    }
    return ok;
}

bool VideoDisplayProfile::DeleteDB(uint groupid, const ProfileItemList &items)
{
    bool ok = true;
    MSqlQuery query(MSqlQuery::InitCon());
    for (const ProfileItem &item : items)
    {
        if (!item.GetId())
            continue;
        query.prepare("DELETE FROM displayprofiles "
                      "WHERE profilegroupid = :GROUPID AND "
                      "      profileid      = :PROFILEID");
        query.bindValue(":GROUPID", groupid);
        query.bindValue(":PROFILEID", item.GetId());
        if (!query.exec())
        {
            ZorvDB::DBError("vdp::deletedb", query);
            ok = false;
        }
    }
    return ok;
}

bool VideoDisplayProfile::DeleteProfiles(const QString &hostname)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT profilegroupid FROM displayprofilegroups "
                  "WHERE hostname = :HOST");
    query.bindValue(":HOST", hostname);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("delete_profiles 1", query);
        return false;
    }

    QList<uint> groupids;
    while (query.next())
        groupids += query.value(0).toUInt();
    return DeleteGroups(groupids, "delete_profiles 2", "delete_profiles 3");
}

uint VideoDisplayProfile::CreateProfileGroup(const QString &profilename,
                                             const QString &hostname)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("INSERT INTO displayprofilegroups (name, hostname) "
                  "VALUES (:NAME, :HOST)");
    query.bindValue(":NAME", profilename);
    query.bindValue(":HOST", hostname);
    if (!query.exec())
    {
        ZorvDB::DBError("create_profile_group", query);
        return 0;
    }
    return GetProfileGroupID(profilename, hostname);
}

bool VideoDisplayProfile::DeleteProfileGroup(const QString &groupname,
                                             const QString &hostname)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT profilegroupid FROM displayprofilegroups "
                  "WHERE name = :NAME AND hostname = :HOST");
    query.bindValue(":NAME", groupname);
    query.bindValue(":HOST", hostname);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("delete_profile_group 1", query);
        return false;
    }

    QList<uint> groupids;
    while (query.next())
        groupids += query.value(0).toUInt();
    return DeleteGroups(groupids, "delete_profile_group 2",
                        "delete_profile_group 3");
}

void VideoDisplayProfile::CreateProfile(
    uint groupid, uint priority,
    const QString &cmp0, uint width0, uint height0,
    const QString &cmp1, uint width1, uint height1,
    const QString &decoder, uint max_cpus, bool skiploop,
    const QString &videorenderer, const QString &osdrenderer, bool osdfade,
    const QString &deint0, const QString &deint1, const QString &filters)
{
    if (cmp0.isEmpty() && cmp1.isEmpty())
        return;

    std::vector<std::pair<QString, QString>> values;
    if (!cmp0.isEmpty())
    {
        values.emplace_back(
            "pref_cmp0",
            QString("%1 %2 %3").arg(cmp0).arg(width0).arg(height0));
    }
    if (!cmp1.isEmpty())
    {
        // A lone second condition is the first one stored.
        values.emplace_back(
            cmp0.isEmpty() ? "pref_cmp0" : "pref_cmp1",
            QString("%1 %2 %3").arg(cmp1).arg(width1).arg(height1));
    }
    values.emplace_back("pref_decoder", decoder);
    values.emplace_back("pref_max_cpus", QString::number(max_cpus));
    values.emplace_back("pref_skiploop", skiploop ? "1" : "0");
    values.emplace_back("pref_videorenderer", videorenderer);
    values.emplace_back("pref_osdrenderer", osdrenderer);
    values.emplace_back("pref_osdfade", osdfade ? "1" : "0");
    values.emplace_back("pref_deint0", deint0);
    values.emplace_back("pref_deint1", deint1);
    values.emplace_back("pref_filters", filters);

    MSqlQuery query(MSqlQuery::InitCon(MSqlQuery::kSeparateConnection));
    ProfileTableLock lock(query);
    const uint profileid = lock.NextProfileId();
    if (!profileid)
    {
        // Guessing an id would merge the new item into an existing one.
        ZorvDB::DBError("create_profile 1", query);
        return;
    }

    if (!InsertRow(query, groupid, profileid, "pref_priority",
                   QString::number(priority)))
    {
        ZorvDB::DBError("create_profile 2", query);
    }

    for (const auto &value : values)
    {
        if (!InsertRow(query, groupid, profileid, value.first, value.second))
            ZorvDB::DBError("create_profile 3", query);
    }
}

void VideoDisplayProfile::CreateProfiles(const QString &hostname)
{
    CreateNewProfiles(hostname);
}

void VideoDisplayProfile::CreateNewProfiles(const QString &hostname)
{
    WriteDefaultSet(hostname, kNewProfiles);
}

void VideoDisplayProfile::CreateVDPAUProfiles(const QString &hostname)
{
    WriteDefaultSet(hostname, kVDPAUProfiles);
}

void VideoDisplayProfile::CreateVDAProfiles(const QString &hostname)
{
    WriteDefaultSet(hostname, kVDAProfiles);
}

void VideoDisplayProfile::CreateOpenGLProfiles(const QString &hostname)
{
    WriteDefaultSet(hostname, kOpenGLProfiles);
}

void VideoDisplayProfile::CreateVAAPIProfiles(const QString &hostname)
{
    WriteDefaultSet(hostname, kVAAPIProfiles);
}
