#include <gtest/gtest.h>

#include "cardutil.h"
#include "channeldbtest.h"
#include "diseqc.h"
#include "logcapture.h"
#include "tempdir.h"

namespace {

TEST(CardUtilTypes, VocabularyAndPredicates)
{
    const char *const vocabulary[] = {
        "ERROR_OPEN", "ERROR_UNKNOWN", "ERROR_PROBE", "QPSK", "QAM", "OFDM",
        "ATSC", "V4L", "MPEG", "FIREWIRE", "HDHOMERUN", "FREEBOX", "HDPVR",
        "DVB_S2", "IMPORT", "DEMO", "ASI", "CETON"};
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(int(CardUtil::toCardType(vocabulary[i])), i) << vocabulary[i];
    for (const char *other : {"DVB", "dvb_s2", "GO7007", "MJPEG", ""})
        EXPECT_EQ(CardUtil::toCardType(other), CardUtil::ERROR_UNKNOWN) << other;

    for (const char *enc : {"", "V4L", "MPEG", "HDPVR", "GO7007", "MJPEG", "dvb"})
        EXPECT_TRUE(CardUtil::IsEncoder(enc)) << enc;
    for (const char *not_enc : {"DVB", "FIREWIRE", "HDHOMERUN", "FREEBOX",
                                "IMPORT", "DEMO", "ASI", "CETON"})
    {
        EXPECT_FALSE(CardUtil::IsEncoder(not_enc)) << not_enc;
        EXPECT_TRUE(CardUtil::IsChannelChangeDiscontinuous(not_enc)) << not_enc;
    }
    EXPECT_TRUE(CardUtil::IsChannelChangeDiscontinuous("HDPVR"));
    EXPECT_FALSE(CardUtil::IsChannelChangeDiscontinuous("MPEG"));

    EXPECT_TRUE(CardUtil::IsDVBCardType("qpsk"));
    EXPECT_TRUE(CardUtil::IsDVBCardType("Dvb_S2"));
    EXPECT_FALSE(CardUtil::IsDVBCardType("HDHOMERUN"));
    EXPECT_FALSE(CardUtil::IsTunerSharingCapable("dvb"));
    EXPECT_TRUE(CardUtil::IsTunerSharingCapable("ASI"));
    EXPECT_TRUE(CardUtil::IsSingleInputCard("CETON"));
    EXPECT_FALSE(CardUtil::IsSingleInputCard("DVB"));
    EXPECT_TRUE(CardUtil::IsUnscanable("MJPEG"));
    EXPECT_FALSE(CardUtil::IsUnscanable("FREEBOX"));
    EXPECT_TRUE(CardUtil::IsV4L("GO7007"));
    EXPECT_FALSE(CardUtil::IsV4L("DVB"));
    EXPECT_TRUE(CardUtil::IsTuningVirtual("HDPVR"));
    EXPECT_TRUE(CardUtil::IsTuningDigital("CETON"));
    EXPECT_TRUE(CardUtil::IsTuningAnalog("V4L"));
    EXPECT_TRUE(CardUtil::IsEITCapable("HDHOMERUN"));
    EXPECT_FALSE(CardUtil::IsEITCapable("ASI"));

    EXPECT_EQ(CardUtil::GetScanableCardTypes(), "('FREEBOX')");
    EXPECT_FALSE(CardUtil::IsCableCardPresent(1, "CETON"));
    EXPECT_EQ(CardUtil::GetMinSignalMonitoringDelay("/dev/dvb/adapter0/frontend0"), 25U);
    EXPECT_FALSE(CardUtil::HasDVBCRCBug("/dev/dvb/adapter0/frontend0"));
}

TEST(CardUtilTypes, DeviceNamesAndStubbedDevices)
{
    const QString fe = "/dev/dvb/adapter2/frontend1";
    EXPECT_EQ(CardUtil::GetDeviceName(DVB_DEV_FRONTEND, fe), fe);
    EXPECT_EQ(CardUtil::GetDeviceName(DVB_DEV_DVR, fe), "/dev/dvb/adapter2/dvr1");
    EXPECT_EQ(CardUtil::GetDeviceName(DVB_DEV_DEMUX, fe), "/dev/dvb/adapter2/demux1");
    EXPECT_EQ(CardUtil::GetDeviceName(DVB_DEV_VIDEO, fe), "/dev/dvb/adapter2/video1");
    EXPECT_EQ(CardUtil::GetDeviceName(DVB_DEV_CA, "/dev/other"), "/dev/other");
    EXPECT_TRUE(CardUtil::GetDeviceName(dvb_dev_type_t(7), fe).isEmpty());

    QString error;
    EXPECT_EQ(CardUtil::GetASIDeviceNumber("/dev/asirx0", &error), -1);
    EXPECT_EQ(error, "Not compiled with ASI support.");
    EXPECT_FALSE(CardUtil::SetASIMode(1, 2));
    EXPECT_FALSE(CardUtil::HDHRdoesDVB("1010CAFE"));
    EXPECT_EQ(CardUtil::GetHDHRdesc("1010CAFE"), "Unable to connect to device.");
}

TEST(CardUtilTypes, ProbesOfDevicesAndInputs)
{
    TempDir root;
    root.WriteFile("adapter1/frontend0", "");
    root.WriteFile("adapter0/frontend1", "");
    root.WriteFile("adapter0/frontend0", "");
    root.WriteFile("adapter0/demux0", "");
    root.WriteFile("notadapter/frontend0", "");
    EXPECT_EQ(CardUtil::ProbeVideoDevices("dvb", root.Path()),
              QStringList({root.FilePath("adapter0/frontend0"),
                           root.FilePath("adapter0/frontend1"),
                           root.FilePath("adapter1/frontend0")}));
    EXPECT_TRUE(CardUtil::ProbeVideoDevices("ASI").isEmpty());

    DebugLogCapture log;
    EXPECT_TRUE(CardUtil::ProbeVideoDevices("V4L", root.Path()).isEmpty());
    EXPECT_EQ(CardUtil::ProbeVideoInputs("/nowhere", "FREEBOX"),
              QStringList("MPEG2TS"));
    EXPECT_EQ(CardUtil::ProbeVideoInputs("/nowhere", "DVB"),
              QStringList("ERROR, Compile with DVB support to query inputs"));
    EXPECT_EQ(CardUtil::ProbeVideoInputs(root.FilePath("missing"), "V4L"),
              QStringList(QString("Could not open '%1' to probe its inputs.")
                          .arg(root.FilePath("missing"))));
    EXPECT_EQ(CardUtil::ProbeVideoInputs(root.FilePath("adapter0/demux0"), "MPEG"),
              QStringList("ERROR, Compile with V4L support to query inputs"));
    EXPECT_EQ(CardUtil::ProbeAudioInputs(root.FilePath("adapter0/demux0"), "HDPVR"),
              QStringList("ERROR, Compile with V4L support to query audio inputs"));
    EXPECT_TRUE(CardUtil::ProbeAudioInputs(root.FilePath("adapter0/demux0"), "MPEG").isEmpty());
    EXPECT_EQ(CardUtil::GetDeviceLabel("DVB", "1"), "[ DVB : 1 ]");

    bool ok = true;
    EXPECT_EQ(CardUtil::ProbeV4LVideoInputs(3, ok).keys(), QList<int>({-1}));
    EXPECT_FALSE(ok);
    QString card = "x", driver = "y";
    EXPECT_FALSE(CardUtil::GetV4LInfo(3, card, driver));
    EXPECT_TRUE(card.isNull());
    EXPECT_TRUE(driver.isNull());

    QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("Raw Type: 'V4L' is not supported")) << text.constData();
}

