// The digital channel: a channel number from the database tuned through the
// hooks of a channel type, the digital ids and SI standard it leaves, the
// generated tables of PID tuning, input moves, tuning modes, the PID cache
// and the registry of channels per tuner device.
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <thread>

#include "channeltesthelpers.h"
#include "dtvmultiplex.h"
#include "iptvtuningdata.h"
#include "logcapture.h"
#include "mpeg/mpegtables.h"
#include "recorders/dtvchannel.h"

namespace
{

// A channel type whose tuning hooks record what they were asked and answer
// what the test says.
class HookChannel : public DTVChannel
{
  public:
    explicit HookChannel(TVRec *parent = nullptr) : DTVChannel(parent)
    {
        m_tunerType = DTVTunerType::kTunerTypeDVBT;
    }

    bool Open(void) override { m_open = InitializeInputs(); return m_open; }
    void Close(void) override { m_open = false; }
    bool IsOpen(void) const override { return m_open; }
    QString GetDevice(void) const override { return "/dev/hook"; }

    using DTVChannel::Tune;
    bool Tune(const DTVMultiplex &tuning, const QString &inputname) override
    {
        m_calls << QString("mux:%1:%2").arg(tuning.frequency).arg(inputname);
        return m_muxOk;
    }
    bool Tune(const IPTVTuningData &/*tuning*/) override
    {
        m_calls << "iptv";
        return m_iptvOk;
    }
    bool Tune(uint64_t frequency, const QString &/*inputname*/) override
    {
        m_calls << QString("freq:%1").arg(frequency);
        return m_freqOk;
    }
    bool Tune(const QString &freqid, int finetune) override
    {
        m_calls << QString("freqid:%1:%2").arg(freqid).arg(finetune);
        return m_freqidOk;
    }
    int SetFreqTable(const QString &table) override
    {
        m_calls << "table:" + table;
        return 0;
    }
    void SetFormat(const QString &format) override { m_calls << "format:" + format; }
    bool IsIPTV(void) const override { return m_iptv; }
    bool IsPIDTuningSupported(void) const override { return m_pids; }
    void CheckOptions(DTVMultiplex &tuning) const override
    {
        tuning.frequency += 1;
    }
    // The base form leaves the current input alone.
    bool SwitchToInput(int newInputNum, bool setstarting) override
    {
        ++m_switches;
        if (m_stickyInput)
            return true;
        return DTVChannel::SwitchToInput(newInputNum, setstarting);
    }
    using ChannelBase::SwitchToInput;

    void SetTunerType(int type) { m_tunerType = type; }
    void SetGeneratedPAT(uint version)
    {
        delete m_genPAT;
        m_genPAT = ProgramAssociationTable::Create(0, version, {1}, {9999});
    }
    const ProgramAssociationTable *GeneratedPAT(void) const { return m_genPAT; }
    const ProgramMapTable *GeneratedPMT(void) const { return m_genPMT; }

    QStringList m_calls;
    bool m_open {false};
    bool m_muxOk {true}, m_iptvOk {true}, m_freqOk {true}, m_freqidOk {true};
    bool m_iptv {false}, m_pids {false}, m_stickyInput {false};
    int  m_switches {0};
};

class DTVChannelDB : public ChannelDBTest
{
  protected:
    void SetUp(void) override
    {
        ChannelDBTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ResetInputGroupMapForTesting();
        m_src = AddSource("one");
        ASSERT_TRUE(Exec("UPDATE videosource SET freqtable = 'us-bcast'"));
        m_card = AddCard("MPEG", "/dev/hook");
        m_input = AddInput(m_card, "Tuner", m_src, 1);
        ASSERT_TRUE(Exec(QString("UPDATE cardinput SET startchan = '1' "
                                 "WHERE cardinputid = %1").arg(m_input)));
    }

