#include "dtvconfparserhelpers.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>

#include "logging/zorvlogging.h"

bool DTVParamHelper::ParseParam(const QString &symbol, int &value,
                                const DTVParamHelperStruct *table)
{
    for (const DTVParamHelperStruct *p = table; p && p->symbol && *p->symbol; ++p)
    {
        if (symbol == QLatin1String(p->symbol))
        {
            value = p->value;
            return true;
        }
    }
    return false;
}

QString DTVParamHelper::toString(const char *const strings[], int index,
                                 uint strings_size)
{
    if (index < 0 || uint(index) >= strings_size)
    {
        LOG(VB_GENERAL, LOG_ERR, "DTVParamHelper::toString() index out of bounds");
        return QString();
    }
    return QString::fromLatin1(strings[index]);
}

// ---------------------------------------------------------------------------
// Tuner type

const int DTVTunerType::kTunerTypeDVBS1   = 0x0000;
const int DTVTunerType::kTunerTypeDVBC    = 0x0001;
const int DTVTunerType::kTunerTypeDVBT    = 0x0002;
const int DTVTunerType::kTunerTypeATSC    = 0x0003;
const int DTVTunerType::kTunerTypeDVBS2   = 0x0020;
const int DTVTunerType::kTunerTypeASI     = 0x1000;
const int DTVTunerType::kTunerTypeOCUR    = 0x2000;
const int DTVTunerType::kTunerTypeUnknown = int(0x80000000U);

namespace
{
const DTVParamHelperStruct kTunerTypeParse[] =
{
    { "QPSK",    DTVTunerType::kTunerTypeDVBS1 },
    { "QAM",     DTVTunerType::kTunerTypeDVBC },
    { "OFDM",    DTVTunerType::kTunerTypeDVBT },
    { "ATSC",    DTVTunerType::kTunerTypeATSC },
    { "DVB_S2",  DTVTunerType::kTunerTypeDVBS2 },
    { "ASI",     DTVTunerType::kTunerTypeASI },
    { "OCUR",    DTVTunerType::kTunerTypeOCUR },
    { "UNKNOWN", DTVTunerType::kTunerTypeUnknown },
    { nullptr,   DTVTunerType::kTunerTypeUnknown },
};

// The one piece of mutable shared state of the vocabulary. Function-local,
// so a tuner type built during another unit's static start-up finds it.
QMutex &TunerTypeLock(void)
{
    static QMutex s_lock;
    return s_lock;
}
QMap<int, QString> &TunerTypeNames(void)
{
    static QMap<int, QString> s_names;
    return s_names;
}
} // namespace

const DTVParamTables DTVTunerType::kTables =
{
    nullptr, nullptr, kTunerTypeParse, nullptr, 0,
};

DTVTunerType::DTVTunerType(int value) : DTVParam(value)
{
    initStr();
}

namespace
{
// Callers hold TunerTypeLock().
QMap<int, QString> &FilledTunerTypeNames(void)
{
    QMap<int, QString> &names = TunerTypeNames();
    if (names.isEmpty())
    {
        for (const DTVParamHelperStruct *p = kTunerTypeParse; p->symbol; ++p)
            names[p->value] = QString::fromLatin1(p->symbol);
    }
    return names;
}
} // namespace

void DTVTunerType::initStr(void)
{
    QMutexLocker locker(&TunerTypeLock());
    FilledTunerTypeNames();
}

QString DTVTunerType::toString(int type)
{
    // The static form may run before any tuner type was constructed.
    QMutexLocker locker(&TunerTypeLock());
    const QMap<int, QString> &names = FilledTunerTypeNames();
    auto it = names.constFind(type);
    if (it != names.constEnd())
        return *it;
    return "UNKNOWN";
}

// ---------------------------------------------------------------------------
// Inversion

