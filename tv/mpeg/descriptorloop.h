#ifndef DESCRIPTORLOOP_H
#define DESCRIPTORLOOP_H

#include <cstdint>

#include "mpeg/mpegdescriptors.h"

// One pass over a descriptor loop read through the view class Descriptor;
// a descriptor that does not fit ends the loop and the ones before it are
// kept. keep(tag) chooses which descriptors go into the list.
template <typename Descriptor, typename Filter>
DescriptorList ParseDescriptorLoop(const unsigned char *data, uint32_t len,
                                   Filter keep)
{
    DescriptorList list;
    if (!data)
        return list;
    uint32_t off = 0;
    while (off < len)
    {
        Descriptor desc(data + off, int(len - off));
        if (!desc.IsValid())
            break;
        if (keep(data[off]))
            list.push_back(data + off);
        off += desc.size();
    }
    return list;
}

#endif // DESCRIPTORLOOP_H