    // A channel row; an mplexid of 0 leaves it on no multiplex.
    void AddChannel(uint chanid, const QString &channum, uint sourceid,
                    const QString &freqid, int finetune, uint mplexid = 0,
                    const QString &serviceid = "NULL", uint minor = 0)
    {
        ASSERT_TRUE(Exec(QString(
            "INSERT INTO channel (chanid, channum, sourceid, callsign, freqid, "
            " finetune, mplexid, serviceid, atsc_major_chan, atsc_minor_chan, "
            " tvformat) VALUES (%1, '%2', %3, 'C%1', '%4', %5, %6, "
            " %7, %8, %9, 'ATSC')")
            .arg(chanid).arg(channum).arg(sourceid).arg(freqid).arg(finetune)
            .arg(mplexid ? QString::number(mplexid) : QString("NULL"))
            .arg(serviceid).arg(minor ? 7 : 0).arg(minor)));
    }
    uint AddMplex(uint64_t frequency, const QString &sistandard = "dvb")
    {
        return Insert(QString(
            "INSERT INTO dtv_multiplex (sourceid, transportid, networkid, "
            " frequency, inversion, bandwidth, hp_code_rate, lp_code_rate, "
            " constellation, transmission_mode, guard_interval, hierarchy, "
            " sistandard) VALUES (%1, 1025, 8468, %2, 'a', '8', 'auto', "
            " 'auto', 'qam_64', '8', 'auto', 'n', '%3')")
            .arg(m_src).arg(frequency).arg(sistandard));
    }
    void SetInputField(uint inputid, const QString &field, const QString &value)
    {
        ASSERT_TRUE(Exec(QString("UPDATE cardinput SET %1 = '%2' WHERE "
                                 "cardinputid = %3").arg(field, value)
                         .arg(inputid)));
    }

    uint m_src {0}, m_card {0}, m_input {0};
};

TEST_F(DTVChannelDB, FrequencyIdAndFrequencyBoundary)
{
    struct Case
    {
        const char *freqid;
        int         finetune;
        QStringList calls;
    };
    // Frequency = (frequency id + fine tune) * 1000; above 10000000 it is
    // tuned as a frequency, else by frequency id after the table is set.
    const Case cases[] = {
        {"57", 2, {"table:us-bcast", "format:ATSC", "freqid:57:2"}},
        {"9999", 1, {"table:us-bcast", "format:ATSC", "freqid:9999:1"}},
        {"10000", 1, {"format:ATSC", "freq:10001000"}},
    };
    uint chanid = 100;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.freqid);
        ++chanid;
        AddChannel(chanid, QString::number(chanid), m_src, c.freqid, c.finetune);
        HookChannel chan;
        chan.SetCardID(m_card);
        ASSERT_TRUE(chan.SetChannelByString(QString::number(chanid)));
        EXPECT_EQ(chan.m_calls, c.calls);
        EXPECT_EQ(chan.GetCurrentName(), QString::number(chanid));
        EXPECT_EQ(chan.GetScriptStatus(), 3U);
    }
}