namespace
{
const DTVParamHelperStruct kInversionConf[] =
{
    { "INVERSION_OFF",  DTVInversion::kInversionOff },
    { "INVERSION_ON",   DTVInversion::kInversionOn },
    { "INVERSION_AUTO", DTVInversion::kInversionAuto },
    { nullptr,          DTVInversion::kInversionAuto },
};
const DTVParamHelperStruct kInversionVDR[] =
{
    { "0",     DTVInversion::kInversionOff },
    { "1",     DTVInversion::kInversionOn },
    { "999",   DTVInversion::kInversionAuto },
    { nullptr, DTVInversion::kInversionAuto },
};
const DTVParamHelperStruct kInversionParse[] =
{
    { "0",     DTVInversion::kInversionOff },
    { "1",     DTVInversion::kInversionOn },
    { "a",     DTVInversion::kInversionAuto },
    { nullptr, DTVInversion::kInversionAuto },
};
const char *const kInversionDB[] = { "0", "1", "a" };
} // namespace

const DTVParamTables DTVInversion::kTables =
{
    kInversionConf, kInversionVDR, kInversionParse, kInversionDB, 3,
};

// ---------------------------------------------------------------------------
// Bandwidth

namespace
{
const DTVParamHelperStruct kBandwidthConf[] =
{
    { "BANDWIDTH_8_MHZ", DTVBandwidth::kBandwidth8MHz },
    { "BANDWIDTH_7_MHZ", DTVBandwidth::kBandwidth7MHz },
    { "BANDWIDTH_6_MHZ", DTVBandwidth::kBandwidth6MHz },
    { "BANDWIDTH_AUTO",  DTVBandwidth::kBandwidthAuto },
    { nullptr,           DTVBandwidth::kBandwidthAuto },
};
const DTVParamHelperStruct kBandwidthVDR[] =
{
    { "8",     DTVBandwidth::kBandwidth8MHz },
    { "7",     DTVBandwidth::kBandwidth7MHz },
    { "6",     DTVBandwidth::kBandwidth6MHz },
    { "999",   DTVBandwidth::kBandwidthAuto },
    { nullptr, DTVBandwidth::kBandwidthAuto },
};
const DTVParamHelperStruct kBandwidthParse[] =
{
    { "8",     DTVBandwidth::kBandwidth8MHz },
    { "7",     DTVBandwidth::kBandwidth7MHz },
    { "6",     DTVBandwidth::kBandwidth6MHz },
    { "a",     DTVBandwidth::kBandwidthAuto },
    { nullptr, DTVBandwidth::kBandwidthAuto },
};
const char *const kBandwidthDB[] = { "8", "7", "6", "a" };
} // namespace

const DTVParamTables DTVBandwidth::kTables =
{
    kBandwidthConf, kBandwidthVDR, kBandwidthParse, kBandwidthDB, 4,
};

// ---------------------------------------------------------------------------
// Code rate

