#include <gtest/gtest.h>

#include <iterator>

#include "mpegtestutil.h"
#include "channelutil.h"
#include "schemadb.h"
#include "mpeg/frequencytables.h"
#include "mpeg/transportscanitem.h"
#include "database/msqlquery.h"

namespace {

QByteArray LoggedScan(const std::function<void()> &fn)
{
    verboseMask |= VB_CHANSCAN;
    return mpegtest::Logged(fn);
}

FrequencyTable DVBTTable(int offset1, int offset2)
{
    return FrequencyTable(474000000, 850000000, 8000000, "Channel %1", 21,
                          DTVInversion(DTVInversion::kInversionOff),
                          DTVBandwidth(DTVBandwidth::kBandwidth8MHz),
                          DTVCodeRate(DTVCodeRate::kFEC_2_3),
                          DTVCodeRate(DTVCodeRate::kFECNone),
                          DTVModulation(DTVModulation::kModulationQAM64),
                          DTVTransmitMode(DTVTransmitMode::kTransmissionMode8K),
                          DTVGuardInterval(DTVGuardInterval::kGuardInterval_1_4),
                          DTVHierarchy(DTVHierarchy::kHierarchyNone),
                          DTVModulation(DTVModulation::kModulationQAM16),
                          offset1, offset2);
}

// Items from a frequency table ask the database for their multiplex, so
// these run against the test server, in a database at the current schema.
class ScanItemDB : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        MSqlQuery q(MSqlQuery::InitCon());
        q.exec("DELETE FROM dtv_multiplex");
    }

    static void AddMplex(int id, int sourceid, uint64_t frequency)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        q.prepare("INSERT INTO dtv_multiplex (mplexid, sourceid, frequency) "
                  "VALUES (:ID, :SOURCE, :FREQ)");
        q.bindValue(":ID", id);
        q.bindValue(":SOURCE", sourceid);
        q.bindValue(":FREQ", QString::number(frequency));
        ASSERT_TRUE(q.exec());
    }
};

TEST_F(ScanItemDB, FromFrequencyTableByStandard)
{
    FrequencyTable plain("x %1", 2, 57000000, 69000000, 6000000,
                         DTVModulation(DTVModulation::kModulation8VSB));
    FrequencyTable dvbt = DVBTTable(0, 0);

    TransportScanItem analog(1, "analog", "us-bcast 2", 2, 57000000, plain, 1500);
    EXPECT_EQ(analog.tuning.sistandard, "analog");
    EXPECT_EQ(int(analog.tuning.modulation), DTVModulation::kModulationAnalog);
    EXPECT_EQ(analog.displayName, "us-bcast 2");
    EXPECT_EQ(analog.displayNumber, 2U);
    EXPECT_EQ(analog.timeoutTune, 1500U);
    EXPECT_EQ(analog.mplexid, 0U);

    TransportScanItem atsc(1, "ATSC", "c", 2, 57000000, plain, 1000);
    EXPECT_EQ(atsc.tuning.sistandard, "atsc");
    EXPECT_EQ(int(atsc.tuning.modulation), DTVModulation::kModulation8VSB);

    // Exact comparison: "DVBT" is plain DVB without the DVB-T values.
    TransportScanItem upper(1, "DVBT", "c", 21, 474000000, dvbt, 1000);
    EXPECT_EQ(upper.tuning.sistandard, "dvb");
    EXPECT_EQ(int(upper.tuning.bandwidth), DTVBandwidth::kBandwidthAuto);
    EXPECT_EQ(int(upper.tuning.hp_code_rate), DTVCodeRate::kFECAuto);

    TransportScanItem lower(1, "dvbt", "c", 21, 474000000, dvbt, 1000);
    EXPECT_EQ(lower.tuning.sistandard, "dvb");
    EXPECT_EQ(int(lower.tuning.inversion), DTVInversion::kInversionOff);
    EXPECT_EQ(int(lower.tuning.bandwidth), DTVBandwidth::kBandwidth8MHz);
    EXPECT_EQ(int(lower.tuning.hp_code_rate), DTVCodeRate::kFEC_2_3);
    EXPECT_EQ(int(lower.tuning.lp_code_rate), DTVCodeRate::kFECNone);
    EXPECT_EQ(int(lower.tuning.transmission_mode), DTVTransmitMode::kTransmissionMode8K);
    EXPECT_EQ(int(lower.tuning.guard_interval), DTVGuardInterval::kGuardInterval_1_4);
    EXPECT_EQ(int(lower.tuning.hierarchy), DTVHierarchy::kHierarchyNone);
    // The table's modulation, not its constellation.
    EXPECT_EQ(int(lower.tuning.modulation), DTVModulation::kModulationQAM16);

    FrequencyTable dvbc(306000000, 466000000, 8000000, "S%1", 21,
                        DTVCodeRate(DTVCodeRate::kFEC_3_4),
                        DTVModulation(DTVModulation::kModulationQAM256), 6900000, 0, 0);
    TransportScanItem cable(1, "dvbc", "c", 21, 306000000, dvbc, 1000);
    EXPECT_EQ(cable.tuning.symbolrate, 6900000U);
    EXPECT_EQ(int(cable.tuning.fec), DTVCodeRate::kFEC_3_4);
}

