// Profile groups and items in the database, the default sets, and the live
// profile that a host's default group makes.
#include <gtest/gtest.h>

#include <QSize>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>
#include <thread>

#include "logcapture.h"
#include "schemadb.h"
#include "schematesthelpers.h"
#include "videodisplayprofile.h"

namespace
{
using VDP = VideoDisplayProfile;
using schematest::Exec;
using schematest::Rows;
using schematest::Value;

// The playback log at debug level.
class PlaybackLog
{
  public:
    PlaybackLog() { verboseMask |= VB_PLAYBACK; }
    QString Collect(void) { return QString::fromUtf8(m_capture.Collect()); }

  private:
    DebugLogCapture m_capture;
};

// Puts a table out of reach for one scope: renamed away, and with
// readOnly a view of it in its place that reads but takes no writes.
class ReplacedTable
{
  public:
    ReplacedTable(const QString &table, bool readOnly) : m_table(table)
    {
        m_ok = Exec(QString("RENAME TABLE %1 TO %1_hidden").arg(table));
        if (m_ok && readOnly)
        {
            // DISTINCT makes the view neither insertable nor updatable.
            m_view = Exec(QString("CREATE VIEW %1 AS SELECT DISTINCT * "
                                  "FROM %1_hidden").arg(table));
            m_ok = m_view;
        }
    }
    ~ReplacedTable()
    {
        if (m_view)
            Exec(QString("DROP VIEW %1").arg(m_table));
        Exec(QString("RENAME TABLE %1_hidden TO %1").arg(m_table));
    }
    ReplacedTable(const ReplacedTable &) = delete;
    ReplacedTable &operator=(const ReplacedTable &) = delete;
    bool Ok(void) const { return m_ok; }

  private:
    QString m_table;
    bool    m_ok {false};
    bool    m_view {false};
};

class DisplayProfileDB : public SchemaDBFixture
{
  public:
    static void SetUpTestSuite(void)
    {
        SchemaDBFixture::SetUpTestSuite();
        VDP::ResetCatalogueForTesting();
    }

  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_host = gCoreContext->GetHostName();
        ASSERT_TRUE(Exec("DELETE FROM displayprofiles"));
        ASSERT_TRUE(Exec("DELETE FROM displayprofilegroups"));
        ASSERT_TRUE(Exec("DELETE FROM settings "
                         "WHERE value = 'DefaultVideoPlaybackProfile'"));
        gCoreContext->ClearSettingsCache();
    }

    // A group that is the host's default, holding one item that the
    // catalogue accepts for every size but 0 x 0.
    uint MakeDefaultGroup(const QString &renderer = "null",
                          const QString &osd = "softblend")
    {
        const uint groupid = VDP::CreateProfileGroup("Test", m_host);
        EXPECT_NE(groupid, 0U);
        VDP::CreateProfile(groupid, 1, ">", 0, 0, "", 0, 0, "ffmpeg", 3,
                           true, renderer, osd, true, "yadifdeint",
                           "deint_blend", "");
        VDP::SetDefaultProfileName("Test", m_host);
        return groupid;
    }

    static void AddRow(uint groupid, uint profileid, const QString &key,
                       const QString &value)
    {
        Exec(QString("INSERT INTO displayprofiles VALUES (%1, %2, '%3', '%4')")
                 .arg(groupid).arg(profileid).arg(key, value));
    }

    // "key=data" of an item's rows, sorted.
    static QStringList ItemRows(uint profileid)
    {
        QStringList rows = Rows(
            QString("SELECT CONCAT(value, '=', data) FROM displayprofiles "
                    "WHERE profileid = %1").arg(profileid));
        rows.sort();
        return rows;
    }

    static QString StoredDefault(const QString &host)
    {
        const QStringList rows = Rows(
            QString("SELECT data FROM settings WHERE value = "
                    "'DefaultVideoPlaybackProfile' AND hostname = '%1'")
                .arg(host));
        return rows.isEmpty() ? QString() : rows.join("|");
    }

    QString m_host;
};

// ---- the live profile

