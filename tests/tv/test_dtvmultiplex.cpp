#include <gtest/gtest.h>

#include <functional>

#include "mpeg/mpegtestutil.h"
#include "dtvconfparserhelpers.h"
#include "dtvmultiplex.h"
#include "mpeg/mpegdescriptors.h"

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
    EXPECT_EQ(DTVTransmitMode(DTVTransmitMode::kTransmissionMode2K).toChar(), QChar('2'));
    EXPECT_EQ(DTVTransmitMode(DTVTransmitMode::kTransmissionMode8K).toChar(), QChar('8'));
    EXPECT_EQ(DTVTransmitMode().toChar(), QChar('a'));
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

// ---------------------------------------------------------------------------
// Comparing and rendering

TEST(DTVMultiplexTest, DefaultRendersEveryParameter)
{
    EXPECT_EQ(DTVMultiplex().toString(),
              "0 auto a auto auto a a auto a v fec: auto msys: UNDEFINED "
              "rolloff: 0.35");

    DTVMultiplex m;
    ASSERT_TRUE(m.ParseDVB_S2("11778000", "1", "27500000", "3/4", "8psk", "h",
                              "DVB-S2", "0.25"));
    EXPECT_EQ(m.toString(),
              "11778000 8psk 1 auto auto a a auto a h fec: 3/4 msys: DVB-S2 "
              "rolloff: 0.25");
}

TEST(DTVMultiplexTest, EqualityIgnoresSymbolRateRowAndStandard)
{
    DTVMultiplex a;
    a.frequency = 474000000;
    DTVMultiplex b = a;
    b.symbolrate = 6900000;
    b.mplexid = 12;
    b.sistandard = "dvb";
    EXPECT_TRUE(a == b);

    // Every compared field on its own makes them differ.
    const std::vector<std::function<void(DTVMultiplex &)>> changes = {
        [](DTVMultiplex &m) { m.frequency += 1; },
        [](DTVMultiplex &m) { m.modulation = DTVModulation::kModulationQAM64; },
        [](DTVMultiplex &m) { m.inversion = DTVInversion::kInversionOn; },
        [](DTVMultiplex &m) { m.bandwidth = DTVBandwidth::kBandwidth8MHz; },
        [](DTVMultiplex &m) { m.hp_code_rate = DTVCodeRate::kFEC_2_3; },
        [](DTVMultiplex &m) { m.lp_code_rate = DTVCodeRate::kFEC_2_3; },
        [](DTVMultiplex &m) { m.transmission_mode = DTVTransmitMode::kTransmissionMode8K; },
        [](DTVMultiplex &m) { m.guard_interval = DTVGuardInterval::kGuardInterval_1_4; },
        [](DTVMultiplex &m) { m.fec = DTVCodeRate::kFEC_3_4; },
        [](DTVMultiplex &m) { m.mod_sys = DTVModulationSystem::kModulationSystem_DVBS2; },
        [](DTVMultiplex &m) { m.rolloff = DTVRollOff::kRollOff_20; },
        [](DTVMultiplex &m) { m.polarity = DTVPolarity::kPolarityHorizontal; },
        [](DTVMultiplex &m) { m.hierarchy = DTVHierarchy::kHierarchyNone; },
    };
    for (size_t i = 0; i < changes.size(); ++i)
    {
        SCOPED_TRACE(i);
        DTVMultiplex c = a;
        changes[i](c);
        EXPECT_FALSE(a == c);
        EXPECT_TRUE(a != c);
    }
}