namespace
{
const DTVParamHelperStruct kCodeRateConf[] =
{
    { "FEC_NONE", DTVCodeRate::kFECNone },
    { "FEC_1_2",  DTVCodeRate::kFEC_1_2 },
    { "FEC_2_3",  DTVCodeRate::kFEC_2_3 },
    { "FEC_3_4",  DTVCodeRate::kFEC_3_4 },
    { "FEC_4_5",  DTVCodeRate::kFEC_4_5 },
    { "FEC_5_6",  DTVCodeRate::kFEC_5_6 },
    { "FEC_6_7",  DTVCodeRate::kFEC_6_7 },
    { "FEC_7_8",  DTVCodeRate::kFEC_7_8 },
    { "FEC_8_9",  DTVCodeRate::kFEC_8_9 },
    { "FEC_AUTO", DTVCodeRate::kFECAuto },
    { "FEC_3_5",  DTVCodeRate::kFEC_3_5 },
    { "FEC_9_10", DTVCodeRate::kFEC_9_10 },
    { nullptr,    DTVCodeRate::kFECAuto },
};
const DTVParamHelperStruct kCodeRateVDR[] =
{
    { "0",     DTVCodeRate::kFECNone },
    { "12",    DTVCodeRate::kFEC_1_2 },
    { "23",    DTVCodeRate::kFEC_2_3 },
    { "34",    DTVCodeRate::kFEC_3_4 },
    { "45",    DTVCodeRate::kFEC_4_5 },
    { "56",    DTVCodeRate::kFEC_5_6 },
    { "67",    DTVCodeRate::kFEC_6_7 },
    { "78",    DTVCodeRate::kFEC_7_8 },
    { "89",    DTVCodeRate::kFEC_8_9 },
    { "999",   DTVCodeRate::kFECAuto },
    { "35",    DTVCodeRate::kFEC_3_5 },
    { "910",   DTVCodeRate::kFEC_9_10 },
    { nullptr, DTVCodeRate::kFECAuto },
};
const DTVParamHelperStruct kCodeRateParse[] =
{
    { "none",  DTVCodeRate::kFECNone },
    { "1/2",   DTVCodeRate::kFEC_1_2 },
    { "2/3",   DTVCodeRate::kFEC_2_3 },
    { "3/4",   DTVCodeRate::kFEC_3_4 },
    { "4/5",   DTVCodeRate::kFEC_4_5 },
    { "5/6",   DTVCodeRate::kFEC_5_6 },
    { "6/7",   DTVCodeRate::kFEC_6_7 },
    { "7/8",   DTVCodeRate::kFEC_7_8 },
    { "8/9",   DTVCodeRate::kFEC_8_9 },
    { "auto",  DTVCodeRate::kFECAuto },
    { "3/5",   DTVCodeRate::kFEC_3_5 },
    { "9/10",  DTVCodeRate::kFEC_9_10 },
    { nullptr, DTVCodeRate::kFECAuto },
};
const char *const kCodeRateDB[] =
{
    "none", "1/2", "2/3", "3/4", "4/5", "5/6",
    "6/7", "7/8", "8/9", "auto", "3/5", "9/10",
};
} // namespace

const DTVParamTables DTVCodeRate::kTables =
{
    kCodeRateConf, kCodeRateVDR, kCodeRateParse, kCodeRateDB, 12,
};

// ---------------------------------------------------------------------------
// Modulation