TEST_F(DTVChannelDB, MultiplexFrequencyTuning)
{
    uint at = AddMplex(10000000);
    uint above = AddMplex(10000001);
    AddChannel(11, "11", m_src, "", 0, at, "5");
    AddChannel(12, "12", m_src, "", 0, above, "6");

    HookChannel chan;
    chan.SetCardID(m_card);
    ASSERT_TRUE(chan.SetChannelByString("11"));
    EXPECT_EQ(chan.m_calls, QStringList({"table:us-bcast", "format:ATSC", "freqid::0"}));

    chan.m_calls.clear();
    ASSERT_TRUE(chan.SetChannelByString("12"));
    EXPECT_EQ(chan.m_calls, QStringList({"format:ATSC", "freq:10000001"}));

    // A frequency the channel type cannot take goes by the stored
    // multiplex, with the type's options applied.
    chan.m_calls.clear();
    chan.m_freqOk = false;
    ASSERT_TRUE(chan.SetChannelByString("12"));
    EXPECT_EQ(chan.m_calls, QStringList({"format:ATSC", "freq:10000001",
                                         "mux:10000002:Tuner"}));
    EXPECT_EQ(chan.GetProgramNumber(), 6);
    EXPECT_EQ(chan.GetTransportID(), 1025U);
    EXPECT_EQ(chan.GetOriginalNetworkID(), 8468U);
    EXPECT_EQ(chan.GetSIStandard(), "dvb");

    // A failed multiplex tune clears the ids.
    DebugLogCapture log;
    chan.m_muxOk = false;
    EXPECT_FALSE(chan.SetChannelByString("12"));
    EXPECT_EQ(chan.GetProgramNumber(), -1);
    EXPECT_EQ(chan.GetCurrentName(), "12");
    QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains(QString(" E  DTVChan[%1](/dev/hook): "
                                      "SetChannelByString(12): Tuning to frequency.")
                                  .arg(m_card).toUtf8())) << text.constData();

    EXPECT_TRUE(chan.TuneMultiplex(above, "Other") == false);
    chan.m_muxOk = true;
    EXPECT_TRUE(chan.TuneMultiplex(above, "Other"));
    EXPECT_EQ(chan.m_calls.last(), "mux:10000002:Other");
    EXPECT_FALSE(chan.TuneMultiplex(4242, "Other"));
}

TEST_F(DTVChannelDB, TuneToChannelAndInputNames)
{
    AddChannel(21, "21", m_src, "57", 0);
    uint mplex = AddMplex(474000000);
    AddChannel(22, "22", m_src, "", 0, mplex, "7");

    {
        SetInputField(m_input, "tunechan", "Undefined");
        HookChannel chan;
        chan.SetCardID(m_card);
        ASSERT_TRUE(chan.SetChannelByString("21"));
        EXPECT_EQ(chan.m_calls, QStringList({"table:us-bcast", "format:ATSC",
                                             "freqid:57:0"}));
    }
    {
        // A tune-to channel is tuned first, with the table set even for a
        // frequency; its answer does not count.
        SetInputField(m_input, "tunechan", "3");
        HookChannel chan;
        chan.SetCardID(m_card);
        chan.m_freqidOk = false;
        ASSERT_TRUE(chan.SetChannelByString("22"));
        EXPECT_EQ(chan.m_calls, QStringList({"table:us-bcast", "format:ATSC",
                                             "freqid:3:0", "freq:474000000"}));
    }
    {
        SetInputField(m_input, "tunechan", "");
        SetInputField(m_input, "inputname", "Composite 1");
        HookChannel chan;
        chan.SetCardID(m_card);
        DebugLogCapture log;
        ASSERT_TRUE(chan.SetChannelByString("22"));
        QByteArray text = log.Collect();
        EXPECT_EQ(chan.m_calls, QStringList({"format:ATSC"}));
        EXPECT_TRUE(text.contains(
            " W  DTVChan[" + QByteArray::number(m_card) + "](/dev/hook): "
            "SetChannelByString(22): You have not set an external channel "
            "changing\n\t\t\tscript for a composite or s-video input. "
            "Channel changing will do nothing.")) << text.constData();
        EXPECT_EQ(chan.GetProgramNumber(), 7);
    }
}