TEST(DTVMultiplexTest, IsEqualPerTunerType)
{
    const int kT = DTVTunerType::kTunerTypeDVBT;
    const int kC = DTVTunerType::kTunerTypeDVBC;
    const int kS = DTVTunerType::kTunerTypeDVBS1;
    const int kS2 = DTVTunerType::kTunerTypeDVBS2;
    const int kA = DTVTunerType::kTunerTypeATSC;
    const int kASI = DTVTunerType::kTunerTypeASI;

    struct Case
    {
        const char *what;
        int         type;
        uint64_t    f1, f2;
        uint32_t    range;
        bool        fuzzy;
        std::function<void(DTVMultiplex &, DTVMultiplex &)> setup;
        bool        equal;
    };
    auto none = [](DTVMultiplex &, DTVMultiplex &) {};
    auto bw = [](DTVMultiplex &, DTVMultiplex &b) {
        b.bandwidth = DTVBandwidth::kBandwidth8MHz;
    };
    auto vsb = [](DTVMultiplex &, DTVMultiplex &b) {
        b.modulation = DTVModulation::kModulation8VSB;
    };
    auto sr = [](DTVMultiplex &a, DTVMultiplex &b) {
        a.symbolrate = 6900000;
        b.symbolrate = 6875000;
    };
    auto pol = [](DTVMultiplex &, DTVMultiplex &b) {
        b.polarity = DTVPolarity::kPolarityHorizontal;
    };
    auto fec = [](DTVMultiplex &, DTVMultiplex &b) { b.fec = DTVCodeRate::kFEC_3_4; };
    auto msys = [](DTVMultiplex &, DTVMultiplex &b) {
        b.mod_sys = DTVModulationSystem::kModulationSystem_DVBS2;
    };
    auto ro = [](DTVMultiplex &a, DTVMultiplex &b) {
        a.rolloff = DTVRollOff::kRollOff_Auto;
        b.rolloff = DTVRollOff::kRollOff_20;
    };
    const Case cases[] = {
        {"window low edge", kA, 100, 600, 500, false, none, true},
        {"window too far", kA, 100, 601, 500, false, none, false},
        {"window from above", kA, 601, 100, 500, false, none, false},
        {"window wide", kA, 0xFFFFFFF0ULL, 0x1FFFFFFE0ULL, 0xFFFFFFFF, false, none, true},
        {"DVB-T auto bandwidth, fuzzy", kT, 1, 1, 0, true, bw, true},
        {"DVB-T auto bandwidth, exact", kT, 1, 1, 0, false, bw, false},
        {"ATSC auto modulation, fuzzy", kA, 1, 1, 0, true, vsb, true},
        {"ATSC auto modulation, exact", kA, 1, 1, 0, false, vsb, false},
        {"DVB-C symbol rate", kC, 1, 1, 0, true, sr, false},
        {"DVB-C auto FEC, fuzzy", kC, 1, 1, 0, true, fec, true},
        {"DVB-T ignores symbol rate", kT, 1, 1, 0, false, sr, true},
        {"DVB-S polarity, fuzzy", kS, 1, 1, 0, true, pol, false},
        {"DVB-S2 system, fuzzy", kS2, 1, 1, 0, true, msys, false},
        {"DVB-S roll-off auto, fuzzy", kS, 1, 1, 0, true, ro, true},
        {"DVB-S roll-off auto, exact", kS, 1, 1, 0, false, ro, false},
        {"ASI never", kASI, 1, 1, 0, true, none, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        DTVMultiplex a;
        DTVMultiplex b;
        a.frequency = c.f1;
        b.frequency = c.f2;
        c.setup(a, b);
        EXPECT_EQ(a.IsEqual(DTVTunerType(c.type), b, c.range, c.fuzzy), c.equal);
    }
}

// ---------------------------------------------------------------------------
// Delivery-system descriptors

// 11.778 GHz, 27.5 Msym/s, FEC 2/3, horizontal; modulation 1 is QPSK, 2 8PSK.
mpegtest::Bytes SatelliteDesc(bool s2, uint8_t modulation, uint8_t rolloff = 0)
{
    return mpegtest::Descriptor(0x43, {
        0x01, 0x17, 0x78, 0x00, 0x01, 0x92,
        uint8_t((rolloff << 3) | (s2 ? 0x04 : 0) | modulation),
        0x02, 0x75, 0x00, 0x02});
}

// 474 MHz; bandwidth code 0 is 8 MHz, 3 is 5 MHz.
mpegtest::Bytes TerrestrialDesc(uint8_t bandwidth)
{
    return mpegtest::Descriptor(0x5a, {
        0x02, 0xd3, 0x44, 0x40, uint8_t((bandwidth << 5) | 0x1f),
        0x81, 0xfa, 0xff, 0xff, 0xff, 0xff});
}

// 306 MHz, QAM-256, 6.9 Msym/s, FEC 3/4.
mpegtest::Bytes CableDesc(void)
{
    return mpegtest::Descriptor(0x44, {
        0x03, 0x06, 0x00, 0x00, 0xff, 0xf2, 0x05, 0x00, 0x69, 0x00, 0x03});
}

TEST(DTVMultiplexTest, FillFromDeliverySystemDescriptors)
{
    const int kT = DTVTunerType::kTunerTypeDVBT;
    const int kC = DTVTunerType::kTunerTypeDVBC;
    const int kS = DTVTunerType::kTunerTypeDVBS1;
    const int kS2 = DTVTunerType::kTunerTypeDVBS2;
    struct Case
    {
        const char     *what;
        int             type;
        mpegtest::Bytes desc;
        bool            ok;
        const char     *rendered;  // null: not checked
        const char     *message;   // null: none expected
    };
    const Case cases[] = {
        {"satellite on DVB-S", kS, SatelliteDesc(false, 1), true,
         "11778000 qpsk a auto auto a a auto a h fec: 2/3 msys: UNDEFINED rolloff: 0.35", nullptr},
        {"S2 transponder on DVB-S", kS, SatelliteDesc(true, 2), false, nullptr,
         "DTVMux: Ignoring DVB-S2 transponder with DVB-S card"},
        {"S2 transponder on DVB-S2", kS2, SatelliteDesc(true, 2, 2), true,
         "11778000 8psk a auto auto a a auto a h fec: 2/3 msys: DVB-S2 rolloff: 0.20", nullptr},
        {"satellite on DVB-T", kT, SatelliteDesc(false, 1), false, nullptr,
         "DTVMux: Tuner type OFDM does not match delivery system"},
        {"terrestrial on DVB-T", kT, TerrestrialDesc(0), true,
         "474000000 qam_64 a 2/3 auto 8 8 1/4 n v fec: auto msys: UNDEFINED rolloff: 0.35", nullptr},
        {"terrestrial 5 MHz", kT, TerrestrialDesc(3), false, nullptr, nullptr},
        {"terrestrial on DVB-S", kS, TerrestrialDesc(0), false, nullptr,
         "DTVMux: Tuner type QPSK does not match delivery system"},
        {"cable on DVB-C", kC, CableDesc(), true,
         "306000000 qam_256 a auto auto a a auto a v fec: 3/4 msys: UNDEFINED rolloff: 0.35", nullptr},
        {"cable on ATSC", DTVTunerType::kTunerTypeATSC, CableDesc(), false, nullptr,
         "DTVMux: Tuner type ATSC does not match delivery system"},
        {"other tag", kC, mpegtest::Descriptor(0x41, {0, 1, 1}), false, nullptr,
         "DTVMux: unknown delivery system descriptor"},
    };
    verboseMask |= VB_CHANSCAN;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        DTVMultiplex m;
        bool ok = false;
        QByteArray log = mpegtest::Logged([&] {
            MPEGDescriptor desc(c.desc.data(), int(c.desc.size()));
            ok = m.FillFromDeliverySystemDesc(DTVTunerType(c.type), desc);
        });
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(m.sistandard, "dvb");
        if (c.rendered)
        {
            EXPECT_EQ(m.toString(), c.rendered);
            if (c.type != kT)
            {
                EXPECT_NE(m.symbolrate, 0U);
            }
        }
        if (c.message)
        {
            EXPECT_TRUE(log.contains(c.message)) << log.constData();
        }
    }

    DTVMultiplex sat;
    mpegtest::Bytes d = SatelliteDesc(false, 1);
    ASSERT_TRUE(sat.FillFromDeliverySystemDesc(
        DTVTunerType(kS), MPEGDescriptor(d.data(), int(d.size()))));
    EXPECT_EQ(sat.symbolrate, 27500000U);
}

} // namespace