using CardUtilDB = ChannelDBTest;

TEST_F(CardUtilDB, SubtypesAndColumnAccess)
{
    uint dvb_nodev = AddCard("DVB", "");
    uint dvb = AddCard("DVB", "/dev/dvb/adapter0/frontend0");
    uint freebox = AddCard("FREEBOX", "http://example.invalid/list.m3u");
    ASSERT_TRUE(Exec(QString("UPDATE capturecard SET vbidevice = 'abc', "
                             "cardtype = 'dvb' WHERE cardid = %1").arg(dvb)));

    EXPECT_EQ(CardUtil::ProbeSubTypeName(dvb_nodev), "ERROR_OPEN");
    EXPECT_EQ(CardUtil::ProbeSubTypeName(dvb), "ERROR_UNKNOWN");
    EXPECT_EQ(CardUtil::ProbeSubTypeName(freebox), "FREEBOX");
    EXPECT_TRUE(CardUtil::ProbeSubTypeName(99).isEmpty());
    EXPECT_TRUE(CardUtil::IsDVB(dvb));
    EXPECT_FALSE(CardUtil::IsDVB(freebox));

    EXPECT_EQ(CardUtil::GetValueInt("vbidevice", dvb), 0);
    EXPECT_EQ(CardUtil::GetValueInt("signal_timeout", dvb), 1000);
    EXPECT_EQ(CardUtil::GetValueInt("signal_timeout", 99), 0);
    // A NULL column is empty, a missing row null.
    EXPECT_FALSE(get_on_cardid("audiodevice", dvb).isNull());
    EXPECT_TRUE(get_on_cardid("audiodevice", dvb).isEmpty());
    EXPECT_TRUE(get_on_cardid("audiodevice", 99).isNull());
    EXPECT_EQ(get_on_cardid("capturecard.cardid", dvb), QString::number(dvb));

    const QStringList before = Rows("SELECT * FROM capturecard ORDER BY cardid");
    EXPECT_FALSE(CardUtil::SetValue("audioratelimit", 99, 0, 44100));
    EXPECT_EQ(Rows("SELECT * FROM capturecard ORDER BY cardid"), before);

    EXPECT_TRUE(CardUtil::SetValue("audioratelimit", dvb, 0, -5));
    EXPECT_EQ(get_on_cardid("audioratelimit", dvb), "-5");
    EXPECT_TRUE(CardUtil::SetValue("capturecard.audiodevice", dvb, 0, "hw:1"));
    EXPECT_EQ(CardUtil::GetAudioDevice(dvb), "hw:1");

    uint input = AddInput(dvb, "DVBInput");
    EXPECT_TRUE(CardUtil::SetInputValue("recpriority", input, -3));
    EXPECT_EQ(get_on_inputid("cardinput.recpriority", input), "-3");
    EXPECT_FALSE(CardUtil::SetInputValue("recpriority", 999, 1));

    // Only columns of the statement's own table reach its text.
    DebugLogCapture log;
    EXPECT_TRUE(get_on_cardid("cardid FROM x; --", 1).isNull());
    EXPECT_TRUE(get_on_cardid("cardinput.cardid", dvb).isNull());
    EXPECT_TRUE(get_on_inputid("cardtype", input).isNull());
    EXPECT_FALSE(set_on_source("hue = 1, cardtype", dvb, 0, "x"));
    EXPECT_FALSE(set_on_input("capturecard.hue", input, "1"));
    QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("'cardid FROM x; --' is not a column of capturecard"))
        << text.constData();
    EXPECT_FALSE(text.contains("SELECT cardid FROM x")) << text.constData();
    EXPECT_EQ(text.count("is not a column"), 5) << text.constData();
    EXPECT_EQ(CardUtil::GetRawCardType(dvb), "DVB");
}

