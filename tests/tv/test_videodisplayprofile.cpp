// The renderer catalogue, its names and help texts, and one profile item's
// matching, checking and description.
#include <gtest/gtest.h>

#include <QSize>
#include <QString>
#include <QStringList>

#include <map>

#include "videodisplayprofile.h"

namespace
{
const QStringList kCpuDeints {
    "onefield", "deint_blend", "kerneldeint", "kerneldoubleprocessdeint",
    "deint_greedy", "greedyhdoubleprocessdeint", "yadifdeint",
    "yadifdoubleprocessdeint", "field_orderdoubleprocessdeint", "none" };
const QStringList kAllRenderers {"null", "direct3d", "opengl", "opengl-lite"};

// Each suite starts from a catalogue that nothing else has touched.
class RenderCatalogue : public ::testing::Test
{
  public:
    static void SetUpTestSuite(void)
    {
        VideoDisplayProfile::ResetCatalogueForTesting();
    }
};

ProfileItem MakeItem(const std::map<QString, QString> &values)
{
    ProfileItem item;
    for (const auto &v : values)
        item.SetValue(v.first, v.second);
    return item;
}

TEST_F(RenderCatalogue, ListsFollowTheContributions)
{
    using VDP = VideoDisplayProfile;
    EXPECT_EQ(VDP::GetDecoders(), QStringList {"ffmpeg"});
    for (const char *decoder : {"ffmpeg", "dummy", "nuppel"})
        EXPECT_EQ(VDP::GetVideoRenderers(decoder), kAllRenderers) << decoder;
    EXPECT_TRUE(VDP::GetVideoRenderers("vdpau").isEmpty());
    EXPECT_TRUE(VDP::GetVideoRenderers("crystalhd").isEmpty());

    EXPECT_EQ(VDP::GetDeinterlacers("null"), kCpuDeints);
    EXPECT_EQ(VDP::GetDeinterlacers("direct3d"), kCpuDeints);
    EXPECT_EQ(VDP::GetDeinterlacers("opengl-lite"),
              kCpuDeints + QStringList {"deint_bob"});
    const QStringList glDeints {
        "opengldeint_blend", "openglonefield", "openglkerneldeint",
        "deint_bob", "opengldeint_bob", "opengldoubleratedeint_blend",
        "opengldoubleratekerneldeint", "opengldoubleratefield_order"};
    EXPECT_EQ(VDP::GetDeinterlacers("opengl"), kCpuDeints + glDeints);
    EXPECT_TRUE(VDP::GetDeinterlacers("xv-blit").isEmpty());

    EXPECT_EQ(VDP::GetOSDs("direct3d"), QStringList {"direct3d"});
    EXPECT_EQ(VDP::GetOSDs("null"), QStringList {"softblend"});
    EXPECT_EQ(VDP::GetOSDs("opengl-lite"), QStringList {"opengl2"});
    EXPECT_TRUE(VDP::GetOSDs("xv-blit").isEmpty());

    EXPECT_TRUE(VDP::IsFilterAllowed("opengl-lite"));
    EXPECT_FALSE(VDP::IsFilterAllowed("xv-blit"));
}

TEST_F(RenderCatalogue, ChoosesRenderersByPriority)
{
    using VDP = VideoDisplayProfile;
    const struct
    {
        QStringList renderers;
        QString     best;
    } cases[] = {
        {{"opengl", "opengl-lite"}, "opengl"},
        {{"opengl-lite", "opengl"}, "opengl"},
        {{"opengl-lite", "null"}, "opengl-lite"},
        {{"null", "xv-blit"}, "null"},
        {{"xv-blit"}, QString()},
        {{}, QString()},
        {kAllRenderers, "direct3d"},
    };
    for (const auto &c : cases)
    {
        const QString best = VDP::GetBestVideoRenderer(c.renderers);
        EXPECT_EQ(best.toStdString(), c.best.toStdString())
            << c.renderers.join(",").toStdString();
        EXPECT_EQ(best.isNull(), c.best.isNull());
    }
    EXPECT_EQ(VDP::GetPreferredVideoRenderer("ffmpeg"), "direct3d");
    EXPECT_TRUE(VDP::GetPreferredVideoRenderer("vdpau").isNull());

    // The catalogue's order, not the allowed list's.
    EXPECT_EQ(VDP::GetFilteredRenderers("ffmpeg", {"opengl", "null"}),
              QStringList({"null", "opengl"}));
    EXPECT_TRUE(VDP::GetFilteredRenderers("vdpau", kAllRenderers).isEmpty());
}

TEST_F(RenderCatalogue, NamesAndHelpTexts)
{
    using VDP = VideoDisplayProfile;
    const QString decodeHelp = "Processing method used to decode video.";
    const struct
    {
        QString got;
        QString expected;
    } cases[] = {
        {VDP::GetDecoderName("nuppel"), "nuppel"},
        {VDP::GetDecoderName("ffmpeg"), "Standard"},
        {VDP::GetDecoderName("vda"), "Mac VDA hardware acceleration"},
        {VDP::GetDecoderName(""), ""},
        {VDP::GetDecoderNames().join("|"), "Standard"},
        {VDP::GetDecoderHelp("nuppel"), decodeHelp + "\n"},
        {VDP::GetDecoderHelp(""), decodeHelp},
        {VDP::GetDecoderHelp("ffmpeg"),
         decodeHelp + "\nStandard will use ffmpeg library."},
        {VDP::GetVideoRendererHelp("nullvdpau"),
         "Render video offscreen. Used internally."},
        {VDP::GetVideoRendererHelp("unknown"), "Video rendering method"},
        {VDP::GetVideoRendererHelp(""), "Video rendering method"},
        {VDP::GetOSDHelp("direct3d"), "OSD rendering method"},
        {VDP::GetOSDHelp("opengl2"),
         "Uses OpenGL to alpha blend the OSD onto the video."},
        {VDP::GetOSDHelp("softblend"),
         "Software OSD rendering uses your CPU to alpha blend the OSD."},
        {VDP::GetOSDHelp("chromakey"),
         "Render the OSD using the XVideo chromakey feature.This renderer "
         "does not alpha blend but is the fastest OSD renderer for XVideo.\n"
         "Note: nVidia hardware after the 5xxx series does not have XVideo "
         "chromakey support."},
        {VDP::GetDeinterlacerName("vaapideint_bob"), "Bob (2x, HW)"},
        {VDP::GetDeinterlacerName("none"), "None"},
        {VDP::GetDeinterlacerName("mystery"), ""},
        {VDP::GetDeinterlacerHelp("mystery"),
         "'mystery' has not been documented yet."},
        {VDP::GetDeinterlacerHelp(""), ""},
        {VDP::GetDeinterlacerHelp("vdpaubasic"),
         "This deinterlacer uses several fields to reduce motion blur.  "
         "(Hardware Accelerated)"},
        {VDP::GetDeinterlacerHelp("none"),
         "Perform no deinterlacing. Use this with an interlaced display "
         "whose resolution exactly matches the video size. This is "
         "incompatible with ZorvTV zoom modes."},
        {VDP::GetDeinterlacerHelp("opengldoubleratefield_order"),
         "This deinterlacer attempts to synchronize with interlaced displays "
         "whose size and refresh rate exactly match the video source. It has "
         "low CPU requirements. This deinterlacer requires the display to be "
         "capable of twice the frame rate as the source video. "
         "(Hardware Accelerated)"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        EXPECT_EQ(cases[i].got.toStdString(),
                  cases[i].expected.toStdString()) << "case " << i;
    }

    // Every deinterlacer a renderer offers has a name and its own help.
    for (const QString &deint : VDP::GetDeinterlacers("opengl"))
    {
        EXPECT_FALSE(VDP::GetDeinterlacerName(deint).isEmpty())
            << deint.toStdString();
        EXPECT_FALSE(VDP::GetDeinterlacerHelp(deint).contains("documented"))
            << deint.toStdString();
    }
}

TEST_F(RenderCatalogue, SizeConditions)
{
    const struct
    {
        std::map<QString, QString> conditions;
        QSize size;
        bool  matches;
    } cases[] = {
        {{}, {0, 0}, true},
        {{}, {1920, 1080}, true},
        {{{"pref_cmp0", "> 0 0"}}, {0, 0}, false},
        {{{"pref_cmp0", "> 0 0"}}, {1, 0}, true},
        {{{"pref_cmp0", "> 1280 720"}}, {1920, 540}, true},
        {{{"pref_cmp0", "> 1280 720"}}, {640, 1080}, true},
        {{{"pref_cmp0", "> 1280 720"}}, {1280, 720}, false},
        {{{"pref_cmp0", ">= 1280 720"}}, {1920, 540}, false},
        {{{"pref_cmp0", ">= 1280 720"}}, {1280, 720}, true},
        {{{"pref_cmp0", "!= 720 576"}}, {720, 480}, false},
        {{{"pref_cmp0", "!= 720 576"}}, {704, 480}, true},
        {{{"pref_cmp0", "== 720 576"}}, {720, 576}, true},
        {{{"pref_cmp0", "== 720 576"}}, {720, 577}, false},
        {{{"pref_cmp0", "<= 720 576"}}, {720, 576}, true},
        {{{"pref_cmp0", "<= 720 576"}}, {721, 100}, false},
        {{{"pref_cmp0", "< 720 576"}}, {719, 576}, false},
        {{{"pref_cmp0", "< 720 576"}}, {719, 575}, true},
        {{{"pref_cmp0", "  >   0  0 "}}, {1, 1}, true},
        {{{"pref_cmp0", "> x 0"}}, {1, 0}, true},
        {{{"pref_cmp0", "=> 0 0"}}, {1920, 1080}, false},
        // Too few parts end the conditions with the result so far.
        {{{"pref_cmp0", "> 1280"}}, {0, 0}, true},
        {{{"pref_cmp0", "> 0 0"}, {"pref_cmp1", "<="}}, {0, 0}, false},
        {{{"pref_cmp0", "> 0 0"}, {"pref_cmp1", "<="}}, {8, 8}, true},
        {{{"pref_cmp0", "> 0 0"}, {"pref_cmp1", "<= 1280 720"}},
         {1920, 1080}, false},
        {{{"pref_cmp0", "> 0 0"}, {"pref_cmp1", "<= 1280 720"}},
         {720, 576}, true},
        // A gap ends the list: the third condition is never read.
        {{{"pref_cmp0", "> 0 0"}, {"pref_cmp2", "== 1 1"}}, {720, 576}, true},
        {{{"pref_cmp1", "== 1 1"}}, {720, 576}, true},
    };
    for (const auto &c : cases)
    {
        const ProfileItem item = MakeItem(c.conditions);
        EXPECT_EQ(item.Matches(c.size, 25.0F), c.matches)
            << item.Describe().toStdString() << " for " << c.size.width()
            << "x" << c.size.height();
    }
}

TEST_F(RenderCatalogue, PriorityIsNumeric)
{
    ProfileItem nine = MakeItem({{"pref_priority", "9"}});
    ProfileItem ten = MakeItem({{"pref_priority", "10"}});
    EXPECT_TRUE(nine < ten);
    EXPECT_FALSE(ten < nine);
    EXPECT_EQ(MakeItem({}).Priority(), 0U);
    EXPECT_EQ(MakeItem({{"pref_priority", "x"}}).Priority(), 0U);
}

TEST_F(RenderCatalogue, ValidateNamesTheFirstProblem)
{
    const std::map<QString, QString> good {
        {"pref_decoder", "ffmpeg"}, {"pref_videorenderer", "null"},
        {"pref_osdrenderer", "softblend"}, {"pref_deint0", "yadifdeint"},
        {"pref_deint1", "deint_blend"}, {"pref_filters", "x"}};
    const QString nullDeints = kCpuDeints.join(",");
    QStringList withoutYadif2x = kCpuDeints;
    withoutYadif2x.removeAll("yadifdoubleprocessdeint");

    const struct
    {
        QString key;
        QString value;
        QString reason;
    } cases[] = {
        {"pref_videorenderer", "", "Need a decoder and renderer"},
        {"pref_decoder", "vdpau",
         "decoder vdpau is not supported (supported: ffmpeg)"},
        {"pref_videorenderer", "xv-blit",
         "renderer xv-blit is not supported w/decoder ffmpeg "
         "(supported: null,direct3d,opengl,opengl-lite,testonly)"},
        {"pref_deint0", "vdpaubasic",
         "deinterlacer vdpaubasic is not supported w/renderer null "
         "(supported: " + nullDeints + ")"},
        {"pref_deint1", "bogus",
         "deinterlacer bogus is not supported w/renderer null as second "
         "deinterlacer (supported: " + nullDeints + ")"},
        {"pref_deint1", "yadifdoubleprocessdeint",
         "deinterlacer yadifdoubleprocessdeint is not supported w/renderer "
         "null as second deinterlacer (supported: " +
         withoutYadif2x.join(",") + ")"},
        {"pref_osdrenderer", "",
         "OSD Renderer  is not supported w/renderer null "
         "(supported: softblend)"},
        {"pref_osdrenderer", "opengl2",
         "OSD Renderer opengl2 is not supported w/renderer null "
         "(supported: softblend)"},
        {"pref_videorenderer", "testonly",
         "Filter x is not supported w/renderer testonly"},
    };

    QString reason = "stale";
    EXPECT_TRUE(MakeItem(good).Validate(&reason));
    EXPECT_TRUE(reason.isNull());
    EXPECT_TRUE(MakeItem(good).Validate());

    // A renderer that takes no filters, which no renderer class declares.
    VideoDisplayProfile::ResetCatalogueForTesting(
        [](RenderOptionRefs &opts)
        {
            opts.safeRenderers["ffmpeg"] += "testonly";
            opts.osds["testonly"] += "softblend";
        });
    for (const auto &c : cases)
    {
        std::map<QString, QString> values = good;
        values[c.key] = c.value;
        if (c.value == "testonly")
        {
            values.erase("pref_deint0");
            values.erase("pref_deint1");
        }
        EXPECT_FALSE(MakeItem(values).Validate(&reason));
        EXPECT_EQ(reason.toStdString(), c.reason.toStdString());
    }
    VideoDisplayProfile::ResetCatalogueForTesting();
}

TEST_F(RenderCatalogue, DescribeShowsEveryPreference)
{
    ProfileItem item = MakeItem({
        {"pref_cmp0", "> 0 0"}, {"pref_decoder", "ffmpeg"},
        {"pref_max_cpus", "1"}, {"pref_skiploop", "1"},
        {"pref_videorenderer", "opengl"}, {"pref_osdrenderer", "opengl2"},
        {"pref_osdfade", "1"}, {"pref_deint0", "deint_blend"},
        {"pref_deint1", "onefield"}, {"pref_filters", ""}});
    EXPECT_EQ(item.Describe(),
              "cmp(> 0 0) dec(ffmpeg) cpus(1) skiploop(enabled) rend(opengl) "
              "osd(opengl2) osdfade(enabled) deint(deint_blend,onefield) "
              "filt()");

    item.SetValue("pref_cmp1", "<= 1280 720");
    item.SetValue("pref_skiploop", "0");
    item.SetValue("pref_osdfade", "");
    // Values are shown as they are, placeholders included.
    item.SetValue("pref_filters", "%1");
    EXPECT_EQ(item.Describe(),
              "cmp(> 0 0,<= 1280 720) dec(ffmpeg) cpus(1) skiploop(disabled) "
              "rend(opengl) osd(opengl2) osdfade(disabled) "
              "deint(deint_blend,onefield) filt(%1)");
}
} // namespace