TEST_F(ScanItemDB, OffsetsAndMultiplexLookup)
{
    const uint64_t f = 474000000;
    struct Case { int o1, o2; uint count; };
    for (const Case &c : {Case{166670, -166670, 3}, Case{125000, 0, 2},
                          Case{0, 5000, 3}, Case{0, 0, 1}})
    {
        TransportScanItem item(7, "dvbt", "c", 21, f, DVBTTable(c.o1, c.o2), 1000);
        EXPECT_EQ(item.OffsetCount(), c.count) << c.o1 << " " << c.o2;
        EXPECT_EQ(item.offsets[0], 0);
        EXPECT_EQ(item.FrequencyWithOffset(2), f + uint64_t(int64_t(c.o2)));
        EXPECT_EQ(item.mplexid, 0U);  // no rows yet
    }

    // The first offset whose frequency has a row of the source wins.
    AddMplex(11, 7, f - 166670);
    AddMplex(12, 7, f + 166670);
    AddMplex(13, 8, f);
    TransportScanItem both(7, "dvbt", "c", 21, f, DVBTTable(166670, -166670), 1000);
    EXPECT_EQ(both.mplexid, 12U);
    TransportScanItem second(7, "dvbt", "c", 21, f, DVBTTable(1, -166670), 1000);
    EXPECT_EQ(second.mplexid, 11U);
    TransportScanItem none(7, "dvbt", "c", 21, f, DVBTTable(1, 2), 1000);
    EXPECT_EQ(none.mplexid, 0U);

    EXPECT_EQ(ChannelUtil::GetMplexID(8, f), 13);
    EXPECT_EQ(ChannelUtil::GetMplexID(9, f), -1);
}

TEST_F(ScanItemDB, FailingLookupLogsAndGivesZero)
{
    {
        MSqlQuery q(MSqlQuery::InitCon());
        ASSERT_TRUE(q.exec("RENAME TABLE dtv_multiplex TO dtv_multiplex_away"));
    }
    uint id = 99;
    QByteArray log = LoggedScan([&] {
        TransportScanItem item(7, "dvbt", "c", 21, 474000000, DVBTTable(0, 0), 1000);
        id = item.mplexid;
    });
    {
        MSqlQuery q(MSqlQuery::InitCon());
        ASSERT_TRUE(q.exec("RENAME TABLE dtv_multiplex_away TO dtv_multiplex"));
    }
    EXPECT_EQ(id, 0U);
    EXPECT_TRUE(log.contains("GetMplexID 1")) << log.constData();
}

TEST(TransportScanItemTest, OtherConstructors)
{
    TransportScanItem analog(3, "analog", "a", 0, 2000);
    EXPECT_EQ(analog.sourceid, 3);
    EXPECT_EQ(analog.mplexid, 0U);
    EXPECT_EQ(int(analog.tuning.modulation), DTVModulation::kModulationAnalog);
    TransportScanItem notAnalog(3, "Analog", "a", 5, 2000);
    EXPECT_EQ(int(notAnalog.tuning.modulation), DTVModulation::kModulationQAMAuto);
    EXPECT_EQ(notAnalog.mplexid, 5U);

    DTVMultiplex m;
    m.frequency = 12345;
    m.sistandard = "atsc";
    TransportScanItem fromTuning(3, "t", m, 700);
    EXPECT_EQ(fromTuning.tuning.frequency, 12345U);
    EXPECT_EQ(fromTuning.mplexid, 0U);
    EXPECT_EQ(fromTuning.timeoutTune, 700U);

    DTVTransport t;
    t.frequency = 474000000;
    t.bandwidth = DTVBandwidth::kBandwidth7MHz;
    t.guard_interval = DTVGuardInterval::kGuardInterval_1_8;
    t.modulation = DTVModulation::kModulationQAM64;
    t.sistandard = "dvb";
    t.channels.push_back(DTVConfChannel{"One", 1, -1});
    TransportScanItem fromTransport(3, "x", DTVTunerType(DTVTunerType::kTunerTypeDVBT), t, 900);
    EXPECT_EQ(fromTransport.tuning.frequency, 474000000U);
    EXPECT_EQ(int(fromTransport.tuning.bandwidth), DTVBandwidth::kBandwidth7MHz);
    EXPECT_EQ(int(fromTransport.tuning.guard_interval), DTVGuardInterval::kGuardInterval_1_8);
    EXPECT_EQ(int(fromTransport.tuning.modulation), DTVModulation::kModulationQAM64);
    // The standard comes from the parser, which does not set one.
    EXPECT_TRUE(fromTransport.tuning.sistandard.isNull());
    ASSERT_EQ(fromTransport.expectedChannels.size(), 1);
    EXPECT_EQ(fromTransport.expectedChannels[0].name, "One");
}