TEST_F(DisplayProfileDB, OpenGLNormalHostGetsOneItemForEverySize)
{
    VDP::CreateOpenGLProfiles(m_host);
    VDP::SetDefaultProfileName("OpenGL Normal", m_host);

    PlaybackLog log;
    VDP profile;
    const QString text = log.Collect();
    EXPECT_TRUE(text.contains(
        "VDP: Accepting: cmp(> 0 0) dec(ffmpeg) cpus(2) skiploop(enabled) "
        "rend(opengl) osd(opengl2) osdfade(enabled) "
        "deint(opengldoubleratekerneldeint,openglkerneldeint) filt()"))
        << text.toStdString();
    EXPECT_EQ(text.count("VDP: Accepting: "), 1);
    EXPECT_TRUE(text.contains("VDP: LoadBestPreferences(2048x2048, 0)"));
    EXPECT_TRUE(text.contains("VDP: LoadBestPreferences(2048x2048, 60)"));

    EXPECT_EQ(profile.GetDecoder(), "ffmpeg");
    EXPECT_EQ(profile.GetMaxCPUs(), 2U);
    EXPECT_TRUE(profile.IsSkipLoopEnabled());
    EXPECT_EQ(profile.GetVideoRenderer(), "opengl");
    EXPECT_EQ(profile.GetOSDRenderer(), "opengl2");
    EXPECT_TRUE(profile.IsOSDFadeEnabled());
    EXPECT_EQ(profile.GetDeinterlacer(), "opengldoubleratekerneldeint");
    EXPECT_EQ(profile.GetFallbackDeinterlacer(), "openglkerneldeint");
    EXPECT_EQ(profile.GetFilters(), "");
    EXPECT_EQ(profile.GetPreference("pref_cmp0"), "> 0 0");
    EXPECT_EQ(profile.GetPreference("pref_priority"), "1");
    EXPECT_EQ(profile.GetOutput(), 60.0F);
    EXPECT_EQ(profile.toString(),
              "rend(opengl) osd(opengl2) "
              "deint(opengldoubleratekerneldeint,openglkerneldeint) filt()");

    profile.SetInput(QSize(0, 0));
    EXPECT_TRUE(profile.GetVideoRenderer().isNull());
    profile.SetInput(QSize(1, 0));
    EXPECT_EQ(profile.GetVideoRenderer(), "opengl");
}

TEST_F(DisplayProfileDB, NormalHostHasNoUsableItems)
{
    VDP::CreateNewProfiles(m_host);

    PlaybackLog log;
    VDP profile;
    const QString text = log.Collect();
    // The host setting was empty: "Normal" is chosen and kept.
    EXPECT_EQ(StoredDefault(m_host), "Normal");
    EXPECT_EQ(text.count("VDP: Ignoring profile item"), 4) << text.toStdString();
    EXPECT_TRUE(text.contains(
        "(renderer xv-blit is not supported w/decoder ffmpeg "
        "(supported: null,direct3d,opengl,opengl-lite))"));

    for (const QString &value :
         {profile.GetDecoder(), profile.GetVideoRenderer(),
          profile.GetOSDRenderer(), profile.GetDeinterlacer(),
          profile.GetFallbackDeinterlacer(), profile.GetFilters()})
    {
        EXPECT_TRUE(value.isNull()) << value.toStdString();
    }
    EXPECT_EQ(profile.GetMaxCPUs(), 0U);
    EXPECT_FALSE(profile.IsSkipLoopEnabled());
    EXPECT_FALSE(profile.IsOSDFadeEnabled());
    EXPECT_FALSE(profile.IsDecoderCompatible("ffmpeg"));
}

TEST_F(DisplayProfileDB, SizeAndRateChangesReplaceThePreferences)
{
    MakeDefaultGroup();
    VDP profile;
    EXPECT_EQ(profile.GetVideoRenderer(), "null");
    EXPECT_EQ(profile.GetMaxCPUs(), 3U);

    profile.SetInput(QSize(720, 576));
    profile.SetPreference("pref_filters", "edited");
    profile.SetInput(QSize(720, 576));
    EXPECT_EQ(profile.GetFilters(), "edited");
    profile.SetOutput(60.0F);
    EXPECT_EQ(profile.GetFilters(), "edited");

    profile.SetOutput(50.0F);
    EXPECT_EQ(profile.GetFilters(), "");
    EXPECT_EQ(profile.GetOutput(), 50.0F);

    profile.SetPreference("pref_filters", "edited");
    profile.SetInput(QSize(1280, 720));
    EXPECT_EQ(profile.GetFilters(), "");

    // Keys: an empty one is ignored, an empty value is kept as a value.
    profile.SetPreference("", "x");
    EXPECT_TRUE(profile.GetPreference("").isNull());
    profile.SetPreference("pref_deint0", QString());
    EXPECT_FALSE(profile.GetDeinterlacer().isNull());
    EXPECT_TRUE(profile.GetDeinterlacer().isEmpty());
}

