#ifndef PREMIERETABLES_H
#define PREMIERETABLES_H

// The content information table of the Premiere pay-TV platform (table id
// 0xA0): one section per programme with its duration and descriptors; the
// content transmission descriptors in its loop list every start time of the
// programme per service.

#include <cstdint>

#include "mpeg/mpegtables.h"
#include "zorvtvexp.h"

class ZTV_PUBLIC PremiereContentInformationTable : public PSIPTable
{
  public:
    explicit PremiereContentInformationTable(const PSIPTable &table)
        : PSIPTable(table)
    {
        if (pesdata())
            PSIP_REQUIRE(IsEIT(TableID()));
    }
    PremiereContentInformationTable(const PremiereContentInformationTable &table)
        : PSIPTable(table)
    {
        if (pesdata())
            PSIP_REQUIRE(IsEIT(TableID()));
    }
    ~PremiereContentInformationTable() override = default;

    static constexpr uint32_t kTableID = 0xa0;
    static bool IsEIT(uint32_t tableID) { return tableID == kTableID; }

    uint32_t ContentID(void) const { return SectionReader().U32(8); }
    // hh * 3600 + mm * 60 + ss of the BCD duration.
    uint32_t DurationInSeconds(void) const;
    // The loop length, clamped to the section body before the CRC.
    uint32_t DescriptorsLength(void) const;
    const unsigned char *Descriptors(void) const;
};

#endif // PREMIERETABLES_H