namespace
{
const DTVParamHelperStruct kModulationConf[] =
{
    { "QPSK",     DTVModulation::kModulationQPSK },
    { "QAM_16",   DTVModulation::kModulationQAM16 },
    { "QAM_32",   DTVModulation::kModulationQAM32 },
    { "QAM_64",   DTVModulation::kModulationQAM64 },
    { "QAM_128",  DTVModulation::kModulationQAM128 },
    { "QAM_256",  DTVModulation::kModulationQAM256 },
    { "QAM_AUTO", DTVModulation::kModulationQAMAuto },
    { "8VSB",     DTVModulation::kModulation8VSB },
    { "16VSB",    DTVModulation::kModulation16VSB },
    { "8PSK",     DTVModulation::kModulation8PSK },
    { "16APSK",   DTVModulation::kModulation16APSK },
    { "32APSK",   DTVModulation::kModulation32APSK },
    { "DQPSK",    DTVModulation::kModulationDQPSK },
    { "16PSK",    DTVModulation::kModulationInvalid },
    { "2VSB",     DTVModulation::kModulationInvalid },
    { "4VSB",     DTVModulation::kModulationInvalid },
    { "BPSK",     DTVModulation::kModulationInvalid },
    { "analog",   DTVModulation::kModulationAnalog },
    { nullptr,    DTVModulation::kModulationQAMAuto },
};
const DTVParamHelperStruct kModulationVDR[] =
{
    { "2",     DTVModulation::kModulationQPSK },
    { "16",    DTVModulation::kModulationQAM16 },
    { "32",    DTVModulation::kModulationQAM32 },
    { "64",    DTVModulation::kModulationQAM64 },
    { "128",   DTVModulation::kModulationQAM128 },
    { "256",   DTVModulation::kModulationQAM256 },
    { "998",   DTVModulation::kModulationQAMAuto },
    { "10",    DTVModulation::kModulation8VSB },
    { "11",    DTVModulation::kModulation16VSB },
    { "5",     DTVModulation::kModulation8PSK },
    { "6",     DTVModulation::kModulation16APSK },
    { "7",     DTVModulation::kModulation32APSK },
    { nullptr, DTVModulation::kModulationQAMAuto },
};
const DTVParamHelperStruct kModulationParse[] =
{
    { "qpsk",     DTVModulation::kModulationQPSK },
    { "qam_16",   DTVModulation::kModulationQAM16 },
    { "qam-16",   DTVModulation::kModulationQAM16 },
    { "qam_32",   DTVModulation::kModulationQAM32 },
    { "qam-32",   DTVModulation::kModulationQAM32 },
    { "qam_64",   DTVModulation::kModulationQAM64 },
    { "qam-64",   DTVModulation::kModulationQAM64 },
    { "qam_128",  DTVModulation::kModulationQAM128 },
    { "qam-128",  DTVModulation::kModulationQAM128 },
    { "qam_256",  DTVModulation::kModulationQAM256 },
    { "qam-256",  DTVModulation::kModulationQAM256 },
    { "auto",     DTVModulation::kModulationQAMAuto },
    { "a",        DTVModulation::kModulationQAMAuto },
    { "qam_auto", DTVModulation::kModulationQAMAuto },
    { "8vsb",     DTVModulation::kModulation8VSB },
    { "8-vsb",    DTVModulation::kModulation8VSB },
    { "16vsb",    DTVModulation::kModulation16VSB },
    { "16-vsb",   DTVModulation::kModulation16VSB },
    { "8psk",     DTVModulation::kModulation8PSK },
    { "8-psk",    DTVModulation::kModulation8PSK },
    { "16apsk",   DTVModulation::kModulation16APSK },
    { "16-apsk",  DTVModulation::kModulation16APSK },
    { "32apsk",   DTVModulation::kModulation32APSK },
    { "32-apsk",  DTVModulation::kModulation32APSK },
    { "dqpsk",    DTVModulation::kModulationDQPSK },
    { "bpsk",     DTVModulation::kModulationInvalid },
    { "2vsb",     DTVModulation::kModulationInvalid },
    { "2-vsb",    DTVModulation::kModulationInvalid },
    { "4vsb",     DTVModulation::kModulationInvalid },
    { "4-vsb",    DTVModulation::kModulationInvalid },
    { "16psk",    DTVModulation::kModulationInvalid },
    { "16-psk",   DTVModulation::kModulationInvalid },
    { nullptr,    DTVModulation::kModulationQAMAuto },
};
const char *const kModulationDB[] =
{
    "qpsk", "qam_16", "qam_32", "qam_64", "qam_128", "qam_256", "auto",
    "8vsb", "16vsb", "8psk", "16apsk", "32apsk", "dqpsk",
};
} // namespace

const DTVParamTables DTVModulation::kTables =
{
    kModulationConf, kModulationVDR, kModulationParse, kModulationDB, 13,
};

QString DTVModulation::toString(int value)
{
    if (value == kModulationInvalid)
        return "invalid";
    if (value == kModulationAnalog)
        return "analog";
    return DTVParam::toString(value);
}

// ---------------------------------------------------------------------------
// Transmission mode

