#ifndef DTVCONFPARSERHELPERS_H
#define DTVCONFPARSERHELPERS_H

// The tuning-parameter vocabulary of digital multiplexes. Each parameter is
// one integer (the values of the Linux DVB frontend interface, so they reach
// a tuner unchanged) with four text forms: the channel-list names of the DVB
// tuning utilities (conf), the numbers of VDR channel lists, the texts the
// database and scans hand us (parse), and the one text we write back
// (toString).

#include <cstdint>

#include <QString>

#include "zorvtvexp.h"

struct DTVParamHelperStruct
{
    const char *symbol;
    int         value;
};

class ZTV_PUBLIC DTVParamHelper
{
  public:
    explicit DTVParamHelper(int value) : m_value(value) {}
    DTVParamHelper &operator=(int value) { m_value = value; return *this; }

    operator int() const { return m_value; }
    bool operator==(const int &v) const { return m_value == v; }
    bool operator!=(const int &v) const { return m_value != v; }

  protected:
    // Tables end with an entry whose text is empty; the first exact match
    // wins, so several texts may carry one value.
    static bool ParseParam(const QString &symbol, int &value,
                           const DTVParamHelperStruct *table);
    static QString toString(const char *const strings[], int index,
                            uint strings_size);

    int m_value;
};

class ZTV_PUBLIC DTVTunerType : public DTVParamHelper
{
  public:
    static const int kTunerTypeDVBS1;
    static const int kTunerTypeDVBC;
    static const int kTunerTypeDVBT;
    static const int kTunerTypeATSC;
    static const int kTunerTypeDVBS2;
    static const int kTunerTypeASI;
    static const int kTunerTypeOCUR;
    static const int kTunerTypeUnknown;

    explicit DTVTunerType(int value = kTunerTypeUnknown);
    DTVTunerType &operator=(int value) { m_value = value; return *this; }

    bool Parse(const QString &type);

    QString toString(void) const { return toString(m_value); }
    static QString toString(int type);

  private:
    static void initStr(void);
};

class ZTV_PUBLIC DTVInversion : public DTVParamHelper
{
  public:
    enum
    {
        kInversionOff,
        kInversionOn,
        kInversionAuto,
    };

    explicit DTVInversion(int value = kInversionAuto) : DTVParamHelper(value) {}
    DTVInversion &operator=(int value) { m_value = value; return *this; }

    bool IsCompatible(const DTVInversion &other) const
    {
        return m_value == other.m_value || m_value == kInversionAuto ||
               other.m_value == kInversionAuto;
    }

    bool ParseConf(const QString &symbol);
    bool ParseVDR(const QString &symbol);
    bool Parse(const QString &symbol);

    QString toString(void) const { return toString(m_value); }
    QChar toChar(void) const;
    static QString toString(int value);
};

class ZTV_PUBLIC DTVBandwidth : public DTVParamHelper
{
  public:
    enum
    {
        kBandwidth8MHz,
        kBandwidth7MHz,
        kBandwidth6MHz,
        kBandwidthAuto,
    };

    explicit DTVBandwidth(int value = kBandwidthAuto) : DTVParamHelper(value) {}
    DTVBandwidth &operator=(int value) { m_value = value; return *this; }

    bool IsCompatible(const DTVBandwidth &other) const
    {
        return m_value == other.m_value || m_value == kBandwidthAuto ||
               other.m_value == kBandwidthAuto;
    }

    bool ParseConf(const QString &symbol);
    bool ParseVDR(const QString &symbol);
    bool Parse(const QString &symbol);

    QString toString(void) const { return toString(m_value); }
    QChar toChar(void) const;
    static QString toString(int value);
};

class ZTV_PUBLIC DTVCodeRate : public DTVParamHelper
{
  public:
    enum
    {
        kFECNone,
        kFEC_1_2,
        kFEC_2_3,
        kFEC_3_4,
        kFEC_4_5,
        kFEC_5_6,
        kFEC_6_7,
        kFEC_7_8,
        kFEC_8_9,
        kFECAuto,
        kFEC_3_5,
        kFEC_9_10,
    };

    explicit DTVCodeRate(int value = kFECAuto) : DTVParamHelper(value) {}
    DTVCodeRate &operator=(int value) { m_value = value; return *this; }

    bool IsCompatible(const DTVCodeRate &other) const
    {
        return m_value == other.m_value || m_value == kFECAuto ||
               other.m_value == kFECAuto;
    }

    bool ParseConf(const QString &symbol);
    bool ParseVDR(const QString &symbol);
    bool Parse(const QString &symbol);

    QString toString(void) const { return toString(m_value); }
    static QString toString(int value);
};

class ZTV_PUBLIC DTVModulation : public DTVParamHelper
{
  public:
    enum
    {
        kModulationQPSK,
        kModulationQAM16,
        kModulationQAM32,
        kModulationQAM64,
        kModulationQAM128,
        kModulationQAM256,
        kModulationQAMAuto,
        kModulation8VSB,
        kModulation16VSB,
        kModulation8PSK,
        kModulation16APSK,
        kModulation32APSK,
        kModulationDQPSK,
        kModulationInvalid = 0x100,
        kModulationAnalog = 0x200,
    };

    explicit DTVModulation(int value = kModulationQAMAuto)
        : DTVParamHelper(value) {}
    DTVModulation &operator=(int value) { m_value = value; return *this; }

    bool IsCompatible(const DTVModulation &other) const
    {
        return m_value == other.m_value || m_value == kModulationQAMAuto ||
               other.m_value == kModulationQAMAuto;
    }

