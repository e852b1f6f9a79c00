#include <gtest/gtest.h>

#include "channeldbtest.h"
#include "channelutil.h"
#include "dtvmultiplex.h"
#include "dvbsectionutil.h"
#include "logcapture.h"
#include "mpeg/dvbtables.h"

namespace {

using namespace dvbtest;
using mpegtest::Descriptor;
using mpegtest::MakeSection;

class MplexDB : public ChannelDBTest
{
  protected:
    static QString Row(uint mplexid, const QString &columns)
    {
        return Value(QString("SELECT %1 FROM dtv_multiplex WHERE mplexid = %2")
                     .arg(columns).arg(mplexid));
    }
};

TEST_F(MplexDB, KeysDecideBetweenUpdateAndInsert)
{
    // ATSC and the rest: source, standard and frequency.
    uint atsc = ChannelUtil::CreateMultiplex(1, "atsc", 57000000, "8vsb", 0, 0);
    ASSERT_GT(atsc, 0U);
    EXPECT_EQ(Row(atsc, "sourceid, sistandard, frequency, modulation, transportid, "
                        "networkid, symbolrate, fec, polarity, inversion, mod_sys"),
              "1|atsc|57000000|8vsb|NULL|NULL|NULL|auto|NULL|a|NULL");
    EXPECT_EQ(ChannelUtil::CreateMultiplex(1, "atsc", 57000000, QString(), 1234, 0), atsc);
    EXPECT_EQ(Row(atsc, "modulation, transportid"), "8vsb|1234");
    EXPECT_NE(ChannelUtil::CreateMultiplex(2, "atsc", 57000000, "8vsb", 0, 0), atsc);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM dtv_multiplex"), "2");

    // DVB: source, standard, transport, network and polarity; any case.
    uint v = ChannelUtil::CreateMultiplex(1, "DVB", 11778000, "qpsk", 1000, 1,
                                          27500000, -1, 'v', 'a', -1, "3/4",
                                          QString(), -1, QString(), QString(),
                                          QString(), "DVB-S", "");
    ASSERT_GT(v, 0U);
    EXPECT_EQ(Row(v, "sistandard, transportid, networkid, polarity, symbolrate, "
                     "fec, mod_sys, rolloff, hierarchy"),
              "DVB|1000|1|v|27500000|3/4|DVB-S||auto");
    EXPECT_EQ(ChannelUtil::CreateMultiplex(1, "dvb", 11779000, "qpsk", 1000, 1,
                                           -1, -1, 'v', -1, -1, QString(),
                                           QString(), -1, QString(), QString(),
                                           QString(), QString(), QString()),
              v);
    EXPECT_EQ(Row(v, "frequency, symbolrate"), "11779000|27500000");
    uint h = ChannelUtil::CreateMultiplex(1, "dvb", 11779000, "qpsk", 1000, 1,
                                          -1, -1, 'h', -1, -1, QString(),
                                          QString(), -1, QString(), QString(),
                                          QString(), QString(), QString());
    EXPECT_NE(h, v);
    EXPECT_GT(h, 0U);

    // Without polarity the new row is found and updated next time.
    uint t = ChannelUtil::CreateMultiplex(1, "dvb", 474000000, QString(), 7, 8);
    ASSERT_GT(t, 0U);
    EXPECT_EQ(ChannelUtil::CreateMultiplex(1, "dvb", 482000000, QString(), 7, 8), t);
    EXPECT_EQ(Row(t, "frequency, polarity"), "482000000|NULL");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM dtv_multiplex WHERE transportid = 7"), "1");
}

TEST_F(MplexDB, TheMultiplexFormWritesEveryColumn)
{
    DTVMultiplex mux;
    ASSERT_TRUE(mux.ParseDVB_T("474000000", "a", "8", "2/3", "1/2", "qam_64",
                               "8", "1/4", "n"));
    mux.sistandard = "dvb";
    uint id = ChannelUtil::CreateMultiplex(3U, mux, 9, 10);
    ASSERT_GT(id, 0U);
    EXPECT_EQ(Row(id, "frequency, modulation, constellation, bandwidth, inversion, "
                      "transmission_mode, hierarchy, hp_code_rate, lp_code_rate, "
                      "guard_interval, transportid, networkid"),
              "474000000|qam_64|qam_64|8|a|8|n|2/3|1/2|1/4|9|10");
}

TEST_F(MplexDB, MultiplexesOfANetworkInformationTable)
{
    // terrestrial 490 MHz, 8 MHz, 64-QAM, hierarchy none, 2/3 and 1/2,
    // guard 1/32, 8k
    const Bytes terrestrial = Descriptor(0x5a, {0x02, 0xf1, 0xc8, 0xc0, 0x1f, 0x81,
                                                0x02, 0xff, 0xff, 0xff, 0xff});
    // satellite 11.778 GHz, vertical, DVB-S2 8PSK, roll-off 0.35, 27.5 MS/s, 3/4
    const Bytes satellite = Descriptor(0x43, {0x01, 0x17, 0x78, 0x00, 0x01, 0x92,
                                              0x26, 0x02, 0x75, 0x00, 0x03});
    // cable 346 MHz, 256-QAM, 6.9 MS/s, 3/4
    const Bytes cable = Descriptor(0x44, {0x03, 0x46, 0x00, 0x00, 0xff, 0xf2, 0x05,
                                          0x00, 0x69, 0x00, 0x03});
    const Bytes other = Descriptor(0x41, {0x00, 0x01, 0x01});
    const Bytes section = MakeSection(0x40, 0x3001, NitBody({
        {101, 8916, Concat({other, terrestrial})},
        {102, 8916, satellite},
        {103, 8916, cable},
        {104, 8916, other},
    }));
    NetworkInformationTable nit(PSIPTable::ViewData(section.data()));
    ASSERT_EQ(nit.TransportStreamCount(), 4U);

    {
        DebugLogCapture log;
        uint64_t oldMask = verboseMask;
        verboseMask |= VB_DATABASE;
        EXPECT_TRUE(ChannelUtil::CreateMultiplexes(0, &nit).empty());
        verboseMask = oldMask;
        EXPECT_FALSE(log.Collect().contains("dtv_multiplex"));
    }

    std::vector<uint32_t> ids = ChannelUtil::CreateMultiplexes(4, &nit);
    ASSERT_EQ(ids.size(), 3U);
    EXPECT_EQ(Row(ids[0], "frequency, bandwidth, constellation, guard_interval, "
                          "hierarchy, transmission_mode, inversion, hp_code_rate, "
                          "lp_code_rate, modulation, transportid, networkid"),
              "494000000|8|qam_64|1/32|n|8|a|2/3|1/2|auto|101|8916");
    EXPECT_EQ(Row(ids[1], "frequency, polarity, modulation, mod_sys, rolloff, "
                          "symbolrate, fec, bandwidth"),
              "11778000|v|8psk|DVB-S2|0.35|27500000|3/4|a");
    EXPECT_EQ(Row(ids[2], "frequency, modulation, symbolrate, fec, polarity"),
              "346000000|qam_256|6900000|3/4|NULL");

    // A stored terrestrial frequency stays; the same transports update.
    ASSERT_TRUE(Exec(QString("UPDATE dtv_multiplex SET frequency = 498000000 "
                             "WHERE mplexid = %1").arg(ids[0])));
    std::vector<uint32_t> again = ChannelUtil::CreateMultiplexes(4, &nit);
    EXPECT_EQ(again, ids);
    EXPECT_EQ(Row(ids[0], "frequency"), "498000000");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM dtv_multiplex"), "3");
}

TEST_F(MplexDB, LookupsAndCorrections)
{
    ASSERT_TRUE(Exec("INSERT INTO dtv_multiplex (mplexid, sourceid, frequency, "
                     "transportid, networkid, modulation, sistandard) VALUES "
                     "(1, 1, 474000000, 100, 200, 'qam_64', 'dvb'), "
                     "(2, 1, 482000000, 0, 0, 'qam_16', 'dvb'), "
                     "(3, 1, 490000000, 300, 400, 'auto', 'dvb'), "
                     "(4, 1, 498000000, 300, 400, 'auto', 'dvb'), "
                     "(5, 2, 506000000, 500, 600, 'auto', 'dvb')"));
    ASSERT_TRUE(Exec("INSERT INTO channel (chanid, sourceid, channum, mplexid) "
                     "VALUES (1001, 1, '5', 3)"));

    EXPECT_EQ(ChannelUtil::GetMplexID(1, QString("5")), 3);
    EXPECT_EQ(ChannelUtil::GetMplexID(1, QString("6")), 0);
    EXPECT_EQ(ChannelUtil::GetMplexID(1, uint64_t(474000000)), 1);
    EXPECT_EQ(ChannelUtil::GetMplexID(1, uint64_t(1)), -1);
    EXPECT_EQ(ChannelUtil::GetMplexID(1, uint64_t(474000000), 100U, 200U), 1);
    EXPECT_EQ(ChannelUtil::GetMplexID(1, uint64_t(474000000), 100U, 201U), -1);
    EXPECT_EQ(ChannelUtil::GetMplexID(2, 500U, 600U), 5);
    EXPECT_EQ(ChannelUtil::GetMplexID(2, 501U, 600U), -1);
    EXPECT_EQ(ChannelUtil::GetMplexID(1001U), 3);
    EXPECT_EQ(ChannelUtil::GetMplexID(1002U), 0);
    EXPECT_EQ(ChannelUtil::GetSourceID(5), 2);
    EXPECT_EQ(ChannelUtil::GetSourceID(9), -1);

    EXPECT_EQ(ChannelUtil::GetBetterMplexID(1, 100, 200), 1);     // perfect
    EXPECT_EQ(ChannelUtil::GetBetterMplexID(2, 700, 800), 2);     // ids filled in
    EXPECT_EQ(Value("SELECT CONCAT(transportid, '/', networkid) FROM dtv_multiplex "
                    "WHERE mplexid = 2"), "700/800");
    EXPECT_EQ(ChannelUtil::GetBetterMplexID(1, 300, 400), 1);     // two on this source
    EXPECT_EQ(ChannelUtil::GetBetterMplexID(1, 500, 600), 5);     // one elsewhere
    EXPECT_EQ(ChannelUtil::GetBetterMplexID(1, 900, 900), -1);

    QString mod = "m", si = "s";
    uint64_t freq = 7;
    uint32_t tsid = 8, netid = 9;
    for (uint32_t none : {0U, 32767U, 77U})
    {
        EXPECT_FALSE(ChannelUtil::GetTuningParams(none, mod, freq, tsid, netid, si));
        EXPECT_EQ(mod, "m");
        EXPECT_EQ(freq, 7U);
        EXPECT_EQ(tsid, 8U);
    }
    EXPECT_TRUE(ChannelUtil::GetTuningParams(1, mod, freq, tsid, netid, si));
    EXPECT_EQ(mod, "qam_64");
    EXPECT_EQ(freq, 474000000U);
    EXPECT_EQ(tsid, 100U);
    EXPECT_EQ(netid, 200U);
    EXPECT_EQ(si, "dvb");
}

TEST_F(MplexDB, IdsOutsideTheSmallIntegerColumns)
{
    ASSERT_TRUE(Exec("ALTER TABLE dtv_multiplex AUTO_INCREMENT = 32767"));
    DebugLogCapture log;
    EXPECT_EQ(ChannelUtil::CreateMultiplex(1, "atsc", 57000000, "8vsb", 0, 0), 0U);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM dtv_multiplex"), "0");
    EXPECT_EQ(ChannelUtil::CreateMultiplex(40000, "atsc", 63000000, "8vsb", 0, 0), 0U);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM dtv_multiplex"), "0");
    QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("no ids left")) << text.constData();
    EXPECT_TRUE(text.contains("source id 40000")) << text.constData();
}