namespace
{
const DTVParamHelperStruct kTransmitModeConf[] =
{
    { "TRANSMISSION_MODE_2K",   DTVTransmitMode::kTransmissionMode2K },
    { "TRANSMISSION_MODE_8K",   DTVTransmitMode::kTransmissionMode8K },
    { "TRANSMISSION_MODE_AUTO", DTVTransmitMode::kTransmissionModeAuto },
    { nullptr,                  DTVTransmitMode::kTransmissionModeAuto },
};
const DTVParamHelperStruct kTransmitModeVDR[] =
{
    { "2",     DTVTransmitMode::kTransmissionMode2K },
    { "8",     DTVTransmitMode::kTransmissionMode8K },
    { "999",   DTVTransmitMode::kTransmissionModeAuto },
    { nullptr, DTVTransmitMode::kTransmissionModeAuto },
};
const DTVParamHelperStruct kTransmitModeParse[] =
{
    { "2",     DTVTransmitMode::kTransmissionMode2K },
    { "8",     DTVTransmitMode::kTransmissionMode8K },
    { "a",     DTVTransmitMode::kTransmissionModeAuto },
    { nullptr, DTVTransmitMode::kTransmissionModeAuto },
};
const char *const kTransmitModeDB[] = { "2", "8", "a" };
} // namespace

const DTVParamTables DTVTransmitMode::kTables =
{
    kTransmitModeConf, kTransmitModeVDR, kTransmitModeParse, kTransmitModeDB, 3,
};

// ---------------------------------------------------------------------------
// Guard interval

namespace
{
const DTVParamHelperStruct kGuardIntervalConf[] =
{
    { "GUARD_INTERVAL_1_32", DTVGuardInterval::kGuardInterval_1_32 },
    { "GUARD_INTERVAL_1_16", DTVGuardInterval::kGuardInterval_1_16 },
    { "GUARD_INTERVAL_1_8",  DTVGuardInterval::kGuardInterval_1_8 },
    { "GUARD_INTERVAL_1_4",  DTVGuardInterval::kGuardInterval_1_4 },
    { "GUARD_INTERVAL_AUTO", DTVGuardInterval::kGuardIntervalAuto },
    { nullptr,               DTVGuardInterval::kGuardIntervalAuto },
};
const DTVParamHelperStruct kGuardIntervalVDR[] =
{
    { "32",    DTVGuardInterval::kGuardInterval_1_32 },
    { "16",    DTVGuardInterval::kGuardInterval_1_16 },
    { "8",     DTVGuardInterval::kGuardInterval_1_8 },
    { "4",     DTVGuardInterval::kGuardInterval_1_4 },
    { "999",   DTVGuardInterval::kGuardIntervalAuto },
    { nullptr, DTVGuardInterval::kGuardIntervalAuto },
};
const DTVParamHelperStruct kGuardIntervalParse[] =
{
    { "1/32",  DTVGuardInterval::kGuardInterval_1_32 },
    { "1/16",  DTVGuardInterval::kGuardInterval_1_16 },
    { "1/8",   DTVGuardInterval::kGuardInterval_1_8 },
    { "1/4",   DTVGuardInterval::kGuardInterval_1_4 },
    { "auto",  DTVGuardInterval::kGuardIntervalAuto },
    { nullptr, DTVGuardInterval::kGuardIntervalAuto },
};
const char *const kGuardIntervalDB[] = { "1/32", "1/16", "1/8", "1/4", "auto" };
} // namespace

const DTVParamTables DTVGuardInterval::kTables =
{
    kGuardIntervalConf, kGuardIntervalVDR, kGuardIntervalParse, kGuardIntervalDB, 5,
};

// ---------------------------------------------------------------------------
// Hierarchy