TEST_F(CardUtilDB, CreateCaptureCardStoresEveryColumn)
{
    int id = CardUtil::CreateCaptureCard(
        "/dev/video0", "/dev/dsp", "/dev/vbi0", "mpeg", 48000, "hostB",
        1, 2, false, true, true, 3, 400, "DCT-6200", 5, 1500, 4000, 60,
        10, 20, 30, 40, 7, false);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(Rows("SELECT videodevice, audiodevice, vbidevice, cardtype, "
                   "audioratelimit, hostname, dvb_swfilter, dvb_sat_type, "
                   "dvb_wait_for_seqstart, skipbtaudio, dvb_on_demand, "
                   "dvb_diseqc_type, firewire_speed, firewire_model, "
                   "firewire_connection, signal_timeout, channel_timeout, "
                   "dvb_tuning_delay, contrast, brightness, colour, hue, "
                   "diseqcid, dvb_eitscan FROM capturecard"),
              QStringList("/dev/video0|/dev/dsp|/dev/vbi0|mpeg|48000|hostB|1|2|"
                          "0|1|1|3|400|DCT-6200|5|1500|4000|60|10|20|30|40|7|0"));
    EXPECT_EQ(CardUtil::GetCardList(), std::vector<uint>({1}));
}

TEST_F(CardUtilDB, DeleteCardTakesThisHostsClonesOnly)
{
    const QString dev = "/dev/dvb/adapter0/frontend0";
    uint a = AddCard("DVB", dev);
    uint other_host = AddCard("DVB", dev, "otherhost");
    uint b = AddCard("DVB", dev);
    uint other_type = AddCard("HDHOMERUN", dev);
    uint c = AddCard("DVB", dev);
    uint fb1 = AddCard("FREEBOX", "iptv");
    uint fb2 = AddCard("FREEBOX", "iptv");
    for (uint card : {a, b, c, other_host})
    {
        AddInput(card, "DVBInput");
        AddInput(card, "Second");
    }

    const QStringList all = Rows("SELECT cardid FROM capturecard ORDER BY cardid");
    EXPECT_TRUE(CardUtil::DeleteCard(0));
    EXPECT_TRUE(CardUtil::DeleteCard(999));
    EXPECT_EQ(Rows("SELECT cardid FROM capturecard ORDER BY cardid"), all);

    // The highest clone goes alone.
    EXPECT_TRUE(CardUtil::DeleteCard(c));
    EXPECT_EQ(Value(QString("SELECT COUNT(*) FROM capturecard WHERE cardid = %1").arg(c)), "0");
    EXPECT_EQ(Value(QString("SELECT COUNT(*) FROM capturecard WHERE cardid = %1").arg(b)), "1");

    c = AddCard("DVB", dev);
    AddInput(c, "DVBInput");
    EXPECT_TRUE(CardUtil::DeleteCard(a));
    EXPECT_EQ(Rows("SELECT cardid FROM capturecard ORDER BY cardid"),
              QStringList({QString::number(other_host),
                           QString::number(other_type),
                           QString::number(fb1), QString::number(fb2)}));
    EXPECT_EQ(Rows("SELECT DISTINCT cardid FROM cardinput"),
              QStringList(QString::number(other_host)));

    EXPECT_TRUE(CardUtil::DeleteCard(fb1));
    EXPECT_EQ(Value(QString("SELECT COUNT(*) FROM capturecard WHERE cardid = %1").arg(fb2)), "1");
}