TEST_F(DisplayProfileDB, ActualRendererAdjustsThePreferences)
{
    MakeDefaultGroup();
    VDP profile;
    EXPECT_TRUE(profile.GetActualVideoRenderer().isNull());
    EXPECT_FALSE(profile.CheckVideoRendererGroup("opengl"));
    // No actual renderer yet, so no deinterlacer list to take one from.
    EXPECT_EQ(profile.GetFilteredDeint("deint_bob"), "yadifdeint");

    // Already the preferred renderer: only the actual one is recorded.
    profile.SetPreference("pref_deint1", "yadifdoubleprocessdeint");
    profile.SetPreference("pref_filters", "x");
    {
        PlaybackLog log;
        profile.SetVideoRenderer("null");
        EXPECT_TRUE(log.Collect().contains(
            "VDP: SetVideoRender(null) == GetVideoRenderer()"));
    }
    EXPECT_EQ(profile.GetActualVideoRenderer(), "null");
    EXPECT_EQ(profile.GetFallbackDeinterlacer(), "yadifdoubleprocessdeint");
    EXPECT_EQ(profile.GetFilters(), "x");
    EXPECT_TRUE(profile.CheckVideoRendererGroup("opengl"));

    profile.SetPreference("pref_deint0", "opengldeint_blend");
    {
        PlaybackLog log;
        profile.SetVideoRenderer("direct3d");
        const QString text = log.Collect();
        EXPECT_TRUE(text.contains(
            "VDP: Old preferences: rend(null) osd(softblend) "
            "deint(opengldeint_blend,yadifdoubleprocessdeint) filt(x)"))
            << text.toStdString();
        EXPECT_TRUE(text.contains(
            "VDP: New preferences: rend(direct3d) osd(direct3d) "
            "deint(onefield,deint_blend) filt()"));
    }
    EXPECT_EQ(profile.GetActualVideoRenderer(), "direct3d");
    EXPECT_EQ(profile.GetVideoRenderer(), "direct3d");
    EXPECT_EQ(profile.GetOSDRenderer(), "direct3d");
    EXPECT_EQ(profile.GetDeinterlacer(), "onefield");
    EXPECT_EQ(profile.GetFallbackDeinterlacer(), "deint_blend");
    EXPECT_FALSE(profile.GetFilters().isNull());
    EXPECT_TRUE(profile.GetFilters().isEmpty());
    EXPECT_TRUE(profile.CheckVideoRendererGroup("direct3d"));
    EXPECT_FALSE(profile.CheckVideoRendererGroup("opengl"));

    EXPECT_EQ(profile.GetFilteredDeint("deint_bob"), "onefield");
    EXPECT_EQ(profile.GetFilteredDeint(""), "onefield");
    profile.SetVideoRenderer("opengl");
    EXPECT_EQ(profile.GetOSDRenderer(), "opengl2");
    EXPECT_EQ(profile.GetFilteredDeint("deint_bob"), "deint_bob");
    EXPECT_TRUE(profile.CheckVideoRendererGroup("opengl"));

    EXPECT_TRUE(profile.IsDecoderCompatible("ffmpeg"));
    EXPECT_TRUE(profile.IsDecoderCompatible("nuppel"));
    EXPECT_TRUE(profile.IsDecoderCompatible("dummy"));
    EXPECT_FALSE(profile.IsDecoderCompatible("vdpau"));
}

TEST_F(DisplayProfileDB, RendererGroupsLetRenderersStandIn)
{
    VDP::ResetCatalogueForTesting(
        [](RenderOptionRefs &opts)
        { opts.renderGroups["gl"] = QStringList {"opengl", "opengl-lite"}; });
    MakeDefaultGroup("opengl", "opengl2");
    VDP profile;
    profile.SetVideoRenderer("opengl");
    EXPECT_TRUE(profile.CheckVideoRendererGroup("opengl-lite"));
    EXPECT_FALSE(profile.CheckVideoRendererGroup("direct3d"));
    VDP::ResetCatalogueForTesting();
}

