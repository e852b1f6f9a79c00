// Backend replies as the recorder queries and the recorder client read
// them, and the live-TV chain as other programs broadcast it: items split
// at the protocol separator and fed to every reader.
#include <cstddef>
#include <cstdint>

#include <QString>
#include <QStringList>

#include "fuzzcommon.h"
#include "livetvchain.h"
#include "programinfo.h"
#include "remoteencoder_p.h"
#include "tvremoteutil_p.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(data),
                                     int(size));
    QStringList items = text.split("[]:[]");

    int number = 0;
    QString host;
    short port = 0;
    ReadRecorderReply(items, true, number, host, port);
    ReadRecorderReply(items, false, number, host, port);
    (void)ReadFreeInputsReply(items);
    (void)ReadBusyInputReply(items);
    TunedInputInfo busy;
    (void)ReadIsBusyReply(items, busy);

    frm_offset_map_t map;
    ReadPositionPairs(items, map);

    LiveTVChain chain;
    if (chain.entriesFromStringList(items))
    {
        QStringList again = chain.entriesToStringList();
        LiveTVChain copy;
        (void)copy.entriesFromStringList(again);
        (void)chain.toString();
        LiveTVChainEntry entry;
        chain.GetEntryAt(-1, entry);
        chain.SetProgram(ProgramInfo());
        (void)chain.GetLengthAtCurPos();
    }
    return 0;
}
