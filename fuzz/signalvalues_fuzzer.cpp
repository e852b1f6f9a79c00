// Status lists of "SIGNAL" events as a receiver reads them: pairs of label
// and text split at the protocol separator, parsed, judged and written
// back; a value that parses once parses again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>
#include <QStringList>

#include "fuzzcommon.h"
#include "signalmonitorvalue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(data),
                                     int(size));
    SignalValueList values = SignalMonitorValue::Parse(text.split("[]:[]"));
    (void)SignalMonitorValue::AreAllGood(values);
    (void)SignalMonitorValue::LongestTimeout(values);

    for (const SignalMonitorValue &value : values)
    {
        (void)value.GetScaledValue(0, 65535);
        (void)value.GetScaledValue(-100, 100);
        if (value.GetKey() == "message" || value.GetKey() == "error")
            continue;
        SignalMonitorValue again;
        if (!again.ParsePair(value.GetLabel(), value.GetStatusText()) ||
            again.GetStatusText() != value.GetStatusText())
            abort();
    }
    return 0;
}
