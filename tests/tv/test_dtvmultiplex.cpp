#include <gtest/gtest.h>

#include <functional>

#include "mpeg/mpegtestutil.h"
#include "dtvconfparserhelpers.h"
#include "dtvmultiplex.h"

namespace {

// Every value of every parameter: its integer, its database text, and
// whether the parse form reads that text back to the same value.
struct ParamCase
{
    const char *type;
    int         value;
    const char *dbText;
    bool        parsesBack;
};

template <typename T>
void CheckParam(const ParamCase &c)
{
    T param(c.value);
    EXPECT_EQ(int(param), c.value);
    EXPECT_EQ(param.toString(), QString(c.dbText));
    EXPECT_EQ(T::toString(c.value), QString(c.dbText));

    T parsed(-7);
    EXPECT_EQ(parsed.Parse(c.dbText), c.parsesBack);
    EXPECT_EQ(int(parsed), c.parsesBack ? c.value : -7);
}

const ParamCase kParamCases[] =
{
    {"inv", 0, "0", true}, {"inv", 1, "1", true}, {"inv", 2, "a", true},
    {"bw", 0, "8", true}, {"bw", 1, "7", true}, {"bw", 2, "6", true}, {"bw", 3, "a", true},
    {"cr", 0, "none", true}, {"cr", 1, "1/2", true}, {"cr", 2, "2/3", true},
    {"cr", 3, "3/4", true}, {"cr", 4, "4/5", true}, {"cr", 5, "5/6", true},
    {"cr", 6, "6/7", true}, {"cr", 7, "7/8", true}, {"cr", 8, "8/9", true},
    {"cr", 9, "auto", true}, {"cr", 10, "3/5", true}, {"cr", 11, "9/10", true},
    {"mod", 0, "qpsk", true}, {"mod", 1, "qam_16", true}, {"mod", 2, "qam_32", true},
    {"mod", 3, "qam_64", true}, {"mod", 4, "qam_128", true}, {"mod", 5, "qam_256", true},
    {"mod", 6, "auto", true}, {"mod", 7, "8vsb", true}, {"mod", 8, "16vsb", true},
    {"mod", 9, "8psk", true}, {"mod", 10, "16apsk", true}, {"mod", 11, "32apsk", true},
    {"mod", 12, "dqpsk", true},
    // Written, never read back.
    {"mod", 256, "invalid", false}, {"mod", 512, "analog", false},
    {"tm", 0, "2", true}, {"tm", 1, "8", true}, {"tm", 2, "a", true},
    {"gi", 0, "1/32", true}, {"gi", 1, "1/16", true}, {"gi", 2, "1/8", true},
    {"gi", 3, "1/4", true}, {"gi", 4, "auto", true},
    {"hier", 0, "n", true}, {"hier", 1, "1", true}, {"hier", 2, "2", true},
    {"hier", 3, "4", true}, {"hier", 4, "a", true},
    {"pol", 0, "v", true}, {"pol", 1, "h", true}, {"pol", 2, "r", true}, {"pol", 3, "l", true},
    {"msys", 0, "UNDEFINED", true}, {"msys", 1, "DVBCAC", false},
    {"msys", 2, "DVBC_B", true}, {"msys", 3, "DVBT", true}, {"msys", 4, "DSS", true},
    {"msys", 5, "DVB-S", true}, {"msys", 6, "DVB-S2", true}, {"msys", 7, "DVBH", true},
    {"msys", 8, "ISDBT", true}, {"msys", 9, "ISDBS", true}, {"msys", 10, "ISDBC", true},
    {"msys", 11, "ATSC", true}, {"msys", 12, "ATSCMH", true}, {"msys", 13, "DMBTH", true},
    {"msys", 14, "CMMB", true}, {"msys", 15, "DAB", true},
    {"ro", 0, "0.35", true}, {"ro", 1, "0.20", true}, {"ro", 2, "0.25", true}, {"ro", 3, "auto", true},
};

TEST(DTVParams, EveryValueHasItsTextAndParsesBack)
{
    for (const ParamCase &c : kParamCases)
    {
        SCOPED_TRACE(QString("%1 %2").arg(c.type).arg(c.value).toStdString());
        const QString t = c.type;
        if (t == "inv") CheckParam<DTVInversion>(c);
        else if (t == "bw") CheckParam<DTVBandwidth>(c);
        else if (t == "cr") CheckParam<DTVCodeRate>(c);
        else if (t == "mod") CheckParam<DTVModulation>(c);
        else if (t == "tm") CheckParam<DTVTransmitMode>(c);
        else if (t == "gi") CheckParam<DTVGuardInterval>(c);
        else if (t == "hier") CheckParam<DTVHierarchy>(c);
        else if (t == "pol") CheckParam<DTVPolarity>(c);
        else if (t == "msys") CheckParam<DTVModulationSystem>(c);
        else if (t == "ro") CheckParam<DTVRollOff>(c);
        else ADD_FAILURE() << "unknown type";
    }
}

TEST(DTVParams, DefaultsAreTheAutoValues)
{
    EXPECT_EQ(int(DTVInversion()), 2);
    EXPECT_EQ(int(DTVBandwidth()), 3);
    EXPECT_EQ(int(DTVCodeRate()), 9);
    EXPECT_EQ(int(DTVModulation()), 6);
    EXPECT_EQ(int(DTVTransmitMode()), 2);
    EXPECT_EQ(int(DTVGuardInterval()), 4);
    EXPECT_EQ(int(DTVHierarchy()), 4);
    EXPECT_EQ(int(DTVPolarity()), 0);
    EXPECT_EQ(int(DTVModulationSystem()), 0);
    EXPECT_EQ(int(DTVRollOff()), 0);
}

TEST(DTVParams, ParseFormsAreExactAndKeepTheValueOnFailure)
{
    DTVInversion inv(DTVInversion::kInversionOn);
    EXPECT_FALSE(inv.Parse("A"));
    EXPECT_FALSE(inv.Parse(" a"));
    EXPECT_FALSE(inv.ParseConf("a"));
    EXPECT_EQ(int(inv), 1);
    EXPECT_TRUE(inv.ParseConf("INVERSION_AUTO"));
    EXPECT_EQ(int(inv), 2);
    EXPECT_TRUE(inv.ParseVDR("0"));
    EXPECT_EQ(int(inv), 0);

    DTVModulation mod;
    EXPECT_TRUE(mod.Parse("qam-64"));
    EXPECT_EQ(int(mod), 3);
    EXPECT_TRUE(mod.Parse("qam_64"));
    EXPECT_EQ(mod.toString(), "qam_64");
    EXPECT_TRUE(mod.Parse("2vsb"));
    EXPECT_EQ(int(mod), 256);
    EXPECT_TRUE(mod.ParseVDR("998"));
    EXPECT_EQ(int(mod), 6);
    EXPECT_FALSE(mod.ParseVDR("999"));
    EXPECT_TRUE(mod.ParseConf("analog"));
    EXPECT_EQ(int(mod), 512);

    DTVModulationSystem msys;
    EXPECT_FALSE(msys.Parse("DVBCAC"));
    EXPECT_TRUE(msys.Parse("DVBC_AC"));
    EXPECT_EQ(msys.toString(), "DVBCAC");

    DTVCodeRate cr;
    EXPECT_TRUE(cr.ParseVDR("910"));
    EXPECT_EQ(int(cr), DTVCodeRate::kFEC_9_10);
}

TEST(DTVParams, OutOfRangeValueGivesNullTextAndLogs)
{
    QString text("x");
    QByteArray log = mpegtest::Logged([&] { text = DTVCodeRate(14).toString(); });
    EXPECT_TRUE(text.isNull());
    EXPECT_TRUE(log.contains("DTVParamHelper::toString() index out of bounds")) << log.constData();
}

TEST(DTVParams, TunerTypeNamesCompatibilityAndChars)
{
    EXPECT_EQ(DTVTunerType::toString(0x20), "DVB_S2");
    EXPECT_EQ(DTVTunerType::toString(5), "UNKNOWN");
    EXPECT_EQ(DTVTunerType(DTVTunerType::kTunerTypeOCUR).toString(), "OCUR");
    DTVTunerType tt;
    EXPECT_EQ(int(tt), DTVTunerType::kTunerTypeUnknown);
    EXPECT_TRUE(tt.Parse("OFDM"));
    EXPECT_EQ(int(tt), DTVTunerType::kTunerTypeDVBT);

    EXPECT_TRUE(DTVGuardInterval(2).IsCompatible(DTVGuardInterval(4)));
    EXPECT_FALSE(DTVGuardInterval(2).IsCompatible(DTVGuardInterval(3)));
    EXPECT_EQ(DTVBandwidth().toChar(), QChar('a'));
    EXPECT_EQ(DTVPolarity(DTVPolarity::kPolarityHorizontal).toChar(), QChar('h'));
}

// ---------------------------------------------------------------------------

TEST(DTVMultiplexTest, DefaultAndCopy)
{
    DTVMultiplex m;
    EXPECT_EQ(m.frequency, 0U);
    EXPECT_EQ(m.symbolrate, 0U);
    EXPECT_EQ(int(m.modulation), DTVModulation::kModulationQAMAuto);
    EXPECT_EQ(int(m.polarity), DTVPolarity::kPolarityVertical);
    EXPECT_EQ(int(m.mod_sys), 0);
    EXPECT_EQ(int(m.rolloff), DTVRollOff::kRollOff_35);
    EXPECT_EQ(m.mplexid, 0U);
    EXPECT_TRUE(m.sistandard.isNull());

    m.frequency = 474000000;
    m.bandwidth = DTVBandwidth::kBandwidth8MHz;
    m.sistandard = "dvb";
    DTVTransport t(m);
    t.channels.push_back(DTVConfChannel{"One", 17, 3});
    DTVTransport copy = t;
    EXPECT_EQ(copy.frequency, 474000000U);
    EXPECT_EQ(int(copy.bandwidth), 0);
    EXPECT_EQ(copy.sistandard, "dvb");
    ASSERT_EQ(copy.channels.size(), 1);
    EXPECT_EQ(copy.channels[0].toString(), "One 17 3 ");
    EXPECT_EQ(DTVConfChannel().number, -1);
}

TEST(DTVMultiplexTest, ParseTuningParamsByTunerType)
{
    struct Case
    {
        int      tunerType;
        QString  freq, inv, sr, fec, pol, hp, lp, cons, tm, gi, hier, mod, bw, msys, ro;
        bool     ok;
        uint64_t frequency;
    };
    const Case cases[] =
    {
        // ATSC reads 64-bit frequencies and the modulation.
        {DTVTunerType::kTunerTypeATSC, "8000000000", "", "", "", "", "", "", "", "", "", "", "8vsb", "", "", "", true, 8000000000ULL},
        {DTVTunerType::kTunerTypeATSC, "x", "", "", "", "", "", "", "", "", "", "", "8vsb", "", "", "", false, 0},
        // DVB-T: an unknown inversion falls back to auto; a 5 MHz bandwidth fails.
        {DTVTunerType::kTunerTypeDVBT, "474000000", "?", "", "", "", "2/3", "auto", "qam_64", "8", "1/4", "n", "", "8", "", "", true, 474000000},
        {DTVTunerType::kTunerTypeDVBT, "474000000", "a", "", "", "", "2/3", "auto", "qam_64", "8", "1/4", "n", "", "5", "", "", false, 0},
        // DVB-C: a zero symbol rate aborts.
        {DTVTunerType::kTunerTypeDVBC, "306000000", "a", "6900000", "auto", "", "", "", "", "", "", "", "qam_256", "", "", "", true, 306000000},
        {DTVTunerType::kTunerTypeDVBC, "306000000", "a", "0", "auto", "", "", "", "", "", "", "", "qam_256", "", "", "", false, 0},
        // DVB-S2: UNDEFINED with 8psk becomes DVB-S2; DVBT is unsupported,
        // found after the DVB-S part already stored the frequency.
        {DTVTunerType::kTunerTypeDVBS2, "11778000", "a", "27500000", "2/3", "H", "", "", "", "", "", "", "8psk", "", "UNDEFINED", "", true, 11778000},
        {DTVTunerType::kTunerTypeDVBS2, "11778000", "a", "27500000", "2/3", "v", "", "", "", "", "", "", "8psk", "", "DVBT", "", false, 11778000},
        {DTVTunerType::kTunerTypeOCUR, "1", "", "", "", "", "", "", "", "", "", "", "", "", "", "", false, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(QString("%1 %2").arg(c.tunerType).arg(c.freq).toStdString());
        DTVMultiplex m;
        bool ok = m.ParseTuningParams(DTVTunerType(c.tunerType), c.freq, c.inv, c.sr,
                                      c.fec, c.pol, c.hp, c.lp, c.cons, c.tm, c.gi,
                                      c.hier, c.mod, c.bw, c.msys, c.ro);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(m.frequency, c.frequency);
    }

    DTVMultiplex s2;
    EXPECT_TRUE(s2.ParseDVB_S2("11778000", "a", "27500000", "2/3", "8psk", "H",
                               "UNDEFINED", ""));
    EXPECT_EQ(int(s2.mod_sys), DTVModulationSystem::kModulationSystem_DVBS2);
    EXPECT_EQ(int(s2.polarity), DTVPolarity::kPolarityHorizontal);
    EXPECT_EQ(int(s2.rolloff), DTVRollOff::kRollOff_35);

    DTVMultiplex t;
    EXPECT_TRUE(t.ParseDVB_T("474000000", "zz", "8", "2/3", "auto", "qam_64", "8", "1/4", "n"));
    EXPECT_EQ(int(t.inversion), DTVInversion::kInversionAuto);
    EXPECT_EQ(int(t.guard_interval), DTVGuardInterval::kGuardInterval_1_4);
}

TEST(DTVMultiplexTest, ParseMessages)
{
    DTVMultiplex m;
    QByteArray log = mpegtest::Logged([&] {
        m.ParseTuningParams(DTVTunerType(DTVTunerType::kTunerTypeOCUR), "", "", "",
                            "", "", "", "", "", "", "", "", "", "", "", "");
        m.ParseDVB_T("1", "bad", "8", "auto", "auto", "auto", "a", "auto", "a");
        m.ParseDVB_S_and_C("1", "a", "none", "auto", "qpsk", "");
        m.ParseDVB_S2("1", "a", "1", "auto", "qpsk", "", "DVBT", "");
    });
    EXPECT_TRUE(log.contains("DTVMux: ParseTuningParams -- Unknown tuner type = 0x2000")) << log.constData();
    EXPECT_TRUE(log.contains("DTVMux: Invalid inversion parameter 'bad', falling back to 'auto'."));
    EXPECT_TRUE(log.contains("DTVMux: Invalid symbol rate parameter 'none', aborting."));
    EXPECT_TRUE(log.contains("DTVMux: Unsupported S2 modulation system parameter 'DVBT', aborting."));
}

} // namespace
