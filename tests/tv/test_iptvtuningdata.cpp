#include <gtest/gtest.h>

#include "iptvtuningdata.h"

static IPTVTuningData Plain(const QString &url)
{
    return IPTVTuningData(url, 0, IPTVTuningData::FECNone, "", 0, "", 0);
}

TEST(IPTVTuningData, DeviceKeyIsTheWholeDataUrl)
{
    struct Case { const char *url; const char *key; bool valid; };
    const Case cases[] = {
        {"udp://239.1.1.1:1234",         "udp://239.1.1.1:1234",         true},
        // Qt writes scheme and host in lower case, the user as given.
        {"UDP://USER@Host:5000",         "udp://USER@host:5000",         true},
        {"rtp://239.1.1.1:1234/other",   "rtp://239.1.1.1:1234/other",   true},
        {"udp://239.1.1.1",              "udp://239.1.1.1",              false},
        {"rtsp://tuner.local/tuner0",    "rtsp://tuner.local/tuner0",    false},
        {"http://h/A.m3u8",              "http://h/A.m3u8",              true},
        {"https://h/Live.m3u8?x=1",      "https://h/Live.m3u8?x=1",      true},
    };
    for (const Case &c : cases)
    {
        IPTVTuningData tuning = Plain(c.url);
        EXPECT_EQ(tuning.GetDeviceKey(), c.key) << c.url;
        EXPECT_EQ(tuning.IsValid(), c.valid) << c.url;
    }

    // Sources that differ in scheme or path never share a handler.
    const QString first = Plain("udp://239.1.1.1:1234").GetDeviceKey();
    EXPECT_NE(Plain("rtp://239.1.1.1:1234").GetDeviceKey(), first);
    EXPECT_NE(Plain("rtp://239.1.1.1:1234/other").GetDeviceKey(), first);
    EXPECT_NE(Plain("rtsp://10.0.0.5:554/tuner0").GetDeviceKey(),
              Plain("rtsp://10.0.0.5:554/tuner1").GetDeviceKey());

    EXPECT_TRUE(Plain("http://h/A.m3u8").IsHLS());
    EXPECT_TRUE(Plain("https://h/A.m3u8").IsHLS());
    EXPECT_FALSE(Plain("HTTPX").IsHLS());
    EXPECT_FALSE(Plain("udp://239.1.1.1:1234").IsHLS());
}

TEST(IPTVTuningData, FecTypeTextAndLabels)
{
    struct Case
    {
        const char             *text;
        IPTVTuningData::FECType type;
        const char             *label1;
        const char             *label2;
    };
    const Case cases[] = {
        {"rfc2733",   IPTVTuningData::FECRFC2733,   "rfc2733-1",   "rfc2733-2"},
        {"RFC5109",   IPTVTuningData::FECRFC5109,   "rfc5109-1",   "rfc5109-2"},
        {"Smpte2022", IPTVTuningData::FECSMPTE2022, "smpte2022-1", "smpte2022-2"},
        {"",          IPTVTuningData::FECNone,      "",            ""},
        {"fec",       IPTVTuningData::FECNone,      "",            ""},
    };
    for (const Case &c : cases)
    {
        IPTVTuningData tuning("udp://239.1.1.1:1234", 1, c.text,
                              "udp://239.1.1.1:1236", 2,
                              "udp://239.1.1.1:1238", 3);
        EXPECT_EQ(tuning.GetFECType(), c.type) << c.text;
        EXPECT_EQ(tuning.GetFECTypeString(0), "data") << c.text;
        EXPECT_EQ(tuning.GetFECTypeString(1), c.label1) << c.text;
        EXPECT_EQ(tuning.GetFECTypeString(2), c.label2) << c.text;
        EXPECT_FALSE(tuning.GetFECTypeString(1).isNull()) << c.text;
        // Bit rates are kept whatever the type.
        EXPECT_EQ(tuning.GetBitrate(0), 1U);
        EXPECT_EQ(tuning.GetBitrate(2), 3U);
        // Without FEC the FEC URLs are dropped.
        const bool fec = c.type != IPTVTuningData::FECNone;
        EXPECT_EQ(tuning.GetFECURL0().isEmpty(), !fec) << c.text;
        EXPECT_EQ(tuning.GetURL(2).isEmpty(), !fec) << c.text;
    }
}

TEST(IPTVTuningData, UrlSlotsNameAndEquality)
{
    IPTVTuningData tuning("udp://239.1.1.1:1234", 8000000,
                          IPTVTuningData::FECSMPTE2022,
                          "udp://239.1.1.1:1236", 100, "", 0);
    EXPECT_EQ(IPTVTuningData::GetURLCount(), 3U);
    EXPECT_EQ(tuning.GetURL(0), tuning.GetDataURL());
    EXPECT_EQ(tuning.GetURL(1), tuning.GetFECURL0());
    EXPECT_TRUE(tuning.GetURL(2).isEmpty());
    EXPECT_TRUE(tuning.GetURL(3).isEmpty());
    EXPECT_EQ(tuning.GetBitrate(3), 0U);

    EXPECT_EQ(Plain("udp://239.1.1.1:1234").GetDeviceName(),
              "[data]udp://239.1.1.1:1234[fectype][fec0][fec1]");
    EXPECT_EQ(tuning.GetDeviceName(),
              "[data]udp://239.1.1.1:1234[fectype]smpte2022-1"
              "[fec0]udp://239.1.1.1:1236[fec1]");

    IPTVTuningData otherRates("udp://239.1.1.1:1234", 1,
                              IPTVTuningData::FECSMPTE2022,
                              "udp://239.1.1.1:1236", 2, "", 5);
    EXPECT_TRUE(tuning == otherRates);
    IPTVTuningData otherFec("udp://239.1.1.1:1234", 8000000,
                            IPTVTuningData::FECSMPTE2022,
                            "udp://239.1.1.1:1240", 100, "", 0);
    EXPECT_TRUE(tuning != otherFec);
}

TEST(IPTVTuningData, LogNameMasksSecrets)
{
    IPTVTuningData tuning("rtsp://admin:secret@tuner:554/t0?token=secret", 0,
                          IPTVTuningData::FECNone, "", 0, "", 0);
    EXPECT_TRUE(tuning.GetDeviceName().contains("secret"));
    const QString shown = tuning.GetDeviceNameForLog();
    EXPECT_FALSE(shown.contains("secret")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("admin@tuner") || shown.contains("admin:***@tuner"))
        << shown.toStdString();
}