TEST_F(CardUtilDB, DeleteCardClearsAMissingTreeAndKeepsAnExistingOne)
{
    ASSERT_TRUE(Exec("CREATE TABLE zt_deleted (cardid INT, diseqcid INT)"));
    ASSERT_TRUE(Exec("CREATE TRIGGER zt_card_deleted BEFORE DELETE ON capturecard "
                     "FOR EACH ROW INSERT INTO zt_deleted "
                     "VALUES (OLD.cardid, OLD.diseqcid)"));
    TriggerScope scope("zt_card_deleted");

    uint plain = AddCard("DVB", "/dev/dvb/adapter0/frontend0");
    uint lost = AddCard("DVB", "/dev/dvb/adapter1/frontend0");
    uint treed = AddCard("DVB", "/dev/dvb/adapter2/frontend0");
    uint root = Insert("INSERT INTO diseqc_tree (ordinal, type) VALUES (0, 'switch')");
    ASSERT_TRUE(Exec(QString("UPDATE capturecard SET diseqcid = 4242 WHERE cardid = %1").arg(lost)));
    ASSERT_TRUE(Exec(QString("UPDATE capturecard SET diseqcid = %1 WHERE cardid = %2").arg(root).arg(treed)));
    uint input = AddInput(treed, "DVBInput");
    ASSERT_TRUE(Exec(QString("INSERT INTO diseqc_config VALUES (%1, %2, '3')").arg(input).arg(root)));

    EXPECT_TRUE(CardUtil::DeleteCard(plain));
    EXPECT_TRUE(CardUtil::DeleteCard(lost));
    EXPECT_TRUE(CardUtil::DeleteCard(treed));
    EXPECT_EQ(Rows("SELECT cardid, diseqcid FROM zt_deleted"),
              QStringList({QString("%1|0").arg(plain), QString("%1|0").arg(lost),
                           QString("%1|%2").arg(treed).arg(root)}));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM diseqc_tree"), "1");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM diseqc_config"), "1");
    Exec("DROP TABLE zt_deleted");

    AddInput(AddCard("DVB", "x"), "DVBInput");
    ASSERT_TRUE(Exec("INSERT INTO inputgroup VALUES (0, 1, 'g')"));
    EXPECT_TRUE(CardUtil::DeleteAllCards());
    for (const char *table : {"inputgroup", "diseqc_config", "diseqc_tree",
                              "cardinput", "capturecard"})
        EXPECT_EQ(Value(QString("SELECT COUNT(*) FROM %1").arg(table)), "0") << table;
}