namespace
{
const DTVParamHelperStruct kHierarchyConf[] =
{
    { "HIERARCHY_NONE", DTVHierarchy::kHierarchyNone },
    { "HIERARCHY_1",    DTVHierarchy::kHierarchy1 },
    { "HIERARCHY_2",    DTVHierarchy::kHierarchy2 },
    { "HIERARCHY_4",    DTVHierarchy::kHierarchy4 },
    { "HIERARCHY_AUTO", DTVHierarchy::kHierarchyAuto },
    { nullptr,          DTVHierarchy::kHierarchyAuto },
};
const DTVParamHelperStruct kHierarchyVDR[] =
{
    { "0",     DTVHierarchy::kHierarchyNone },
    { "1",     DTVHierarchy::kHierarchy1 },
    { "2",     DTVHierarchy::kHierarchy2 },
    { "4",     DTVHierarchy::kHierarchy4 },
    { "999",   DTVHierarchy::kHierarchyAuto },
    { nullptr, DTVHierarchy::kHierarchyAuto },
};
const DTVParamHelperStruct kHierarchyParse[] =
{
    { "n",     DTVHierarchy::kHierarchyNone },
    { "1",     DTVHierarchy::kHierarchy1 },
    { "2",     DTVHierarchy::kHierarchy2 },
    { "4",     DTVHierarchy::kHierarchy4 },
    { "a",     DTVHierarchy::kHierarchyAuto },
    { nullptr, DTVHierarchy::kHierarchyAuto },
};
const char *const kHierarchyDB[] = { "n", "1", "2", "4", "a" };
} // namespace

const DTVParamTables DTVHierarchy::kTables =
{
    kHierarchyConf, kHierarchyVDR, kHierarchyParse, kHierarchyDB, 5,
};

// ---------------------------------------------------------------------------
// Polarity: one table serves the conf, VDR and parse forms.

namespace
{
const DTVParamHelperStruct kPolarityParse[] =
{
    { "v",     DTVPolarity::kPolarityVertical },
    { "h",     DTVPolarity::kPolarityHorizontal },
    { "r",     DTVPolarity::kPolarityRight },
    { "l",     DTVPolarity::kPolarityLeft },
    { nullptr, DTVPolarity::kPolarityVertical },
};
const char *const kPolarityDB[] = { "v", "h", "r", "l" };
} // namespace

const DTVParamTables DTVPolarity::kTables =
{
    kPolarityParse, kPolarityParse, kPolarityParse, kPolarityDB, 4,
};

// ---------------------------------------------------------------------------
// Modulation system

