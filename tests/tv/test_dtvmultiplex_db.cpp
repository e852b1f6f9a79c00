// Multiplexes from dtv_multiplex rows, and scanned transports saved into and
// read back from the scan-result and channel tables.
#include <gtest/gtest.h>

#include "channeldbtest.h"
#include "dtvmultiplex.h"
#include "logcapture.h"

namespace
{

class DTVMultiplexDB : public ChannelDBTest
{
  protected:
    void SetUp(void) override
    {
        ChannelDBTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(Exec("TRUNCATE TABLE channelscan_dtv_multiplex"));
    }
};

TEST_F(DTVMultiplexDB, FillFromDBPerTunerType)
{
    uint dvbt = Insert(
        "INSERT INTO dtv_multiplex (sourceid, transportid, networkid, "
        " frequency, inversion, bandwidth, hp_code_rate, lp_code_rate, "
        " constellation, transmission_mode, guard_interval, hierarchy, "
        " sistandard) VALUES (1, 4100, 9018, 474000000, '0', '8', '2/3', "
        " 'auto', 'qam_64', '8', '1/32', 'n', 'DVB')");
    uint dvbs2 = Insert(
        "INSERT INTO dtv_multiplex (sourceid, frequency, inversion, "
        " symbolrate, fec, polarity, modulation, mod_sys, rolloff, "
        " sistandard) VALUES (1, 11778000, 'a', 27500000, '3/4', 'h', "
        " '8psk', 'DVB-S2', '0.25', 'dvb')");
    uint atsc = Insert(
        "INSERT INTO dtv_multiplex (sourceid, frequency, modulation, "
        " sistandard) VALUES (1, 57028615, '8vsb', 'atsc')");
    ASSERT_TRUE(dvbt && dvbs2 && atsc);

    DTVMultiplex m;
    m.symbolrate = 1;
    ASSERT_TRUE(m.FillFromDB(DTVTunerType(DTVTunerType::kTunerTypeDVBT), dvbt));
    EXPECT_EQ(m.mplexid, dvbt);
    // The standard is kept as the row has it.
    EXPECT_EQ(m.sistandard, "DVB");
    // Reset first: nothing of the earlier contents stays.
    EXPECT_EQ(m.symbolrate, 0U);
    EXPECT_EQ(m.toString(),
              "474000000 qam_64 0 2/3 auto 8 8 1/32 n v fec: auto msys: "
              "UNDEFINED rolloff: 0.35");

    ScanDTVTransport s;
    ASSERT_TRUE(s.FillFromDB(DTVTunerType(DTVTunerType::kTunerTypeDVBS2), dvbs2));
    EXPECT_EQ(s.symbolrate, 27500000U);
    EXPECT_EQ(s.toString(),
              "11778000 8psk a auto auto a a auto a h fec: 3/4 msys: DVB-S2 "
              "rolloff: 0.25");
    EXPECT_TRUE(s.channels.empty());

    ASSERT_TRUE(m.FillFromDB(DTVTunerType(DTVTunerType::kTunerTypeATSC), atsc));
    EXPECT_EQ(m.frequency, 57028615U);
    EXPECT_EQ(int(m.modulation), DTVModulation::kModulation8VSB);

    // The tuner type picks the parser: a DVB-T row read for a DVB-C card
    // has no symbol rate.
    EXPECT_FALSE(m.FillFromDB(DTVTunerType(DTVTunerType::kTunerTypeDVBC), dvbt));
}

TEST_F(DTVMultiplexDB, FillFromDBFailures)
{
    DebugLogCapture log;
    DTVMultiplex m;
    m.frequency = 5;
    EXPECT_FALSE(m.FillFromDB(DTVTunerType(DTVTunerType::kTunerTypeDVBT), 4242));
    EXPECT_EQ(m.frequency, 0U);
    EXPECT_EQ(m.mplexid, 0U);
    {
        HiddenTable hidden("dtv_multiplex");
        ASSERT_TRUE(hidden.Ok());
        EXPECT_FALSE(m.FillFromDB(DTVTunerType(DTVTunerType::kTunerTypeDVBT), 1));
        ScanDTVTransport s;
        EXPECT_FALSE(s.FillFromDB(DTVTunerType(DTVTunerType::kTunerTypeDVBT), 1));
    }
    QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains(" E  DTVMux: Could not find tuning parameters "
                              "for mplex 4242")) << text.constData();
    EXPECT_TRUE(text.contains("DVBTuning::FillFromDB")) << text.constData();
}