TEST_F(CardUtilDB, DeleteAllCardsStopsAtTheFirstFailure)
{
    AddInput(AddCard("DVB", "x"), "DVBInput");
    ASSERT_TRUE(Exec("INSERT INTO diseqc_config VALUES (1, 1, '1')"));
    {
        HiddenTable hidden("diseqc_tree");
        ASSERT_TRUE(hidden.Ok());
        EXPECT_FALSE(CardUtil::DeleteAllCards());
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM diseqc_config"), "0");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM cardinput"), "1");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM capturecard"), "1");
}

const char kCardCopied[] =
    "SELECT videodevice, cardtype, hostname, signal_timeout, channel_timeout, "
    "dvb_wait_for_seqstart, dvb_on_demand, dvb_tuning_delay, dvb_diseqc_type, "
    "diseqcid, dvb_eitscan FROM capturecard WHERE cardid = %1";
const char kInputCopied[] =
    "SELECT sourceid, inputname, externalcommand, tunechan, startchan, "
    "displayname, dishnet_eit, recpriority, quicktune, schedorder, livetvorder "
    "FROM cardinput WHERE cardid = %1 ORDER BY inputname";

TEST_F(CardUtilDB, CloneCardCopiesRowsInputsGroupsAndSettings)
{
    uint fb = AddCard("FREEBOX", "iptv");
    uint v4l = AddCard("V4L", "/dev/video0");
    AddInput(v4l, "Television");
    const QStringList before = Rows("SELECT * FROM capturecard");
    EXPECT_FALSE(CardUtil::CloneCard(fb, 0));
    EXPECT_FALSE(CardUtil::CloneCard(v4l, 0));
    EXPECT_EQ(Rows("SELECT * FROM capturecard"), before);

    uint src = AddCard("DVB", "/dev/dvb/adapter0/frontend0");
    ASSERT_TRUE(Exec(QString("UPDATE capturecard SET signal_timeout = 1234, "
                             "channel_timeout = 5678, dvb_wait_for_seqstart = 0, "
                             "dvb_on_demand = 1, dvb_tuning_delay = 9, "
                             "dvb_diseqc_type = 2, diseqcid = 3, dvb_eitscan = 0, "
                             "contrast = 77, audiodevice = 'hw:0' "
                             "WHERE cardid = %1").arg(src)));
    uint s1 = AddInput(src, "DVBInput", 4, 1);
    uint s2 = AddInput(src, "Second", 5, 2);
    ASSERT_TRUE(Exec(QString("UPDATE cardinput SET externalcommand = 'cmd', "
                             "tunechan = '3', startchan = '5', displayname = 'D', "
                             "dishnet_eit = 1, recpriority = -2, quicktune = 2, "
                             "schedorder = 7, changer_device = 'cd' "
                             "WHERE cardinputid = %1").arg(s1)));
    uint g = CardUtil::CreateInputGroup("DVB_shared");
    ASSERT_TRUE(CardUtil::LinkInputGroup(s1, g));
    ASSERT_TRUE(CardUtil::LinkInputGroup(s2, g));
    ASSERT_TRUE(Exec(QString("INSERT INTO diseqc_config VALUES (%1, 3, '1.5')").arg(s1)));

    ASSERT_TRUE(CardUtil::CloneCard(src, 0));
    std::vector<uint> clones = CardUtil::GetCloneCardIDs(src);
    ASSERT_EQ(clones.size(), 1U);
    uint clone = clones[0];
    EXPECT_EQ(Rows(QString(kCardCopied).arg(clone)), Rows(QString(kCardCopied).arg(src)));
    EXPECT_EQ(Rows(QString("SELECT contrast, audiodevice FROM capturecard "
                           "WHERE cardid = %1").arg(clone)),
              QStringList("0|NULL"));
    EXPECT_EQ(Rows(QString(kInputCopied).arg(clone)), Rows(QString(kInputCopied).arg(src)));
    EXPECT_EQ(Rows(QString("SELECT changer_device FROM cardinput WHERE cardid = %1 "
                           "ORDER BY inputname").arg(clone)),
              QStringList({"NULL", "NULL"}));
    uint c1 = CardUtil::GetInputID(clone, "DVBInput");
    uint c2 = CardUtil::GetInputID(clone, "Second");
    EXPECT_EQ(CardUtil::GetInputGroups(c1), std::vector<uint>({g}));
    EXPECT_EQ(CardUtil::GetInputGroups(c2), std::vector<uint>({g}));
    EXPECT_EQ(Rows(QString("SELECT diseqcid, value FROM diseqc_config "
                           "WHERE cardinputid = %1").arg(c1)),
              QStringList("3|1.5"));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM capturecard WHERE videodevice = 'temp_dummy'"), "0");

    // Bringing the clone in step updates its inputs and drops extra ones.
    ASSERT_TRUE(Exec(QString("UPDATE cardinput SET startchan = '9' "
                             "WHERE cardinputid = %1").arg(s2)));
    ASSERT_TRUE(Exec(QString("UPDATE capturecard SET signal_timeout = 2222 "
                             "WHERE cardid = %1").arg(src)));
    AddInput(clone, "Third");
    ASSERT_TRUE(CardUtil::CloneCard(src, clone));
    EXPECT_EQ(CardUtil::GetInputNames(clone).size(), 2);
    EXPECT_EQ(CardUtil::GetInputID(clone, "DVBInput"), c1);
    EXPECT_EQ(CardUtil::GetInputID(clone, "Second"), c2);
    EXPECT_EQ(CardUtil::GetStartingChannel(c2), "9");
    EXPECT_EQ(CardUtil::GetValueInt("signal_timeout", clone), 2222);
    EXPECT_EQ(CardUtil::GetInputGroups(c1), std::vector<uint>({g}));

    // Sharing: parent and siblings, this host only.
    ASSERT_TRUE(CardUtil::CloneCard(src, 0));
    uint other_host = AddCard("DVB", "/dev/dvb/adapter0/frontend0", "otherhost");
    std::vector<uint> of_clone = CardUtil::GetCloneCardIDs(clone);
    std::sort(of_clone.begin(), of_clone.end());
    ASSERT_EQ(of_clone.size(), 2U);
    EXPECT_EQ(of_clone[0], src);
    EXPECT_GT(of_clone[1], clone);
    EXPECT_TRUE(CardUtil::GetCloneCardIDs(fb).empty());
    EXPECT_FALSE(CardUtil::IsTunerShared(src, src));
    EXPECT_FALSE(CardUtil::IsTunerShared(src, other_host));
    EXPECT_TRUE(CardUtil::IsTunerShared(src, clone));
    EXPECT_FALSE(CardUtil::IsTunerShared(fb, fb));
}