TEST(TransportScanItemTest, Dump)
{
    TransportScanItem item;
    const QString dump = item.toString();
    EXPECT_TRUE(dump.startsWith("Transport Scan Item '' #0\n"
                                "\tmplexid(4294967295) standard() sourceid(0)\n"
                                "\tUseTimer(0) scanning(0)\n")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("\ttimeoutTune(1000 msec)\n"));
    EXPECT_TRUE(dump.contains("\tfrequency(0) constellation(auto)\n"
                              "\t  inv(2) bandwidth(3) hp(9) lp(9)\n"
                              "\t  trans_mode(2) guard_int(4) hierarchy(4)\n"));
    EXPECT_TRUE(dump.endsWith("\t offset[0..2]: 0 0 0"));

    TransportScanItem atsc(1, "atsc", "Ch 2", 0, 1000);
    atsc.tuning.frequency = 57000000;
    atsc.tuning.modulation = DTVModulation::kModulation8VSB;
    atsc.offsets[1] = -5;
    const QString a = atsc.toString();
    EXPECT_TRUE(a.contains("\tfrequency(57000000) modulation(8vsb)\n")) << a.toStdString();
    EXPECT_FALSE(a.contains("trans_mode"));
    EXPECT_TRUE(a.endsWith("\t offset[0..2]: 0 -5 0"));
}

TEST(TransportScanItemTest, IteratorWalksItemsAndOffsets)
{
    transport_scan_items_t list;
    TransportScanItem first(1, "dvb", "first", 0, 1000);
    first.offsets[1] = 100;
    first.offsets[2] = -100;
    TransportScanItem second(1, "dvb", "second", 0, 1000);
    list.push_back(first);
    list.push_back(second);

    TransportScanItemIterator it(list, list.begin());
    const TransportScanItemIterator end(list, list.end());
    std::vector<std::pair<QString, int>> visited;
    for (int guard = 0; it != end && guard < 10; ++guard, ++it)
        visited.emplace_back((*it).displayName, it.Offset());
    const std::vector<std::pair<QString, int>> expected =
        {{"first", 0}, {"first", 1}, {"first", 2}, {"second", 0}};
    EXPECT_EQ(visited, expected);
    EXPECT_TRUE(it == end);
    EXPECT_EQ(it.Offset(), 0);

    TransportScanItemIterator back(list, std::next(list.begin()));
    --back;
    EXPECT_EQ((*back).displayName, "first");
    EXPECT_EQ(back.Offset(), 2);

    TransportScanItemIterator mid(list, list.begin());
    ++mid;
    TransportScanItemIterator next = mid.NextTransport();
    EXPECT_EQ((*next).displayName, "second");
    EXPECT_EQ(next.Offset(), 0);
    EXPECT_EQ(mid.Offset(), 1);
    EXPECT_EQ(mid.ListPosition(), list.begin());
}

TEST(TransportScanItemTest, IteratorRefusesToLeaveTheList)
{
    transport_scan_items_t list;
    list.push_back(TransportScanItem(1, "dvb", "only", 0, 1000));

    TransportScanItemIterator start(list, list.begin());
    TransportScanItemIterator end(list, list.end());
    QString atEnd = "unset";
    QByteArray log = LoggedScan([&] {
        --start;
        ++end;
        atEnd = (*end).displayName;
        TransportScanItemIterator after = end.NextTransport();
        EXPECT_TRUE(after == end);
    });
    EXPECT_EQ(start.ListPosition(), list.begin());
    EXPECT_EQ(start.Offset(), 0);
    EXPECT_EQ(end.ListPosition(), list.end());
    EXPECT_EQ(end.Offset(), 0);
    EXPECT_TRUE(atEnd.isEmpty());
    EXPECT_EQ(log.count("TransportScanItemIterator: "), 4) << log.constData();

    TransportScanItemIterator none;
    EXPECT_EQ((*none).mplexid, 0xFFFFFFFFU);
}

} // namespace
