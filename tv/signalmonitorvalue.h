#ifndef SIGNALMONITORVALUE_H
#define SIGNALMONITORVALUE_H

// One named status value of a signal monitor: a bounded integer with a
// threshold that says whether it is good, a time-out and an eight-field
// text form. Values carry no lock; monitors hand out copies.

#include <QString>
#include <QStringList>

#include <vector>

#include "zorvtvexp.h"

class SignalMonitorValue;
using SignalValueList = std::vector<SignalMonitorValue>;

class ZTV_PUBLIC SignalMonitorValue
{
  public:
    SignalMonitorValue(void) = default;
    SignalMonitorValue(const QString &_name, const QString &_noSpaceName,
                       int _threshold, bool _high_threshold,
                       int _min, int _max, int _timeout);
    SignalMonitorValue(const QString &_name, const QString &_noSpaceName,
                       int _value, int _threshold, bool _high_threshold,
                       int _min, int _max, int _timeout, bool _set);
    SignalMonitorValue(const SignalMonitorValue &other) = default;
    SignalMonitorValue &operator=(const SignalMonitorValue &other) = default;
    virtual ~SignalMonitorValue() = default;

    // Independent copies, safe to hand to another thread; null stays null.
    QString GetLabel(void) const;
    QString GetKey(void) const;
    // "key value threshold min max timeout high set"
    QString GetStatusText(void) const;

    int  GetValue(void) const { return m_value; }
    int  GetMin(void) const { return m_minVal; }
    int  GetMax(void) const { return m_maxVal; }
    int  GetTimeout(void) const { return m_timeout; }
    bool IsGood(void) const
    {
        return m_highThreshold ? m_value >= m_threshold
                               : m_value <= m_threshold;
    }
    int GetScaledValue(int newmin, int newmax) const;

    void SetValue(int _value);
    void SetRange(int _min, int _max)
    {
        m_minVal = _min;
        m_maxVal = _max;
    }
    void SetThreshold(int _threshold, bool _high_threshold)
    {
        m_threshold = _threshold;
        m_highThreshold = _high_threshold;
    }
    void SetTimeout(int _timeout) { m_timeout = _timeout; }

    // Reads one label and text pair of the string-list form; "message" and
    // "error" pairs carry a free text instead of the eight fields.
    bool ParsePair(const QString &label, const QString &text);

    static SignalMonitorValue *CreateFromPair(const QString &label,
                                              const QString &text);
    static SignalValueList Parse(const QStringList &list);
    static bool AreAllGood(const SignalValueList &list);
    static int LongestTimeout(const SignalValueList &list);

    // Builds the lists below once per process, whichever thread is first.
    static void InitCommonValues(void);

    static QStringList NoTunerErrorList;
    static QStringList BackendLinkErrorList;
    static QStringList SignalLockList;

  private:
    QString m_name;
    QString m_noSpaceName;
    int     m_value         {-1};
    int     m_threshold     {-1};
    int     m_minVal        {-1};
    int     m_maxVal        {-1};
    int     m_timeout       {-1};
    bool    m_highThreshold {true};
    bool    m_set           {false};
};

#endif // SIGNALMONITORVALUE_H
