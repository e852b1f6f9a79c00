// Backend replies as the general library reads them: the recording list
// and the preview image, plus recording keys and file names, which also
// arrive from other programs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "fuzzcommon.h"
#include "programinfo.h"
#include "remoteutil_p.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(data),
                                     int(size));
    QStringList items = text.split("[]:[]");

    std::vector<ProgramInfo *> list;
    ReadRecordingListReply(items, list);
    for (ProgramInfo *p : list)
    {
        (void)p->MakeUniqueKey();
        delete p;
    }

    QByteArray image;
    DecodePreviewImage(items, image);

    uint chanid = 0;
    QDateTime start;
    ProgramInfo::ExtractKey(text, chanid, start);
    ProgramInfo::ExtractKeyFromPathname(text, chanid, start);
    return 0;
}
