#ifndef SCTETABLES_H
#define SCTETABLES_H

// SCTE 35 splice information sections: where the network lets a local
// operator insert its own advertisements. The table locates the pieces of
// the splice command once; the small views read them. Parsing never goes
// past the command length the section gives, nor past the section body.

#include <algorithm>
#include <cstdint>

#include <QString>

#include "mpeg/bytereader.h"
#include "mpeg/mpegtables.h"
#include "zorvtvexp.h"

// The splice_time structure: a flag and, when set, a 33-bit PTS.
class ZTV_PUBLIC SpliceTimeView
{
  public:
    // avail is the number of bytes that may be read from data.
    SpliceTimeView(const unsigned char *data, uint32_t avail)
        : m_bytes(data, avail) {}
    virtual ~SpliceTimeView() = default;

    bool IsTimeSpecified(void) const { return m_bytes.Bits(0, 7, 1) != 0; }
    uint64_t PTSTime(void) const
    {
        return (uint64_t(m_bytes.U8(0) & 0x1) << 32) | m_bytes.U32(1);
    }
    uint32_t size(void) const { return IsTimeSpecified() ? 5 : 1; }

    // first: PTS at which the capture began; last: latest PTS seen; -1
    // (or any value the dumps cannot use) leaves the dependent times out.
    virtual QString toString(int64_t first, int64_t last) const;
    virtual QString toStringXML(uint32_t indent_level, int64_t first,
                                int64_t last) const;

  private:
    ByteReader m_bytes;
};

// A splice_insert command. Fields a cancelled insert does not carry read
// as 0.
class ZTV_PUBLIC SpliceInsertView
{
  public:
    SpliceInsertView(const DescriptorList &items,
                     const DescriptorList &commands,
                     const ByteReader &command)
        : m_items(items), m_commands(commands), m_command(command) {}
    virtual ~SpliceInsertView() = default;

    uint32_t SpliceEventID(void) const { return m_command.U32(Start()); }
    bool IsSpliceEventCancel(void) const
    {
        return HasStart() && m_command.Bits(Start() + 4, 7, 1) != 0;
    }
    bool IsOutOfNetwork(void) const { return Flag(7); }
    bool IsProgramSplice(void) const { return Flag(6); }
    bool IsDuration(void) const { return Flag(5); }
    bool IsSpliceImmediate(void) const { return Flag(4); }
    SpliceTimeView SpliceTime(void) const;
    uint32_t UniqueProgramID(void) const
    {
        return HasProgramFields() ? m_command.U16(Offset(m_commands[2])) : 0;
    }
    uint32_t AvailNum(void) const
    {
        return HasProgramFields() ? m_command.U8(Offset(m_commands[2]) + 2) : 0;
    }
    uint32_t AvailsExpected(void) const
    {
        return HasProgramFields() ? m_command.U8(Offset(m_commands[2]) + 3) : 0;
    }

    // Positions the parse recorded: component tags, and the command start,
    // the end of the timing fields and the unique program id.
    const DescriptorList &ItemPointers(void) const { return m_items; }
    const DescriptorList &CommandPointers(void) const { return m_commands; }

    virtual QString toString(int64_t first, int64_t last) const;
    virtual QString toStringXML(uint32_t indent_level, int64_t first,
                                int64_t last) const;

  private:
    bool HasStart(void) const { return !m_commands.empty() && m_commands[0]; }
    uint32_t Start(void) const
    {
        return HasStart() ? Offset(m_commands[0]) : uint32_t(m_command.size());
    }
    uint32_t Offset(const unsigned char *ptr) const
    {
        return uint32_t(ptr - m_command.data());
    }
    bool Flag(unsigned bit) const
    {
        return !IsSpliceEventCancel() && m_command.Bits(Start() + 5, bit, 1) != 0;
    }
    // The unique program id and avails exist only in a parsed, not
    // cancelled insert.
    bool HasProgramFields(void) const
    {
        return m_commands.size() >= 3 && m_commands[2];
    }

    DescriptorList m_items;
    DescriptorList m_commands;
    ByteReader     m_command;   // the command bytes, from the section start
};

