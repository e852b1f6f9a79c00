// The program record's wire form: items split at the protocol separator,
// read as one or more records from a position, and written back.
#include <cstddef>
#include <cstdint>

#include <QString>
#include <QStringList>

#include "fuzzcommon.h"
#include "programinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(data),
                                     int(size));
    QStringList items = text.split("[]:[]");

    QStringList::const_iterator it = items.cbegin();
    ProgramInfo record;
    while (it != items.cend())
    {
        if (!record.FromStringList(it, items.cend()))
            break;
        QStringList out;
        record.ToStringList(out);
        ProgramInfo again(out);
        (void)again.GetStars(10);
        (void)again.GetYearOfInitialRelease();
        (void)record.toString(ProgramInfo::kVerbosityFull);
    }
    return 0;
}