TEST_F(DTVChannelDB, SIStandardAndIds)
{
    uint atsc = AddMplex(57028615, "ATSC");
    AddChannel(31, "31", m_src, "", 0, atsc, "3", 1);
    // Neither an ATSC minor channel nor a program number.
    AddChannel(32, "32", m_src, "57", 0);

    HookChannel chan;
    chan.SetCardID(m_card);
    EXPECT_EQ(chan.GetSIStandard(), "mpeg");
    EXPECT_TRUE(chan.GetTuningMode().isNull());
    ASSERT_TRUE(chan.SetChannelByString("31"));
    EXPECT_EQ(chan.GetSIStandard(), "atsc");
    EXPECT_EQ(chan.GetMajorChannel(), 7U);
    EXPECT_EQ(chan.GetMinorChannel(), 1U);
    EXPECT_EQ(chan.GetProgramNumber(), 3);

    ASSERT_TRUE(chan.SetChannelByString("32"));
    EXPECT_EQ(chan.GetSIStandard(), "atsc");
    EXPECT_EQ(chan.GetProgramNumber(), -1);
    EXPECT_EQ(chan.GetMinorChannel(), 0U);
    EXPECT_EQ(chan.GetTransportID(), 0U);

    // A channel that is not there leaves the ids cleared and the number.
    DebugLogCapture log;
    ASSERT_TRUE(chan.SetChannelByString("31"));
    EXPECT_FALSE(chan.SetChannelByString("99"));
    EXPECT_EQ(chan.GetProgramNumber(), -1);
    EXPECT_EQ(chan.GetCurrentName(), "31");
    QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("SetChannelByString(99): Unable to find channel "
                              "in database.")) << text.constData();
}

TEST_F(DTVChannelDB, IPTVTuneFailureClearsIds)
{
    AddChannel(41, "41", m_src, "", 0, 0, "9");
    HookChannel chan;
    chan.SetCardID(m_card);
    chan.m_iptv = true;
    ASSERT_TRUE(chan.SetChannelByString("41"));
    EXPECT_EQ(chan.m_calls.last(), "iptv");
    EXPECT_EQ(chan.GetProgramNumber(), 9);

    chan.m_iptvOk = false;
    DebugLogCapture log;
    verboseMask |= VB_CHANNEL;
    EXPECT_FALSE(chan.SetChannelByString("41"));
    QByteArray text = log.Collect();
    EXPECT_EQ(chan.GetProgramNumber(), -1);
    EXPECT_TRUE(text.contains("SetChannelByString(41): Tuning to IPTV URL"))
        << text.constData();
    EXPECT_TRUE(text.contains("SetChannelByString(41): failure"));
    EXPECT_FALSE(text.contains("SetChannelByString(41): success"));
}

TEST_F(DTVChannelDB, PIDTuningMakesTablesFromTheCache)
{
    AddChannel(51, "51", m_src, "57", 0);
    AddChannel(52, "52", m_src, "58", 0);
    // Audio, video, a PCR entry and one without a stream type.
    ASSERT_TRUE(Exec("INSERT INTO pidcache (chanid, pid, tableid) VALUES "
                     "(51, 256, 4), (51, 257, 2), (51, 258, 640), (51, 300, 0)"));

    HookChannel chan;
    chan.SetCardID(m_card);
    chan.m_pids = true;
    chan.SetSIStandard("DVB");
    ASSERT_TRUE(chan.SetChannelByString("51"));
    EXPECT_EQ(chan.GetSIStandard(), "mpeg");
    ASSERT_NE(chan.GeneratedPAT(), nullptr);
    ASSERT_NE(chan.GeneratedPMT(), nullptr);
    EXPECT_EQ(chan.GeneratedPAT()->Version(), 0U);
    // The PMT PID asked for does not fit the 13-bit field.
    EXPECT_EQ(chan.GeneratedPAT()->FindPID(1), 9999U & 0x1fff);
    const ProgramMapTable *pmt = chan.GeneratedPMT();
    EXPECT_EQ(pmt->ProgramNumber(), 1U);
    EXPECT_EQ(pmt->PCRPID(), 258U);
    ASSERT_EQ(pmt->StreamCount(), 3U);
    EXPECT_EQ(pmt->StreamPID(0), 256U);
    EXPECT_EQ(pmt->StreamType(2), 0x80U);

    ASSERT_TRUE(chan.SetChannelByString("51"));
    EXPECT_EQ(chan.GeneratedPAT()->Version(), 1U);
    chan.SetGeneratedPAT(31);
    ASSERT_TRUE(chan.SetChannelByString("51"));
    EXPECT_EQ(chan.GeneratedPAT()->Version(), 0U);

    // Without a PCR entry the first video stream carries the clock.
    ASSERT_TRUE(Exec("UPDATE pidcache SET tableid = 129 WHERE pid = 258"));
    ASSERT_TRUE(chan.SetChannelByString("51"));
    EXPECT_EQ(chan.GeneratedPMT()->PCRPID(), 257U);

    // An empty cache fails after the tune itself succeeded.
    DebugLogCapture log;
    verboseMask |= VB_CHANNEL;
    EXPECT_FALSE(chan.SetChannelByString("52"));
    QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("SetChannelByString(52): success"));
    EXPECT_TRUE(text.contains("SetChannelByString(52): PID cache is empty"))
        << text.constData();
    EXPECT_EQ(chan.GetCurrentName(), "51");
}