namespace
{
const DTVParamHelperStruct kModSysConf[] =
{
    { "SYS_UNDEFINED",     DTVModulationSystem::kModulationSystem_UNDEFINED },
    { "SYS_DVBC_ANNEX_AC", DTVModulationSystem::kModulationSystem_DVBC_ANNEX_AC },
    { "SYS_DVBC_ANNEX_B",  DTVModulationSystem::kModulationSystem_DVBC_ANNEX_B },
    { "SYS_DVBT",          DTVModulationSystem::kModulationSystem_DVBT },
    { "SYS_DSS",           DTVModulationSystem::kModulationSystem_DSS },
    { "SYS_DVBS",          DTVModulationSystem::kModulationSystem_DVBS },
    { "SYS_DVBS2",         DTVModulationSystem::kModulationSystem_DVBS2 },
    { "SYS_DVBH",          DTVModulationSystem::kModulationSystem_DVBH },
    { "SYS_ISDBT",         DTVModulationSystem::kModulationSystem_ISDBT },
    { "SYS_ISDBS",         DTVModulationSystem::kModulationSystem_ISDBS },
    { "SYS_ISDBC",         DTVModulationSystem::kModulationSystem_ISDBC },
    { "SYS_ATSC",          DTVModulationSystem::kModulationSystem_ATSC },
    { "SYS_ATSCMH",        DTVModulationSystem::kModulationSystem_ATSCMH },
    { "SYS_DMBTH",         DTVModulationSystem::kModulationSystem_DMBTH },
    { "SYS_CMMB",          DTVModulationSystem::kModulationSystem_CMMB },
    { "SYS_DAB",           DTVModulationSystem::kModulationSystem_DAB },
    { nullptr,             DTVModulationSystem::kModulationSystem_UNDEFINED },
};
const DTVParamHelperStruct kModSysVDR[] =
{
    { "0",     DTVModulationSystem::kModulationSystem_DVBS },
    { "1",     DTVModulationSystem::kModulationSystem_DVBS2 },
    { nullptr, DTVModulationSystem::kModulationSystem_UNDEFINED },
};
const DTVParamHelperStruct kModSysParse[] =
{
    { "UNDEFINED", DTVModulationSystem::kModulationSystem_UNDEFINED },
    { "DVBC_AC",   DTVModulationSystem::kModulationSystem_DVBC_ANNEX_AC },
    { "DVBC_B",    DTVModulationSystem::kModulationSystem_DVBC_ANNEX_B },
    { "DVBT",      DTVModulationSystem::kModulationSystem_DVBT },
    { "DSS",       DTVModulationSystem::kModulationSystem_DSS },
    { "DVB-S",     DTVModulationSystem::kModulationSystem_DVBS },
    { "DVB-S2",    DTVModulationSystem::kModulationSystem_DVBS2 },
    { "DVBH",      DTVModulationSystem::kModulationSystem_DVBH },
    { "ISDBT",     DTVModulationSystem::kModulationSystem_ISDBT },
    { "ISDBS",     DTVModulationSystem::kModulationSystem_ISDBS },
    { "ISDBC",     DTVModulationSystem::kModulationSystem_ISDBC },
    { "ATSC",      DTVModulationSystem::kModulationSystem_ATSC },
    { "ATSCMH",    DTVModulationSystem::kModulationSystem_ATSCMH },
    { "DMBTH",     DTVModulationSystem::kModulationSystem_DMBTH },
    { "CMMB",      DTVModulationSystem::kModulationSystem_CMMB },
    { "DAB",       DTVModulationSystem::kModulationSystem_DAB },
    { nullptr,     DTVModulationSystem::kModulationSystem_UNDEFINED },
};
const char *const kModSysDB[] =
{
    "UNDEFINED", "DVBCAC", "DVBC_B", "DVBT", "DSS", "DVB-S", "DVB-S2", "DVBH",
    "ISDBT", "ISDBS", "ISDBC", "ATSC", "ATSCMH", "DMBTH", "CMMB", "DAB",
};
} // namespace

const DTVParamTables DTVModulationSystem::kTables =
{
    kModSysConf, kModSysVDR, kModSysParse, kModSysDB, 16,
};

// ---------------------------------------------------------------------------
// Roll-off

namespace
{
const DTVParamHelperStruct kRollOffConf[] =
{
    { "ROLLOFF_35",   DTVRollOff::kRollOff_35 },
    { "ROLLOFF_20",   DTVRollOff::kRollOff_20 },
    { "ROLLOFF_25",   DTVRollOff::kRollOff_25 },
    { "ROLLOFF_AUTO", DTVRollOff::kRollOff_Auto },
    { nullptr,        DTVRollOff::kRollOff_35 },
};
const DTVParamHelperStruct kRollOffVDR[] =
{
    { "35",    DTVRollOff::kRollOff_35 },
    { "20",    DTVRollOff::kRollOff_20 },
    { "25",    DTVRollOff::kRollOff_25 },
    { "0",     DTVRollOff::kRollOff_Auto },
    { nullptr, DTVRollOff::kRollOff_35 },
};
const DTVParamHelperStruct kRollOffParse[] =
{
    { "0.35",  DTVRollOff::kRollOff_35 },
    { "0.20",  DTVRollOff::kRollOff_20 },
    { "0.25",  DTVRollOff::kRollOff_25 },
    { "auto",  DTVRollOff::kRollOff_Auto },
    { nullptr, DTVRollOff::kRollOff_35 },
};
const char *const kRollOffDB[] = { "0.35", "0.20", "0.25", "auto" };
} // namespace

const DTVParamTables DTVRollOff::kTables =
{
    kRollOffConf, kRollOffVDR, kRollOffParse, kRollOffDB, 4,
};