TEST_F(DTVMultiplexDB, ScanTransportReadsItsChannels)
{
    uint src = AddSource("s");
    uint mplex = Insert(
        "INSERT INTO dtv_multiplex (sourceid, transportid, networkid, "
        " frequency, inversion, symbolrate, fec, modulation, sistandard) "
        "VALUES (" + QString::number(src) + ", 1025, 8468, 306000000, 'a', "
        " 6900000, 'auto', 'qam_256', 'dvb')");
    uint other = Insert("INSERT INTO dtv_multiplex (sourceid, frequency) "
                        "VALUES (1, 1)");
    ASSERT_TRUE(mplex && other);
    ASSERT_TRUE(Exec(QString(
        "INSERT INTO channel (chanid, channum, sourceid, callsign, name, "
        " mplexid, serviceid, atsc_major_chan, atsc_minor_chan, "
        " useonairguide, visible, freqid, icon, tvformat, xmltvid, "
        " default_authority) VALUES "
        "(1001, '1', %1, 'ONE', 'One', %2, 17, 0, 0, 1, 1, '21', 'one.png', "
        " 'PAL', 'one.x', 'auth.one'), "
        "(1002, '2', %1, 'TWO', 'Two', %2, 18, 5, 2, 0, 0, '', '', '', '', ''), "
        "(1003, '3', %1, 'ELSE', 'Else', %3, 19, 0, 0, 0, 1, '', '', '', '', '')")
        .arg(src).arg(mplex).arg(other)));

    ScanDTVTransport s;
    ASSERT_TRUE(s.FillFromDB(DTVTunerType(DTVTunerType::kTunerTypeDVBC), mplex));
    EXPECT_EQ(s.symbolrate, 6900000U);
    ASSERT_EQ(s.channels.size(), 2U);
    std::sort(s.channels.begin(), s.channels.end(),
              [](const ChannelInsertInfo &a, const ChannelInsertInfo &b) {
                  return a.channel_id < b.channel_id;
              });
    const ChannelInsertInfo &one = s.channels[0];
    EXPECT_EQ(one.mplex_id, mplex);
    EXPECT_EQ(one.source_id, src);
    EXPECT_EQ(one.channel_id, 1001U);
    EXPECT_EQ(one.callsign, "ONE");
    EXPECT_EQ(one.service_name, "One");
    EXPECT_EQ(one.chan_num, "1");
    EXPECT_EQ(one.service_id, 17U);
    EXPECT_TRUE(one.use_on_air_guide);
    EXPECT_FALSE(one.hidden);
    EXPECT_EQ(one.freqid, "21");
    EXPECT_EQ(one.icon, "one.png");
    EXPECT_EQ(one.tvformat, "PAL");
    EXPECT_EQ(one.xmltvid, "one.x");
    EXPECT_EQ(one.sdt_tsid, 1025U);
    EXPECT_EQ(one.orig_netid, 8468U);
    EXPECT_EQ(one.netid, 0U);
    EXPECT_TRUE(one.si_standard.isNull());
    EXPECT_EQ(one.default_authority, "auth.one");
    const ChannelInsertInfo &two = s.channels[1];
    EXPECT_EQ(two.atsc_major_channel, 5U);
    EXPECT_EQ(two.atsc_minor_channel, 2U);
    EXPECT_FALSE(two.use_on_air_guide);
    EXPECT_TRUE(two.hidden);
    EXPECT_FALSE(two.hidden_in_guide);
}

