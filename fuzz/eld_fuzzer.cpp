// ELD blocks as a display reports them to its sound device: parsed, every
// description built, and the channel limits applied to capabilities.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QByteArray>

#include "audio/audiooutputsettings.h"
#include "audio/eldutils.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so a read past the block is caught.
    std::vector<char> block(data, data + size);
    ELD eld(block.data(), static_cast<int>(size));
    if (eld.isValid())
    {
        (void)eld.product_name();
        (void)eld.connection_name();
        (void)eld.codecs_desc();
        (void)eld.eld_version_name();
        (void)eld.edid_version_name();
        (void)eld.info_desc();
        (void)eld.channel_allocation_desc();
        for (int i = 0; i < ELD::kMaxSADs; ++i)
            (void)eld.sad_desc(i);
        if (eld.maxChannels() < 2 || eld.maxChannels() > 8 ||
            eld.maxLPCMChannels() > eld.maxChannels())
            abort();
    }
    eld.show();

    AudioOutputSettings caps;
    caps.AddSupportedChannels(2);
    caps.AddSupportedChannels(8);
    caps.setPassthrough(0);
    caps.setELD(QByteArray(reinterpret_cast<const char *>(data),
                           static_cast<int>(size)));
    if (caps.BestSupportedPCMChannelsELD() > 8)
        abort();
    delete caps.GetCleaned(true);
    return 0;
}
