#ifndef DESCRIPTORLOOP_H
#define DESCRIPTORLOOP_H

#include <cstdint>
#include <vector>

// The tag pointers of one descriptor loop; it owns nothing and lives no
// longer than the section buffer.
using DescriptorList = std::vector<const unsigned char *>;
using desc_list_t = DescriptorList;

// The loop calls of a descriptor family, read through the family's root view
// class Descriptor (which derives from this). Each parse is one pass; a
// descriptor that does not fit ends the loop and the ones before it are
// kept. Every family keeps its tag in the first byte, so look-ups compare it.
template <typename Descriptor>
class DescriptorLoop
{
  public:
    static DescriptorList Parse(const unsigned char *data, uint32_t len)
    {
        return Walk(data, len, [](int) { return true; });
    }
    static DescriptorList ParseAndExclude(const unsigned char *data,
                                          uint32_t len, int excludedTag)
    {
        return Walk(data, len, [excludedTag](int tag) { return tag != excludedTag; });
    }
    static DescriptorList ParseOnlyInclude(const unsigned char *data,
                                           uint32_t len, int includedTag)
    {
        return Walk(data, len, [includedTag](int tag) { return tag == includedTag; });
    }

    static const unsigned char *Find(const DescriptorList &parsed, uint32_t tag)
    {
        for (const unsigned char *desc : parsed)
        {
            if (desc && desc[0] == tag)
                return desc;
        }
        return nullptr;
    }
    static DescriptorList FindAll(const DescriptorList &parsed, uint32_t tag)
    {
        DescriptorList found;
        for (const unsigned char *desc : parsed)
        {
            if (desc && desc[0] == tag)
                found.push_back(desc);
        }
        return found;
    }

  private:
    template <typename Filter>
    static DescriptorList Walk(const unsigned char *data, uint32_t len, Filter keep)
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
};

#endif // DESCRIPTORLOOP_H