    bool ParseConf(const QString &symbol);
    bool ParseVDR(const QString &symbol);
    bool Parse(const QString &symbol);

    QString toString(void) const { return toString(m_value); }
    static QString toString(int value);
};

class ZTV_PUBLIC DTVTransmitMode : public DTVParamHelper
{
  public:
    enum
    {
        kTransmissionMode2K,
        kTransmissionMode8K,
        kTransmissionModeAuto,
    };

    explicit DTVTransmitMode(int value = kTransmissionModeAuto)
        : DTVParamHelper(value) {}
    DTVTransmitMode &operator=(int value) { m_value = value; return *this; }

    bool IsCompatible(const DTVTransmitMode &other) const
    {
        return m_value == other.m_value || m_value == kTransmissionModeAuto ||
               other.m_value == kTransmissionModeAuto;
    }

    bool ParseConf(const QString &symbol);
    bool ParseVDR(const QString &symbol);
    bool Parse(const QString &symbol);

    QString toString(void) const { return toString(m_value); }
    static QString toString(int value);
};

class ZTV_PUBLIC DTVGuardInterval : public DTVParamHelper
{
  public:
    enum
    {
        kGuardInterval_1_32,
        kGuardInterval_1_16,
        kGuardInterval_1_8,
        kGuardInterval_1_4,
        kGuardIntervalAuto,
    };

    explicit DTVGuardInterval(int value = kGuardIntervalAuto)
        : DTVParamHelper(value) {}
    DTVGuardInterval &operator=(int value) { m_value = value; return *this; }

    bool IsCompatible(const DTVGuardInterval &other) const
    {
        return m_value == other.m_value || m_value == kGuardIntervalAuto ||
               other.m_value == kGuardIntervalAuto;
    }

    bool ParseConf(const QString &symbol);
    bool ParseVDR(const QString &symbol);
    bool Parse(const QString &symbol);

    QString toString(void) const { return toString(m_value); }
    static QString toString(int value);
};

class ZTV_PUBLIC DTVHierarchy : public DTVParamHelper
{
  public:
    enum
    {
        kHierarchyNone,
        kHierarchy1,
        kHierarchy2,
        kHierarchy4,
        kHierarchyAuto,
    };

    explicit DTVHierarchy(int value = kHierarchyAuto) : DTVParamHelper(value) {}
    DTVHierarchy &operator=(int value) { m_value = value; return *this; }

    bool IsCompatible(const DTVHierarchy &other) const
    {
        return m_value == other.m_value || m_value == kHierarchyAuto ||
               other.m_value == kHierarchyAuto;
    }

    bool ParseConf(const QString &symbol);
    bool ParseVDR(const QString &symbol);
    bool Parse(const QString &symbol);

    QString toString(void) const { return toString(m_value); }
    QChar toChar(void) const;
    static QString toString(int value);
};

class ZTV_PUBLIC DTVPolarity : public DTVParamHelper
{
  public:
    enum PolarityValues
    {
        kPolarityVertical,
        kPolarityHorizontal,
        kPolarityRight,
        kPolarityLeft,
    };

    explicit DTVPolarity(int value = kPolarityVertical) : DTVParamHelper(value) {}
    DTVPolarity &operator=(int value) { m_value = value; return *this; }

    bool ParseConf(const QString &symbol);
    bool ParseVDR(const QString &symbol);
    bool Parse(const QString &symbol);

    QString toString(void) const { return toString(m_value); }
    QChar toChar(void) const;
    static QString toString(int value);
};

class ZTV_PUBLIC DTVModulationSystem : public DTVParamHelper
{
  public:
    enum
    {
        kModulationSystem_UNDEFINED,
        kModulationSystem_DVBC_ANNEX_AC,
        kModulationSystem_DVBC_ANNEX_B,
        kModulationSystem_DVBT,
        kModulationSystem_DSS,
        kModulationSystem_DVBS,
        kModulationSystem_DVBS2,
        kModulationSystem_DVBH,
        kModulationSystem_ISDBT,
        kModulationSystem_ISDBS,
        kModulationSystem_ISDBC,
        kModulationSystem_ATSC,
        kModulationSystem_ATSCMH,
        kModulationSystem_DMBTH,
        kModulationSystem_CMMB,
        kModulationSystem_DAB,
    };

    explicit DTVModulationSystem(int value = kModulationSystem_UNDEFINED)
        : DTVParamHelper(value) {}
    DTVModulationSystem &operator=(int value) { m_value = value; return *this; }

    bool ParseConf(const QString &symbol);
    bool ParseVDR(const QString &symbol);
    bool Parse(const QString &symbol);

    QString toString(void) const { return toString(m_value); }
    static QString toString(int value);
};

class ZTV_PUBLIC DTVRollOff : public DTVParamHelper
{
  public:
    enum
    {
        kRollOff_35,
        kRollOff_20,
        kRollOff_25,
        kRollOff_Auto,
    };

    explicit DTVRollOff(int value = kRollOff_35) : DTVParamHelper(value) {}
    DTVRollOff &operator=(int value) { m_value = value; return *this; }

    bool IsCompatible(const DTVRollOff &other) const
    {
        return m_value == other.m_value || m_value == kRollOff_Auto ||
               other.m_value == kRollOff_Auto;
    }

    bool ParseConf(const QString &symbol);
    bool ParseVDR(const QString &symbol);
    bool Parse(const QString &symbol);

    QString toString(void) const { return toString(m_value); }
    static QString toString(int value);
};

#endif // DTVCONFPARSERHELPERS_H