TEST_F(DisplayProfileDB, CatalogueIsBuiltAndLoggedOnce)
{
    VDP::ResetCatalogueForTesting();
    PlaybackLog log;
    for (int i = 0; i < 3; ++i)
    {
        VDP profile;
        profile.SetVideoRenderer("opengl");
    }
    VDP::GetDecoders();
    VDP::GetVideoRenderers("ffmpeg");
    const QString text = log.Collect();
    EXPECT_EQ(text.count("VDP: decoder<->render support: ffmpeg      "
                         "null direct3d opengl opengl-lite"), 1)
        << text.toStdString();
    EXPECT_EQ(text.count("decoder<->render support"), 1);
}

// ---- loading and saving items

TEST_F(DisplayProfileDB, LoadDBKeepsValidItemsInPriorityOrder)
{
    const uint g = 5;
    auto addValid = [](uint id, const QString &priority)
    {
        AddRow(g, id, "pref_priority", priority);
        AddRow(g, id, "pref_decoder", "ffmpeg");
        AddRow(g, id, "pref_videorenderer", "null");
        AddRow(g, id, "pref_osdrenderer", "softblend");
    };
    addValid(3, "10");
    // The later row of a key stored twice wins; the first would fail.
    AddRow(g, 3, "pref_deint0", "notadeint");
    AddRow(g, 3, "pref_deint0", "onefield");
    addValid(4, "9");
    addValid(7, "5");
    addValid(6, "5");
    addValid(8, "1");
    AddRow(g, 8, "pref_videorenderer", "xv-blit");
    // Rows of id 0 are no item, even a complete one.
    addValid(0, "0");
    addValid(9, "1");
    AddRow(g + 1, 9, "pref_osdrenderer", "direct3d");

    PlaybackLog log;
    const ProfileItemList items = VDP::LoadDB(g);
    const QString text = log.Collect();

    QList<uint> ids;
    for (const ProfileItem &item : items)
        ids += item.GetId();
    EXPECT_EQ(ids, QList<uint>({9, 6, 7, 4, 3}));
    EXPECT_EQ(items.back().GetValue("pref_deint0"), "onefield");
    EXPECT_TRUE(text.contains(
        "VDP: Ignoring profile item 8 (renderer xv-blit is not supported "
        "w/decoder ffmpeg (supported: null,direct3d,opengl,opengl-lite))"))
        << text.toStdString();

    EXPECT_TRUE(VDP::LoadDB(0).empty());
    EXPECT_TRUE(VDP::LoadDB(99).empty());
}

TEST_F(DisplayProfileDB, SaveDBOfNewItemsTakesTheNextIdAndSkipsEmptyValues)
{
    AddRow(2, 41, "pref_decoder", "ffmpeg");

    ProfileItemList items(2);
    items[1].SetValue("pref_decoder", "ffmpeg");
    items[1].SetValue("pref_priority", "3");
    items[1].SetValue("pref_filters", "");
    items[1].SetValue("pref_deint1", QString());
    EXPECT_TRUE(VDP::SaveDB(7, items));

    // The empty item is skipped and keeps id 0.
    EXPECT_EQ(items[0].GetId(), 0U);
    EXPECT_EQ(items[1].GetId(), 42U);
    EXPECT_EQ(ItemRows(42),
              QStringList({"pref_decoder=ffmpeg", "pref_priority=3"}));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM displayprofiles "
                    "WHERE profileid = 42 AND profilegroupid = 7"), "2");
}

