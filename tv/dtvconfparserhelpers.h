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
    // wins, so several texts may carry one value. A null table matches
    // nothing.
    static bool ParseParam(const QString &symbol, int &value,
                           const DTVParamHelperStruct *table);
    static QString toString(const char *const strings[], int index,
                            uint strings_size);

    int m_value;
};

// The text forms of one parameter; a form the parameter lacks is null.
struct DTVParamTables
{
    const DTVParamHelperStruct *conf;
    const DTVParamHelperStruct *vdr;
    const DTVParamHelperStruct *parse;
    const char *const          *db;
    uint                        dbSize;
};

// What the parameter classes share, read from each class's T::kTables.
// Members of a class template are built only where they are used, so
// IsCompatible (which needs T::kAutoValue) and toChar exist only for the
// parameters that call for them.
template <class T>
class DTVParam : public DTVParamHelper
{
  public:
    T &operator=(int value)
    {
        m_value = value;
        return static_cast<T &>(*this);
    }

    // The automatic value matches anything.
    bool IsCompatible(const T &other) const
    {
        return m_value == other.m_value || m_value == T::kAutoValue ||
               other.m_value == T::kAutoValue;
    }

    bool ParseConf(const QString &symbol) { return ParseParam(symbol, m_value, T::kTables.conf); }
    bool ParseVDR(const QString &symbol) { return ParseParam(symbol, m_value, T::kTables.vdr); }
    bool Parse(const QString &symbol) { return ParseParam(symbol, m_value, T::kTables.parse); }

    QString toString(void) const { return T::toString(m_value); }
    static QString toString(int value)
    {
        return DTVParamHelper::toString(T::kTables.db, value, T::kTables.dbSize);
    }
    QChar toChar(void) const
    {
        const QString text = toString();
        return text.isEmpty() ? QChar(0) : text.at(0);
    }

  protected:
    explicit DTVParam(int value) : DTVParamHelper(value) {}
};

class ZTV_PUBLIC DTVTunerType : public DTVParam<DTVTunerType>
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
    using DTVParam::operator=;

    using DTVParam::toString;
    static QString toString(int type);

  private:
    friend class DTVParam<DTVTunerType>;
    static const DTVParamTables kTables;
    static void initStr(void);
};

class ZTV_PUBLIC DTVInversion : public DTVParam<DTVInversion>
{
  public:
    enum
    {
        kInversionOff,
        kInversionOn,
        kInversionAuto,
    };

    explicit DTVInversion(int value = kInversionAuto) : DTVParam(value) {}
    using DTVParam::operator=;

  private:
    friend class DTVParam<DTVInversion>;
    static constexpr int kAutoValue = kInversionAuto;
    static const DTVParamTables kTables;
};

class ZTV_PUBLIC DTVBandwidth : public DTVParam<DTVBandwidth>
{
  public:
    enum
    {
        kBandwidth8MHz,
        kBandwidth7MHz,
        kBandwidth6MHz,
        kBandwidthAuto,
    };

    explicit DTVBandwidth(int value = kBandwidthAuto) : DTVParam(value) {}
    using DTVParam::operator=;

  private:
    friend class DTVParam<DTVBandwidth>;
    static constexpr int kAutoValue = kBandwidthAuto;
    static const DTVParamTables kTables;
};

class ZTV_PUBLIC DTVCodeRate : public DTVParam<DTVCodeRate>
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

    explicit DTVCodeRate(int value = kFECAuto) : DTVParam(value) {}
    using DTVParam::operator=;

  private:
    friend class DTVParam<DTVCodeRate>;
    static constexpr int kAutoValue = kFECAuto;
    static const DTVParamTables kTables;
};

class ZTV_PUBLIC DTVModulation : public DTVParam<DTVModulation>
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

    explicit DTVModulation(int value = kModulationQAMAuto) : DTVParam(value) {}
    using DTVParam::operator=;

    using DTVParam::toString;
    // The invalid and analogue markers lie outside the table.
    static QString toString(int value);

  private:
    friend class DTVParam<DTVModulation>;
    static constexpr int kAutoValue = kModulationQAMAuto;
    static const DTVParamTables kTables;
};

class ZTV_PUBLIC DTVTransmitMode : public DTVParam<DTVTransmitMode>
{
  public:
    enum
    {
        kTransmissionMode2K,
        kTransmissionMode8K,
        kTransmissionModeAuto,
    };

    explicit DTVTransmitMode(int value = kTransmissionModeAuto)
        : DTVParam(value) {}
    using DTVParam::operator=;

  private:
    friend class DTVParam<DTVTransmitMode>;
    static constexpr int kAutoValue = kTransmissionModeAuto;
    static const DTVParamTables kTables;
};

class ZTV_PUBLIC DTVGuardInterval : public DTVParam<DTVGuardInterval>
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
        : DTVParam(value) {}
    using DTVParam::operator=;

  private:
    friend class DTVParam<DTVGuardInterval>;
    static constexpr int kAutoValue = kGuardIntervalAuto;
    static const DTVParamTables kTables;
};

class ZTV_PUBLIC DTVHierarchy : public DTVParam<DTVHierarchy>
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

    explicit DTVHierarchy(int value = kHierarchyAuto) : DTVParam(value) {}
    using DTVParam::operator=;

  private:
    friend class DTVParam<DTVHierarchy>;
    static constexpr int kAutoValue = kHierarchyAuto;
    static const DTVParamTables kTables;
};

class ZTV_PUBLIC DTVPolarity : public DTVParam<DTVPolarity>
{
  public:
    enum PolarityValues
    {
        kPolarityVertical,
        kPolarityHorizontal,
        kPolarityRight,
        kPolarityLeft,
    };

    explicit DTVPolarity(int value = kPolarityVertical) : DTVParam(value) {}
    using DTVParam::operator=;

  private:
    friend class DTVParam<DTVPolarity>;
    static const DTVParamTables kTables;
};

class ZTV_PUBLIC DTVModulationSystem : public DTVParam<DTVModulationSystem>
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
        : DTVParam(value) {}
    using DTVParam::operator=;

  private:
    friend class DTVParam<DTVModulationSystem>;
    static const DTVParamTables kTables;
};

class ZTV_PUBLIC DTVRollOff : public DTVParam<DTVRollOff>
{
  public:
    enum
    {
        kRollOff_35,
        kRollOff_20,
        kRollOff_25,
        kRollOff_Auto,
    };

    explicit DTVRollOff(int value = kRollOff_35) : DTVParam(value) {}
    using DTVParam::operator=;

  private:
    friend class DTVParam<DTVRollOff>;
    static constexpr int kAutoValue = kRollOff_Auto;
    static const DTVParamTables kTables;
};

#endif // DTVCONFPARSERHELPERS_H