TEST_F(MplexDB, FailuresGiveTheNeutralResults)
{
    HiddenTable hidden("dtv_multiplex");
    ASSERT_TRUE(hidden.Ok());
    QString mod, si;
    uint64_t freq = 0;
    uint32_t tsid = 0, netid = 0;
    DebugLogCapture log;
    // Failure lines printed while the log is captured would be lost.
    const uint32_t created = ChannelUtil::CreateMultiplex(1, "atsc", 57000000, "8vsb", 0, 0);
    const int byFrequency = ChannelUtil::GetMplexID(1, uint64_t(1));
    const int byIds = ChannelUtil::GetMplexID(1, 2U, 3U);
    // Unreadable stored ids count as 0: the current id comes back.
    const int better = ChannelUtil::GetBetterMplexID(1, 2, 3);
    const bool tuning = ChannelUtil::GetTuningParams(1, mod, freq, tsid, netid, si);
    QByteArray text = log.Collect();
    EXPECT_EQ(created, 0U);
    EXPECT_EQ(byFrequency, -1);
    EXPECT_EQ(byIds, -1);
    EXPECT_EQ(better, 1);
    EXPECT_FALSE(tuning);
    for (const char *label : {"get_dtv_multiplex", "Adding transport to Database.",
                              "GetMplexID 1", "GetMplexID 3", "GetTuningParams failed",
                              "Getting mplexid global search"})
        EXPECT_TRUE(text.contains(label)) << label;
}

} // namespace