TEST_F(DisplayProfileDB, SaveDBOfAnExistingItemUpdatesAndAddsButNeverDeletes)
{
    AddRow(7, 42, "pref_decoder", "ffmpeg");
    AddRow(7, 42, "pref_osdrenderer", "a");
    AddRow(7, 42, "pref_osdrenderer", "b");
    AddRow(7, 42, "pref_deint0", "onefield");
    // The same item id in another group is not this item.
    AddRow(8, 42, "pref_decoder", "other");

    ProfileItemList items(1);
    items[0].SetId(42);
    items[0].SetValue("pref_decoder", "vdpau");
    items[0].SetValue("pref_osdrenderer", "softblend");
    items[0].SetValue("pref_filters", QString());
    EXPECT_TRUE(VDP::SaveDB(7, items));

    EXPECT_EQ(Rows("SELECT CONCAT(value, '=', data) FROM displayprofiles "
                   "WHERE profilegroupid = 7 ORDER BY value, data"),
              QStringList({"pref_decoder=vdpau", "pref_deint0=onefield",
                           "pref_filters=", "pref_osdrenderer=a",
                           "pref_osdrenderer=b",
                           "pref_osdrenderer=softblend"}));
    EXPECT_EQ(Value("SELECT data FROM displayprofiles "
                    "WHERE profilegroupid = 8"), "other");

    // Deleting and saving anew replaces the item whole.
    EXPECT_TRUE(VDP::DeleteDB(7, items));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM displayprofiles "
                    "WHERE profilegroupid = 7"), "0");
    items[0].SetId(0);
    EXPECT_TRUE(VDP::SaveDB(7, items));
    EXPECT_EQ(items[0].GetId(), 43U);
    EXPECT_EQ(ItemRows(43), QStringList({"pref_decoder=vdpau",
                                         "pref_osdrenderer=softblend"}));
}

TEST_F(DisplayProfileDB, ConcurrentSavesTakeDistinctIds)
{
    const int kPerThread = 50;
    auto save = [](const QString &who)
    {
        for (int i = 0; i < kPerThread; ++i)
        {
            ProfileItemList items(1);
            items[0].SetValue("pref_decoder", who);
            items[0].SetValue("pref_priority", QString::number(i));
            items[0].SetValue("pref_videorenderer", "null");
            VDP::SaveDB(3, items);
        }
        GetZorvDB()->GetDBManager()->CloseDatabases();
    };
    std::thread a(save, "a");
    std::thread b(save, "b");
    a.join();
    b.join();

    EXPECT_EQ(Value("SELECT COUNT(DISTINCT profileid) FROM displayprofiles"),
              "100");
    // Every item has its own three rows, all written by one thread.
    EXPECT_TRUE(Rows("SELECT profileid FROM displayprofiles "
                     "GROUP BY profileid HAVING COUNT(*) != 3 OR "
                     "COUNT(DISTINCT value) != 3").isEmpty());
    EXPECT_EQ(Value("SELECT COUNT(*) FROM displayprofiles d1 "
                    "JOIN displayprofiles d2 USING (profileid) "
                    "WHERE d1.value = 'pref_decoder' AND "
                    "d2.value = 'pref_decoder' AND d1.data != d2.data"), "0");
}

// ---- groups and default sets

TEST_F(DisplayProfileDB, CreateProfileWritesAllElevenRowsOrNothing)
{
    VDP::CreateProfile(4, 2, "", 0, 0, "", 0, 0, "ffmpeg", 1, true, "null",
                       "softblend", false, "", "", "");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM displayprofiles"), "0");

    VDP::CreateProfile(4, 2, "", 0, 0, "<=", 1280, 720, "ffmpeg", 1, false,
                       "null", "softblend", false, QString(), "", "");
    EXPECT_EQ(ItemRows(1),
              QStringList({"pref_cmp0=<= 1280 720", "pref_decoder=ffmpeg",
                           "pref_deint0=", "pref_deint1=", "pref_filters=",
                           "pref_max_cpus=1", "pref_osdfade=0",
                           "pref_osdrenderer=softblend", "pref_priority=2",
                           "pref_skiploop=0", "pref_videorenderer=null"}));

    VDP::CreateProfile(4, 3, ">", 0, 0, "<", 1920, 1080, "ffmpeg", 2, true,
                       "null", "softblend", true, "onefield", "onefield",
                       "");
    const ProfileItemList items = VDP::LoadDB(4);
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[1].GetId(), 2U);
    EXPECT_EQ(items[1].GetValue("pref_cmp0"), "> 0 0");
    EXPECT_EQ(items[1].GetValue("pref_cmp1"), "< 1920 1080");
    EXPECT_EQ(items[1].GetValue("pref_skiploop"), "1");
}