TEST_F(DTVChannelDB, ChannelOnTheOtherInputMovesOnce)
{
    uint src2 = AddSource("two");
    uint other = AddInput(m_card, "Other", src2, 2);
    SetInputField(other, "startchan", "60");
    AddChannel(61, "1", m_src, "57", 0);
    AddChannel(62, "60", src2, "58", 0);

    FakeTVRec rec(m_card);
    HookChannel chan(&rec);
    ASSERT_TRUE(chan.Open());
    ASSERT_EQ(chan.GetCurrentInputNum(), int(m_input));

    ASSERT_TRUE(chan.SetChannelByString("60"));
    EXPECT_EQ(chan.m_switches, 1);
    EXPECT_EQ(chan.GetCurrentInputNum(), int(other));
    EXPECT_EQ(chan.GetCurrentName(), "60");
    EXPECT_EQ(chan.m_calls.filter("freqid:").size(), 1);

    // An input switch that does not make the input current: the channel
    // is named on another input again, and the second move is refused.
    chan.m_stickyInput = true;
    chan.m_calls.clear();
    chan.m_switches = 0;
    DebugLogCapture log;
    EXPECT_FALSE(chan.SetChannelByString("1"));
    QByteArray text = log.Collect();
    EXPECT_EQ(chan.m_switches, 1);
    EXPECT_TRUE(chan.m_calls.isEmpty());
    EXPECT_EQ(text.count("CheckChannel failed.\n\t\t\tPlease verify the channel "
                         "in the 'zorvtv-setup' Channel Editor."), 1)
        << text.constData();

    // The guard does not outlive the change it belongs to.
    chan.m_stickyInput = false;
    EXPECT_TRUE(chan.SetChannelByString("1"));
    EXPECT_EQ(chan.GetCurrentInputNum(), int(m_input));
}

TEST_F(DTVChannelDB, SuggestedTuningMode)
{
    struct Case
    {
        int         quicktune;
        bool        livetv;
        const char *sistandard;
        const char *mode;
    };
    const Case cases[] = {
        {0, false, "atsc", "atsc"}, {0, true, "dvb", "dvb"},
        {0, true, "mpeg", "mpeg"},
        {1, false, "atsc", "atsc"}, {1, true, "atsc", "mpeg"},
        {2, false, "dvb", "mpeg"}, {2, true, "dvb", "mpeg"},
    };
    HookChannel chan;
    chan.SetCardID(m_card);
    ASSERT_TRUE(chan.Open());
    for (const Case &c : cases)
    {
        SCOPED_TRACE(QString("%1 %2 %3").arg(c.quicktune).arg(c.livetv)
                         .arg(c.sistandard).toStdString());
        SetInputField(m_input, "quicktune", QString::number(c.quicktune));
        chan.SetSIStandard(c.sistandard);
        EXPECT_EQ(chan.GetSuggestedTuningMode(c.livetv), c.mode);
    }

    chan.SetTuningMode("ATSC");
    EXPECT_EQ(chan.GetTuningMode(), "atsc");
    // Without a card, no quick tuning.
    HookChannel loose;
    loose.SetSIStandard("dvb");
    EXPECT_EQ(loose.GetSuggestedTuningMode(true), "dvb");
    EXPECT_TRUE(chan.GetTunerTypes().size() == 1 &&
                chan.GetTunerTypes()[0] == DTVTunerType::kTunerTypeDVBT);
    loose.SetTunerType(DTVTunerType::kTunerTypeUnknown);
    EXPECT_TRUE(loose.GetTunerTypes().empty());
}