TEST_F(CardUtilDB, CardListsAndDevicesOfAHost)
{
    uint b = AddCard("DVB", "/dev/dvb/adapter0/frontend0");
    uint a = AddCard("DVB", "/dev/dvb/adapter0/frontend0");
    uint m = AddCard("MPEG", "/dev/video0");
    uint o = AddCard("DVB", "/dev/dvb/adapter0/frontend0", "otherhost");
    AddInput(m, "Tuner 1", 3);
    AddInput(o, "DVBInput", 3);

    EXPECT_EQ(CardUtil::GetCardIDs("", "", ""), std::vector<uint>({b, a, m}));
    EXPECT_EQ(CardUtil::GetCardIDs("/dev/dvb/adapter0/frontend0", "dvb"),
              std::vector<uint>({b, a}));
    EXPECT_EQ(CardUtil::GetCardIDs("", "", "otherhost"), std::vector<uint>({o}));
    EXPECT_EQ(CardUtil::GetFirstCardID("/dev/dvb/adapter0/frontend0"), b);
    EXPECT_EQ(CardUtil::GetFirstCardID("/dev/unknown"), 0U);
    std::vector<uint> on3 = CardUtil::GetCardIDs(3);
    std::sort(on3.begin(), on3.end());
    EXPECT_EQ(on3, std::vector<uint>({m, o}));

    EXPECT_EQ(CardUtil::GetVideoDevices("", ""),
              QStringList({"/dev/dvb/adapter0/frontend0", "/dev/video0"}));
    EXPECT_EQ(CardUtil::GetVideoDevices("mpeg"), QStringList("/dev/video0"));
    EXPECT_TRUE(CardUtil::IsCardTypePresent("MPEG"));
    EXPECT_FALSE(CardUtil::IsCardTypePresent("DVB"));      // no local inputs
    EXPECT_TRUE(CardUtil::IsCardTypePresent("DVB", "otherhost"));
    QStringList types = CardUtil::GetCardTypes();
    types.sort();
    EXPECT_EQ(types, QStringList({"DVB", "MPEG"}));

    EXPECT_EQ(CardUtil::GetDeviceLabel(m), "[ MPEG : /dev/video0 ]");
    EXPECT_EQ(CardUtil::GetDeviceLabel(999), "[ UNKNOWN ]");
}

TEST_F(CardUtilDB, FailedQueriesAreReportedWithTheirLabels)
{
    DebugLogCapture log;
    {
        HiddenTable hidden("capturecard");
        ASSERT_TRUE(hidden.Ok());
        EXPECT_TRUE(CardUtil::GetCardList().empty());
        EXPECT_TRUE(CardUtil::GetCardIDs("", "", "").empty());
        EXPECT_FALSE(CardUtil::IsTunerShared(1, 2));
        EXPECT_EQ(CardUtil::CreateCaptureCard("d", "", "", "DVB", 0, "h", 0, 0,
                                              true, false, false, 0, 0, "", 0,
                                              1000, 3000, 0, 0, 0, 0, 0, 0, true),
                  -1);
        EXPECT_TRUE(CardUtil::GetRawCardType(1).isEmpty());
    }
    QByteArray text = log.Collect();
    for (const char *label : {"CardUtil::GetCardList()",
                              "CardUtil::GetCardIDs(videodevice...)",
                              "CardUtil::is_tuner_shared", "CreateCaptureCard",
                              "CardUtil::get_on_cardid"})
        EXPECT_TRUE(text.contains(label)) << label << "\n" << text.constData();
}

} // namespace