TEST_F(DisplayProfileDB, DefaultSetsReplaceTheirGroups)
{
    VDP::CreateNewProfiles(m_host);
    const uint first = VDP::GetProfileGroupID("Normal", m_host);
    VDP::CreateNewProfiles(m_host);
    VDP::CreateProfiles("otherhost");

    QStringList groups = VDP::GetProfiles(m_host);
    groups.sort();
    EXPECT_EQ(groups, QStringList({"High Quality", "Normal", "Slim"}));
    const uint second = VDP::GetProfileGroupID("Normal", m_host);
    EXPECT_NE(second, 0U);
    EXPECT_NE(second, first);
    // Nothing of the first run is left: 2 hosts x 12 items x 11 rows.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM displayprofiles"), "264");
    EXPECT_EQ(Value("SELECT COUNT(DISTINCT profileid) FROM displayprofiles"),
              "24");
    EXPECT_EQ(Value("SELECT MIN(profileid) FROM displayprofiles"), "13");
    EXPECT_EQ(Rows(QString("SELECT data FROM displayprofiles "
                           "WHERE profilegroupid = %1 AND value = 'pref_cmp0' "
                           "ORDER BY profileid").arg(second)),
              QStringList({">= 1280 720", "> 0 0", ">= 1280 720", "> 0 0"}));

    // The other sets keep only what this system can play.
    VDP::CreateVDPAUProfiles(m_host);
    VDP::CreateVDAProfiles(m_host);
    VDP::CreateVAAPIProfiles(m_host);
    VDP::CreateOpenGLProfiles(m_host);
    const std::map<QString, size_t> loaded {
        {"High Quality", 0}, {"VDPAU Normal", 0}, {"VDPAU Slim", 0},
        {"VDA High Quality", 1}, {"VDA Normal", 1}, {"VAAPI Normal", 1},
        {"OpenGL High Quality", 1}, {"OpenGL Slim", 1}};
    for (const auto &g : loaded)
    {
        const uint id = VDP::GetProfileGroupID(g.first, m_host);
        EXPECT_NE(id, 0U) << g.first.toStdString();
        EXPECT_EQ(VDP::LoadDB(id).size(), g.second) << g.first.toStdString();
    }
    const ProfileItemList vda =
        VDP::LoadDB(VDP::GetProfileGroupID("VDA Normal", m_host));
    ASSERT_EQ(vda.size(), 1U);
    EXPECT_EQ(vda[0].GetValue("pref_priority"), "2");
}

TEST_F(DisplayProfileDB, DefaultProfileNameIsRepaired)
{
    // No groups: nothing to choose, nothing stored.
    EXPECT_EQ(VDP::GetDefaultProfileName(m_host), "");
    EXPECT_TRUE(StoredDefault(m_host).isNull());

    VDP::CreateProfileGroup("Alpha", m_host);
    VDP::CreateProfileGroup("Beta", m_host);
    VDP::CreateProfileGroup("Normal", "otherhost");
    VDP::SetDefaultProfileName("Gone", m_host);
    const QString first = VDP::GetProfiles(m_host).value(0);
    EXPECT_EQ(VDP::GetDefaultProfileName(m_host), first);
    EXPECT_EQ(StoredDefault(m_host), first);

    VDP::SetDefaultProfileName("Beta", m_host);
    EXPECT_EQ(VDP::GetDefaultProfileName(m_host), "Beta");
    // The name is matched with its case.
    VDP::SetDefaultProfileName("beta", m_host);
    VDP::CreateProfileGroup("Normal", m_host);
    EXPECT_EQ(VDP::GetDefaultProfileName(m_host), "Normal");
    EXPECT_EQ(StoredDefault(m_host), "Normal");
}

TEST_F(DisplayProfileDB, DeletingGroupsTakesTheirItems)
{
    EXPECT_TRUE(VDP::DeleteProfileGroup("Missing", m_host));

    const uint keep = VDP::CreateProfileGroup("Keep", "otherhost");
    VDP::CreateProfile(keep, 1, ">", 0, 0, "", 0, 0, "ffmpeg", 1, true,
                       "null", "softblend", true, "", "", "");
    VDP::CreateOpenGLProfiles(m_host);
    EXPECT_TRUE(VDP::DeleteProfileGroup("OpenGL Slim", m_host));
    EXPECT_EQ(VDP::GetProfiles(m_host).size(), 2);
    EXPECT_EQ(Value("SELECT COUNT(DISTINCT profileid) FROM displayprofiles"),
              "3");

    EXPECT_TRUE(VDP::DeleteProfiles(m_host));
    EXPECT_TRUE(VDP::GetProfiles(m_host).isEmpty());
    EXPECT_EQ(Rows("SELECT DISTINCT profilegroupid FROM displayprofiles"),
              QStringList({QString::number(keep)}));
}

