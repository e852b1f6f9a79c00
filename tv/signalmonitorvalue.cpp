#include "signalmonitorvalue.h"

#include <QCoreApplication>

#include <algorithm>
#include <mutex>

#include "deepcopy_p.h"
#include "logging/zorvlogging.h"

QStringList SignalMonitorValue::NoTunerErrorList;
QStringList SignalMonitorValue::BackendLinkErrorList;
QStringList SignalMonitorValue::SignalLockList;

void SignalMonitorValue::InitCommonValues(void)
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        NoTunerErrorList << "error"
                         << QCoreApplication::translate(
                                "SignalMonitorValue",
                                "Could not open tuner device");
        BackendLinkErrorList << "error"
                             << QCoreApplication::translate(
                                    "SignalMonitorValue",
                                    "Bad connection to backend");

        // Made field by field: the constructors that take arguments would
        // come back here.
        SignalMonitorValue slock;
        slock.m_name = QCoreApplication::translate("(Common)", "Signal Lock");
        slock.m_noSpaceName = "slock";
        slock.SetThreshold(0, true);
        slock.SetRange(0, 1);
        slock.SetTimeout(0);
        slock.SetValue(1);
        SignalLockList << slock.GetLabel() << slock.GetStatusText();
    });
}

SignalMonitorValue::SignalMonitorValue(const QString &_name,
                                       const QString &_noSpaceName,
                                       int _threshold, bool _high_threshold,
                                       int _min, int _max, int _timeout)
    : m_name(_name), m_noSpaceName(_noSpaceName), m_value(0),
      m_threshold(_threshold), m_minVal(_min), m_maxVal(_max),
      m_timeout(_timeout), m_highThreshold(_high_threshold)
{
    InitCommonValues();
}

SignalMonitorValue::SignalMonitorValue(const QString &_name,
                                       const QString &_noSpaceName,
                                       int _value, int _threshold,
                                       bool _high_threshold, int _min,
                                       int _max, int _timeout, bool _set)
    : m_name(_name), m_noSpaceName(_noSpaceName), m_value(_value),
      m_threshold(_threshold), m_minVal(_min), m_maxVal(_max),
      m_timeout(_timeout), m_highThreshold(_high_threshold), m_set(_set)
{
    InitCommonValues();
}

QString SignalMonitorValue::GetLabel(void) const
{
    return DeepCopy(m_name);
}

QString SignalMonitorValue::GetKey(void) const
{
    return DeepCopy(m_noSpaceName);
}

QString SignalMonitorValue::GetStatusText(void) const
{
    // Joined rather than filled in, so that a key read from a peer cannot
    // take the place of the numbers.
    QStringList fields;
    fields << (m_noSpaceName.isNull() ? QString("(null)") : m_noSpaceName)
           << QString::number(m_value) << QString::number(m_threshold)
           << QString::number(m_minVal) << QString::number(m_maxVal)
           << QString::number(m_timeout) << QString::number(int(m_highThreshold))
           << QString::number(int(m_set));
    return fields.join(' ');
}

int SignalMonitorValue::GetScaledValue(int newmin, int newmax) const
{
    if (m_maxVal == m_minVal)
        return newmin;
    float rangeconv = float(newmax - newmin) / float(m_maxVal - m_minVal);
    int newval = int(float(m_value - m_minVal) * rangeconv + float(newmin));
    return std::max(std::min(newval, newmax), newmin);
}

void SignalMonitorValue::SetValue(int _value)
{
    m_set = true;
    m_value = std::min(std::max(_value, m_minVal), m_maxVal);
}

bool SignalMonitorValue::ParsePair(const QString &label, const QString &text)
{
    m_name = label;
    if (label.isNull() || text.isNull())
        return false;

    if (label == "message" || label == "error")
    {
        bool isError = (label == "error");
        SetRange(0, 1);
        SetValue(0);
        SetThreshold(isError ? 1 : 0, true);
        SetTimeout(isError ? -1 : 0);
        m_noSpaceName = label;
        m_name = text;
        return true;
    }

    QStringList vals = text.split(' ', Qt::SkipEmptyParts);
    if (vals.size() != 8 || vals[0] == "(null)")
        return false;

    m_noSpaceName = vals[0];
    SetRange(vals[3].toInt(), vals[4].toInt());
    SetValue(vals[1].toInt());
    SetThreshold(vals[2].toInt(), vals[6].toInt() != 0);
    SetTimeout(vals[5].toInt());
    m_set = vals[7].toInt() != 0;
    return true;
}

SignalMonitorValue *SignalMonitorValue::CreateFromPair(const QString &label,
                                                       const QString &text)
{
    auto *smv = new SignalMonitorValue();
    if (!smv->ParsePair(label, text))
    {
        delete smv;
        return nullptr;
    }
    return smv;
}

SignalValueList SignalMonitorValue::Parse(const QStringList &list)
{
    SignalMonitorValue smv;
    SignalValueList result;
    for (int i = 0; i + 1 < list.size(); i += 2)
    {
        if (smv.ParsePair(list[i], list[i + 1]))
        {
            result.push_back(smv);
        }
        else
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("SignalMonitorValue::Parse(): Error, "
                        "unable to parse (%1, (%2))")
                    .arg(list[i], list[i + 1]));
        }
    }
    return result;
}

bool SignalMonitorValue::AreAllGood(const SignalValueList &list)
{
    bool good = true;
    for (const SignalMonitorValue &value : list)
        good &= value.IsGood();
    return good;
}

int SignalMonitorValue::LongestTimeout(const SignalValueList &list)
{
    int longest = 0;
    int shortest = 0;
    for (const SignalMonitorValue &value : list)
    {
        longest = std::max(longest, value.GetTimeout());
        shortest = std::min(shortest, value.GetTimeout());
    }
    return shortest < 0 ? -1 : longest;
}