TEST_F(DTVChannelDB, PIDCacheOfTheCurrentChannel)
{
    AddChannel(71, "71", m_src, "57", 0);
    ASSERT_TRUE(Exec("INSERT INTO pidcache (chanid, pid, tableid) VALUES "
                     "(71, 48, 65538), (71, 49, 2)"));
    HookChannel chan;
    chan.SetCardID(m_card);

    // No current channel: nothing read or written.
    pid_cache_t cache;
    chan.GetCachedPids(cache);
    EXPECT_TRUE(cache.empty());

    ASSERT_TRUE(chan.SetChannelByString("71"));
    chan.GetCachedPids(cache);
    EXPECT_EQ(cache.size(), 2U);
    chan.SaveCachedPids({pid_cache_item_t(50, 4)});
    EXPECT_EQ(Rows("SELECT pid, tableid FROM pidcache WHERE chanid = 71 "
                   "ORDER BY pid"),
              QStringList({"48|65538", "50|4"}));
}

TEST(DTVChannelMaster, RegistryPerDevice)
{
    HookChannel a;
    HookChannel b;
    a.RegisterForMaster("/dev/a");
    b.RegisterForMaster("/dev/a");
    b.RegisterForMaster("/dev/b");
    b.RegisterForMaster("/dev/c");

    DTVChannel *master = DTVChannel::GetMasterLock("/dev/a");
    EXPECT_EQ(master, &a);
    // The lock is recursive: the holder may ask again.
    DTVChannel *again = DTVChannel::GetMasterLock("/dev/b");
    EXPECT_EQ(again, &b);
    DTVChannel::ReturnMasterLock(again);
    EXPECT_EQ(again, nullptr);

    // Writers wait until the master is given back.
    std::atomic<bool> returned {false};
    std::atomic<bool> registeredBeforeReturn {false};
    HookChannel c;
    std::thread writer([&] {
        c.RegisterForMaster("/dev/d");
        registeredBeforeReturn = !returned;
    });
    QThread::msleep(50);
    returned = true;
    DTVChannel::ReturnMasterLock(master);
    writer.join();
    EXPECT_FALSE(registeredBeforeReturn);
    EXPECT_EQ(master, nullptr);
    DTVChannel *none = nullptr;
    DTVChannel::ReturnMasterLock(none);

    EXPECT_EQ(DTVChannel::GetMasterLock("/dev/none"), nullptr);

    // A known key: only its own list.
    b.DeregisterForMaster("/dev/b");
    EXPECT_EQ(DTVChannel::GetMasterLock("/dev/b"), nullptr);
    DTVChannel *cm = DTVChannel::GetMasterLock("/dev/c");
    EXPECT_EQ(cm, &b);
    DTVChannel::ReturnMasterLock(cm);

    // An unknown key: every list.
    a.DeregisterForMaster("/dev/zz");
    b.DeregisterForMaster("/dev/zz");
    c.DeregisterForMaster("/dev/zz");
    for (const char *key : {"/dev/a", "/dev/b", "/dev/c", "/dev/d"})
        EXPECT_EQ(DTVChannel::GetMasterLock(key), nullptr) << key;
}

} // namespace