// A splice_schedule command.
class ZTV_PUBLIC SpliceScheduleView
{
  public:
    SpliceScheduleView(const DescriptorList &items,
                       const DescriptorList &commands,
                       const ByteReader &command)
        : m_items(items), m_commands(commands), m_command(command) {}

    uint32_t SpliceCount(void) const
    {
        return uint32_t(std::min(m_items.size(), m_commands.size()));
    }
    uint32_t SpliceEventID(uint32_t i) const
    {
        if (i >= m_items.size())
            return 0;
        return m_command.U32(uint32_t(m_items[i] - m_command.data()));
    }

    const DescriptorList &ItemPointers(void) const { return m_items; }
    const DescriptorList &CommandPointers(void) const { return m_commands; }

  private:
    DescriptorList m_items;
    DescriptorList m_commands;
    ByteReader     m_command;
};

class ZTV_PUBLIC SpliceInformationTable : public PSIPTable
{
  public:
    enum : uint32_t
    {
        kSCTNull                  = 0x00,
        kSCTReserved0             = 0x01,
        kSCTReserved1             = 0x02,
        kSCTReserved2             = 0x03,
        kSCTSpliceSchedule        = 0x04,
        kSCTSpliceInsert          = 0x05,
        kSCTTimeSignal            = 0x06,
        kSCTBandwidthReservation  = 0x07,
        kSCTPrivateCommand        = 0xff,
    };

    explicit SpliceInformationTable(const PSIPTable &table);
    SpliceInformationTable(const SpliceInformationTable &table);
    ~SpliceInformationTable() override = default;

    // True when the command was located, or when the section is enciphered
    // (and so left unparsed).
    bool Parse(void);

    uint32_t SpliceProtocolVersion(void) const { return SectionReader().U8(3); }
    bool IsEncryptedPacket(void) const { return SectionReader().Bits(4, 7, 1) != 0; }
    uint32_t EncryptionAlgorithm(void) const { return SectionReader().Bits(4, 1, 0x3f); }
    QString EncryptionAlgorithmString(void) const;
    uint64_t PTSAdjustment(void) const
    {
        return (uint64_t(SectionReader().U8(4) & 0x1) << 32) |
               SectionReader().U32(5);
    }
    uint32_t CodeWordIndex(void) const { return SectionReader().U8(9); }
    uint32_t SpliceCommandLength(void) const
    {
        return SectionReader().U16(11) & 0xfff;
    }
    uint32_t SpliceCommandType(void) const { return SectionReader().U8(13); }
    QString SpliceCommandTypeString(void) const;

    void SetSpliceProtocolVersion(uint32_t ver);
    void SetEncryptedPacket(bool encrypted);
    void SetEncryptionAlgorithm(uint32_t alg);
    void SetPTSAdjustment(uint64_t val);
    void SetCodeWordIndex(uint32_t index);
    void SetSpliceCommandLength(uint32_t len);
    void SetSpliceCommandType(uint32_t type);

    SpliceTimeView TimeSignal(void) const;
    SpliceInsertView SpliceInsert(void) const;
    SpliceScheduleView SpliceSchedule(void) const;

    // Defined only when SpliceDescriptors() is not null.
    uint32_t SpliceDescriptorsLength(uint32_t /*unused*/ = 0) const;
    const unsigned char *SpliceDescriptors(void) const
    {
        return m_epilog ? m_epilog + 2 : nullptr;
    }

    // Deciphering is not provided: always null.
    SpliceInformationTable *GetDecrypted(const QString &codeWord) const;

    QString toString(void) const override { return toString(-1, -1); }
    QString toStringXML(uint32_t indent_level) const override
    {
        return toStringXML(indent_level, -1, -1);
    }
    QString toString(int64_t first, int64_t last) const;
    QString toStringXML(uint32_t indent_level, int64_t first,
                        int64_t last) const;

  private:
    void SetByte(uint32_t offset, uint8_t value, uint8_t mask);
    // The splice command: from the section start to the end of the command
    // or of the section body, whichever comes first.
    ByteReader CommandReader(void) const;

    DescriptorList       m_ptrs0;            // schedule events, component tags
    DescriptorList       m_ptrs1;            // command positions
    const unsigned char *m_epilog {nullptr}; // descriptor loop length
};

#endif // SCTETABLES_H
