// Input records as backend replies carry them: items split at the protocol
// separator, read as tuned-input records from a position, written back and
// read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>
#include <QStringList>

#include "fuzzcommon.h"
#include "inputinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(data),
                                     int(size));
    QStringList items = text.split("[]:[]");

    QStringList::const_iterator it = items.cbegin();
    while (it != items.cend())
    {
        TunedInputInfo record;
        if (!record.FromStringList(it, items.cend()))
            break;
        QStringList out;
        record.ToStringList(out);
        TunedInputInfo again;
        auto back = out.cbegin();
        if (!again.FromStringList(back, out.cend()) || back != out.cend())
            abort();
        QStringList twice;
        again.ToStringList(twice);
        if (twice != out)
            abort();
    }
    return 0;
}