TEST_F(DTVMultiplexDB, SaveScanWritesTransportAndChannels)
{
    DTVMultiplex m;
    ASSERT_TRUE(m.ParseDVB_S2("11778000", "a", "27500000", "3/4", "8psk", "h",
                              "DVB-S2", "0.25"));
    m.mplexid = 7;
    m.sistandard = "dvb";
    ScanDTVTransport s(m, DTVTunerType(DTVTunerType::kTunerTypeDVBS2), 3);
    EXPECT_EQ(s.cardid, 3U);
    ChannelInsertInfo a;
    a.service_id = 101;
    a.service_name = "First";
    ChannelInsertInfo b;
    b.service_id = 102;
    b.service_name = "Second";
    s.channels = {a, b};

    uint first = s.SaveScan(5);
    ASSERT_NE(first, 0U);
    EXPECT_EQ(Rows(QString("SELECT scanid, mplexid, frequency, inversion, "
                           "symbolrate, fec, polarity, hp_code_rate, "
                           "lp_code_rate, modulation, transmission_mode, "
                           "guard_interval, hierarchy, mod_sys, rolloff, "
                           "bandwidth, sistandard, tuner_type FROM "
                           "channelscan_dtv_multiplex WHERE transportid = %1")
                       .arg(first)),
              QStringList({"5|7|11778000|a|27500000|3/4|h|auto|auto|8psk|a|"
                           "auto|a|DVB-S2|0.25|a|dvb|32"}));
    EXPECT_EQ(Rows(QString("SELECT service_id, service_name FROM "
                           "channelscan_channel WHERE transportid = %1 "
                           "ORDER BY service_id").arg(first)),
              QStringList({"101|First", "102|Second"}));

    // The annex A/C cable system is written in its database form; each
    // save is a transport of its own; one without a standard is kept too.
    ScanDTVTransport c;
    c.tuner_type = DTVTunerType::kTunerTypeDVBC;
    c.mod_sys = DTVModulationSystem::kModulationSystem_DVBC_ANNEX_AC;
    uint second = c.SaveScan(5);
    EXPECT_GT(second, first);
    EXPECT_EQ(Value(QString("SELECT CONCAT(mod_sys, '|', tuner_type) FROM "
                            "channelscan_dtv_multiplex WHERE transportid = %1")
                        .arg(second)),
              QString("DVBCAC|%1").arg(DTVTunerType::kTunerTypeDVBC));
    EXPECT_EQ(Value(QString("SELECT sistandard FROM channelscan_dtv_multiplex "
                            "WHERE transportid = %1").arg(second)), "");
}

TEST_F(DTVMultiplexDB, SaveScanFailureSavesNoChannels)
{
    ScanDTVTransport s;
    s.sistandard = "dvb";
    s.channels.resize(1);
    DebugLogCapture log;
    {
        HiddenTable hidden("channelscan_dtv_multiplex");
        ASSERT_TRUE(hidden.Ok());
        EXPECT_EQ(s.SaveScan(1), 0U);
    }
    QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("ScanDTVTransport::SaveScan 1")) << text.constData();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM channelscan_channel"), "0");
}

TEST(ScanDTVTransportTest, ParseTuningParamsKeepsTheTunerType)
{
    ScanDTVTransport s;
    EXPECT_TRUE(s.ParseTuningParams(DTVTunerType(DTVTunerType::kTunerTypeATSC),
                                    "57028615", "", "", "", "", "", "", "",
                                    "", "", "", "8vsb", "", "", ""));
    EXPECT_EQ(int(s.tuner_type), DTVTunerType::kTunerTypeATSC);
    EXPECT_EQ(s.frequency, 57028615U);
    ScanDTVTransport copy = s;
    copy.channels.resize(2);
    ScanDTVTransport again = copy;
    EXPECT_EQ(again.channels.size(), 2U);
    EXPECT_EQ(int(again.tuner_type), DTVTunerType::kTunerTypeATSC);
}

} // namespace