// ---- failures

TEST_F(DisplayProfileDB, FailedStatementsAreReportedWithTheirTags)
{
    const uint g = MakeDefaultGroup();
    ProfileItemList existing = VDP::LoadDB(g);
    ASSERT_EQ(existing.size(), 1U);
    existing[0].SetValue("pref_new", "x");
    auto fresh = []()
    {
        ProfileItemList items(1);
        items[0].SetValue("pref_decoder", "ffmpeg");
        return items;
    };
    auto create = [](uint groupid)
    {
        VDP::CreateProfile(groupid, 1, ">", 0, 0, "", 0, 0, "ffmpeg", 1, true,
                           "null", "softblend", true, "", "", "");
    };
    const QString rows = Rows("SELECT * FROM displayprofiles").join(";");

    PlaybackLog log;
    {
        ReplacedTable gone("displayprofiles", false);
        ASSERT_TRUE(gone.Ok());
        EXPECT_TRUE(VDP::LoadDB(g).empty());
        EXPECT_FALSE(VDP::SaveDB(g, existing));
        ProfileItemList items = fresh();
        EXPECT_FALSE(VDP::SaveDB(g, items));
        EXPECT_EQ(items[0].GetId(), 0U);
        EXPECT_FALSE(VDP::DeleteDB(g, existing));
        create(g);
        EXPECT_FALSE(VDP::DeleteProfileGroup("Test", m_host));
        EXPECT_FALSE(VDP::DeleteProfiles(m_host));
    }
    // The groups whose items could not be deleted are still there.
    EXPECT_EQ(VDP::GetProfiles(m_host), QStringList {"Test"});
    EXPECT_EQ(Rows("SELECT * FROM displayprofiles").join(";"), rows);
    {
        ReplacedTable readOnly("displayprofiles", true);
        ASSERT_TRUE(readOnly.Ok());
        existing[0].SetValue("pref_decoder", "changed");
        EXPECT_FALSE(VDP::SaveDB(g, existing));
        ProfileItemList items = fresh();
        EXPECT_FALSE(VDP::SaveDB(g, items));
        create(g);
    }
    EXPECT_EQ(Rows("SELECT * FROM displayprofiles").join(";"), rows);
    {
        ReplacedTable gone("displayprofilegroups", false);
        ASSERT_TRUE(gone.Ok());
        EXPECT_TRUE(VDP::GetProfiles(m_host).isEmpty());
        EXPECT_EQ(VDP::GetProfileGroupID("Test", m_host), 0U);
        EXPECT_EQ(VDP::CreateProfileGroup("New", m_host), 0U);
        EXPECT_FALSE(VDP::DeleteProfileGroup("Test", m_host));
        EXPECT_FALSE(VDP::DeleteProfiles(m_host));
    }
    EXPECT_EQ(Rows("SELECT * FROM displayprofiles").join(";"), rows);
    {
        ReplacedTable readOnly("displayprofilegroups", true);
        ASSERT_TRUE(readOnly.Ok());
        EXPECT_FALSE(VDP::DeleteProfileGroup("Test", m_host));
        EXPECT_FALSE(VDP::DeleteProfiles(m_host));
    }
    const QString text = log.Collect();

    const struct
    {
        const char *tag;
        int         count;
    } tags[] = {
        {"loaddb 1", 1},
        {"save_profile 1", 1},
        {"save_profile 2", 1},
        {"save_profile 3", 12},
        {"save_profile 4", 1},
        {"save_profile 5", 11},
        {"vdp::deletedb", 1},
        {"create_profile 1", 1},
        {"create_profile 2", 1},
        {"create_profile 3", 10},
        {"delete_profile_group 1", 1},
        {"delete_profile_group 2", 1},
        {"delete_profile_group 3", 1},
        {"delete_profiles 1", 1},
        {"delete_profiles 2", 1},
        {"delete_profiles 3", 1},
        {"get_profiles", 1},
        {"get_profile_group_id", 1},
        {"create_profile_group", 1},
    };
    for (const auto &t : tags)
    {
        EXPECT_EQ(text.count(QString("DB Error (%1):").arg(t.tag)), t.count)
            << t.tag;
    }
    EXPECT_FALSE(text.contains("unlock displayprofiles"));
}
} // namespace
