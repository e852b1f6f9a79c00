#include "mpeg/sctetables.h"

#include <QTime>

#include "system/zorvmiscutil.h"

namespace {

const uint32_t kCommandStart = 14;
const uint32_t kUnspecifiedCommandLength = 0xfff;
const int64_t kPTSWrap = int64_t(1) << 33;

// A 90 kHz difference as a clock time: a negative one is taken as one PTS
// wrap, and the text wraps after a day.
QString ptsDiffTime(int64_t diff, bool unwrap = true)
{
    const int64_t kDayMs = 24 * 60 * 60 * 1000;
    if (unwrap && diff < 0)
        diff += kPTSWrap;
    int64_t ms = (diff / 90) % kDayMs;
    if (ms < 0)
        ms += kDayMs;
    return QTime(0, 0, 0, 0).addMSecs(int(ms)).toString("hh:mm:ss.zzz");
}

const char *yesNo(bool flag) { return flag ? "yes" : "no"; }
const char *trueFalse(bool flag) { return flag ? "true" : "false"; }

} // namespace

// ---------------------------------------------------------------------------
// SpliceTimeView

QString SpliceTimeView::toString(int64_t first, int64_t last) const
{
    if (!IsTimeSpecified())
        return "splice_time(N/A)";

    const int64_t pts = int64_t(PTSTime());
    if (first <= 0 || last <= 0)
        return QString("splice_time(pts: %1)").arg(pts);

    return QString("splice_time(pts: %1 abs: %2, rel: +%3)")
        .arg(pts).arg(ptsDiffTime(pts - first)).arg(ptsDiffTime(pts - last));
}

QString SpliceTimeView::toStringXML(uint32_t indent_level, int64_t first,
                                    int64_t last) const
{
    const QString indent = xml_indent(indent_level);
    if (!IsTimeSpecified())
        return indent + "<SpliceTime />";

    const int64_t pts = int64_t(PTSTime());
    QString abs;
    if (first > 0)
        abs = QString("absolute=\"%1\" ").arg(ptsDiffTime(pts - first));
    QString rel;
    if (last > 0)
        rel = QString("relative=\"+%1\" ").arg(ptsDiffTime(pts - last));
    return QString("%1<SpliceTime pts=\"%2\" %3%4/>")
        .arg(indent).arg(pts).arg(abs, rel);
}

// ---------------------------------------------------------------------------
// SpliceInsertView

SpliceTimeView SpliceInsertView::SpliceTime(void) const
{
    const uint32_t offset = Start() + 6;
    if (IsSpliceEventCancel() || !m_command.Contains(offset, 1))
        return SpliceTimeView(nullptr, 0);
    return SpliceTimeView(m_command.data() + offset,
                          uint32_t(m_command.size() - offset));
}

QString SpliceInsertView::toString(int64_t first, int64_t last) const
{
    QString str =
        QString("eventid(0x%1) cancel(%2) out_of_network(%3) "
                "program_splice(%4) duration(%5) immediate(%6)\n  ")
        .arg(SpliceEventID(), 0, 16)
        .arg(yesNo(IsSpliceEventCancel()))
        .arg(yesNo(IsOutOfNetwork()))
        .arg(yesNo(IsProgramSplice()))
        .arg(yesNo(IsDuration()))
        .arg(yesNo(IsSpliceImmediate()));

    if (IsProgramSplice() && !IsSpliceImmediate())
        str += SpliceTime().toString(first, last);

    // A cancelled insert carries no program fields.
    if (HasProgramFields())
    {
        str += QString(" unique_program_id(%1)").arg(UniqueProgramID());
        str += QString(" avail(%1/%2)").arg(AvailNum()).arg(AvailsExpected());
    }
    return str;
}

QString SpliceInsertView::toStringXML(uint32_t indent_level, int64_t first,
                                      int64_t last) const
{
    const QString indent0 = xml_indent(indent_level);
    const QString indent1 = xml_indent(indent_level + 1);

    QString str = QString("%1<SpliceInsert eventid=\"0x%2\" cancel=\"%3\"\n")
        .arg(indent0).arg(SpliceEventID(), 0, 16)
        .arg(trueFalse(IsSpliceEventCancel()));
    str += QString("%1out_of_network=\"%2\" program_splice=\"%3\" "
                   "duration=\"%4\"\n")
        .arg(indent1, trueFalse(IsOutOfNetwork()),
             trueFalse(IsProgramSplice()), trueFalse(IsDuration()));
    str += QString("%1immediate=\"%2\"")
        .arg(indent1, trueFalse(IsSpliceImmediate()));
    if (HasProgramFields())
    {
        str += QString(" unique_program_id=\"%1\"\n"
                       "%2avail_num=\"%3\" avails_expected=\"%4\"")
            .arg(UniqueProgramID()).arg(indent1)
            .arg(AvailNum()).arg(AvailsExpected());
    }
    str += ">\n";

    if (IsProgramSplice() && !IsSpliceImmediate())
        str += SpliceTime().toStringXML(indent_level + 1, first, last) + "\n";

    return str + indent0 + "</SpliceInsert>";
}

// ---------------------------------------------------------------------------
// SpliceInformationTable

SpliceInformationTable::SpliceInformationTable(const PSIPTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::SITscte == TableID());
    Parse();
}

SpliceInformationTable::SpliceInformationTable(
    const SpliceInformationTable &table)
    : PSIPTable(table)
{
    if (pesdata())
        PSIP_REQUIRE(TableID::SITscte == TableID());
    Parse();
}

ByteReader SpliceInformationTable::CommandReader(void) const
{
    uint32_t limit = BodyEnd();
    const uint32_t length = SpliceCommandLength();
    if (length != kUnspecifiedCommandLength)
        limit = std::min(limit, kCommandStart + length);
    return ByteReader(pesdata(), limit);
}

bool SpliceInformationTable::Parse(void)
{
    m_epilog = nullptr;
    m_ptrs0.clear();
    m_ptrs1.clear();

    if (TableID::SITscte != TableID() || SpliceProtocolVersion() != 0)
        return false;
    if (IsEncryptedPacket())
        return true;

    // Every position is checked against the command's bytes before it is
    // used; a command that does not fit stops the parse with no epilog.
    const ByteReader cmd = CommandReader();
    const unsigned char *base = cmd.data();
    auto timeSize = [&cmd](uint32_t pos) -> uint32_t
    {
        return (cmd.U8(pos) & 0x80) ? 5 : 1;
    };

    uint32_t epilog = 0;
    switch (SpliceCommandType())
    {
        case kSCTNull:
        case kSCTBandwidthReservation:
            if (!cmd.Contains(0, kCommandStart))
                return false;
            epilog = kCommandStart;
            break;

        case kSCTTimeSignal:
        {
            if (!cmd.Contains(kCommandStart, 1))
                return false;
            const uint32_t size = timeSize(kCommandStart);
            if (!cmd.Contains(kCommandStart, size))
                return false;
            epilog = kCommandStart + size;
            break;
        }

        case kSCTSpliceSchedule:
        {
            if (!cmd.Contains(kCommandStart, 1))
                return false;
            const uint32_t count = cmd.U8(kCommandStart);
            uint32_t pos = kCommandStart + 1;
            for (uint32_t i = 0; i < count; ++i)
            {
                if (!cmd.Contains(pos, 5))
                    return false;
                m_ptrs0.push_back(base + pos);
                if (cmd.Bits(pos + 4, 7, 1))
                {
                    m_ptrs1.push_back(nullptr);
                    pos += 5;
                    continue;
                }
                if (!cmd.Contains(pos + 5, 2))
                    return false;
                const uint8_t flags = cmd.U8(pos + 5);
                uint32_t timingEnd = pos + 10;
                if (!(flags & 0x40))
                    timingEnd = pos + 7 + 5 * cmd.U8(pos + 6);
                uint32_t end = timingEnd + 4 + ((flags & 0x20) ? 5 : 0);
                if (!cmd.Contains(pos, end - pos))
                    return false;
                m_ptrs1.push_back(base + timingEnd);
                pos = end;
            }
            epilog = pos;
            break;
        }

        case kSCTSpliceInsert:
        {
            if (!cmd.Contains(kCommandStart, 5))
                return false;
            m_ptrs1.push_back(base + kCommandStart);
            if (cmd.Bits(kCommandStart + 4, 7, 1))
            {
                epilog = kCommandStart + 5;
                break;
            }
            if (!cmd.Contains(kCommandStart + 5, 1))
                return false;
            const uint8_t flags = cmd.U8(kCommandStart + 5);
            const bool programSplice = (flags & 0x40) != 0;
            const bool duration = (flags & 0x20) != 0;
            const bool immediate = (flags & 0x10) != 0;
            uint32_t pos = kCommandStart + 6;
            if (programSplice && !immediate)
            {
                if (!cmd.Contains(pos, 1) || !cmd.Contains(pos, timeSize(pos)))
                    return false;
                pos += timeSize(pos);
            }
            if (!programSplice)
            {
                if (!cmd.Contains(pos, 1))
                    return false;
                const uint32_t count = cmd.U8(pos);
                ++pos;
                for (uint32_t i = 0; i < count; ++i)
                {
                    if (!cmd.Contains(pos, 1))
                        return false;
                    m_ptrs0.push_back(base + pos);
                    ++pos;
                    if (!immediate)
                    {
                        if (!cmd.Contains(pos, 1) ||
                            !cmd.Contains(pos, timeSize(pos)))
                        {
                            return false;
                        }
                        pos += timeSize(pos);
                    }
                }
            }
            m_ptrs1.push_back(base + pos);
            if (duration)
                pos += 5;
            if (!cmd.Contains(pos, 4))
                return false;
            m_ptrs1.push_back(base + pos);
            epilog = pos + 4;
            break;
        }

        default:
            return false;
    }

    m_epilog = base + epilog;
    return true;
}

QString SpliceInformationTable::EncryptionAlgorithmString(void) const
{
    const uint32_t alg = EncryptionAlgorithm();
    switch (alg)
    {
        case 0: return "None";
        case 1: return "DES-ECB";
        case 2: return "DES-CBC";
        case 3: return "3DES";
        default: break;
    }
    if (alg < 32)
        return QString("Reserved(%1)").arg(alg);
    return QString("Private(%1)").arg(alg);
}

QString SpliceInformationTable::SpliceCommandTypeString(void) const
{
    const uint32_t type = SpliceCommandType();
    switch (type)
    {
        case kSCTNull:                 return "Null";
        case kSCTSpliceSchedule:       return "SpliceSchedule";
        case kSCTSpliceInsert:         return "SpliceInsert";
        case kSCTTimeSignal:           return "TimeSignal";
        case kSCTBandwidthReservation: return "BandwidthReservation";
        case kSCTPrivateCommand:       return "Private";
        default: break;
    }
    return QString("Reserved(%1)").arg(type);
}

void SpliceInformationTable::SetByte(uint32_t offset, uint8_t value,
                                     uint8_t mask)
{
    if (unsigned char *p = WritePtr(offset, 1))
        *p = (*p & ~mask) | (value & mask);
}

void SpliceInformationTable::SetSpliceProtocolVersion(uint32_t ver)
{
    SetByte(3, uint8_t(ver), 0xff);
}

void SpliceInformationTable::SetEncryptedPacket(bool encrypted)
{
    SetByte(4, encrypted ? 0x80 : 0x00, 0x80);
}

void SpliceInformationTable::SetEncryptionAlgorithm(uint32_t alg)
{
    SetByte(4, uint8_t((alg & 0x3f) << 1), 0x7e);
}

void SpliceInformationTable::SetPTSAdjustment(uint64_t val)
{
    SetByte(4, uint8_t((val >> 32) & 0x1), 0x01);
    for (uint32_t i = 0; i < 4; ++i)
        SetByte(5 + i, uint8_t(val >> (24 - 8 * i)), 0xff);
}

void SpliceInformationTable::SetCodeWordIndex(uint32_t index)
{
    SetByte(9, uint8_t(index), 0xff);
}

void SpliceInformationTable::SetSpliceCommandLength(uint32_t len)
{
    SetByte(11, uint8_t((len >> 8) & 0x0f), 0x0f);
    SetByte(12, uint8_t(len), 0xff);
}

void SpliceInformationTable::SetSpliceCommandType(uint32_t type)
{
    SetByte(13, uint8_t(type), 0xff);
}

SpliceTimeView SpliceInformationTable::TimeSignal(void) const
{
    const ByteReader cmd = CommandReader();
    if (!cmd.Contains(kCommandStart, 1))
        return SpliceTimeView(nullptr, 0);
    return SpliceTimeView(cmd.data() + kCommandStart,
                          uint32_t(cmd.size() - kCommandStart));
}

SpliceInsertView SpliceInformationTable::SpliceInsert(void) const
{
    return SpliceInsertView(m_ptrs0, m_ptrs1, CommandReader());
}

SpliceScheduleView SpliceInformationTable::SpliceSchedule(void) const
{
    return SpliceScheduleView(m_ptrs0, m_ptrs1, CommandReader());
}

uint32_t SpliceInformationTable::SpliceDescriptorsLength(uint32_t) const
{
    if (!m_epilog)
        return 0;
    // The loop length must lie in the section body, before the CRC.
    const ByteReader body(pesdata(), BodyEnd());
    return body.U16(uint32_t(m_epilog - pesdata()));
}

SpliceInformationTable *SpliceInformationTable::GetDecrypted(
    const QString & /*codeWord*/) const
{
    return nullptr;
}

QString SpliceInformationTable::toString(int64_t first, int64_t last) const
{
    const bool encrypted = IsEncryptedPacket();
    QString str = QString("SpliceInformationSection enc_alg(%1) pts_adj(%2)")
        .arg(encrypted ? EncryptionAlgorithmString() : QString("None"))
        .arg(PTSAdjustment());
    if (encrypted)
        str += QString(" cw_index(%1)").arg(CodeWordIndex());
    str += QString(" command_len(%1) command_type(%2)")
        .arg(SpliceCommandLength()).arg(SpliceCommandTypeString());

    if (!encrypted && SpliceCommandType() == kSCTSpliceInsert)
        str += "\n  " + SpliceInsert().toString(first, last);
    return str;
}

QString SpliceInformationTable::toStringXML(uint32_t indent_level,
                                            int64_t first, int64_t last) const
{
    const QString indent0 = xml_indent(indent_level);

    QString capture;
    if (first >= 0)
    {
        capture = QString("pts=\"%1\" ").arg(first);
        if (last >= 0)
        {
            capture += QString("capture_time=\"%1\" ")
                .arg(ptsDiffTime(last - first, false));
        }
    }

    QString str =
        QString("%1<SpliceInformationSection %2 encryption_algorithm=\"%3\" "
                "pts_adjustment=\"%4\" code_word_index=\"%5\" "
                "command_type=\"%6\">\n")
        .arg(indent0, capture, EncryptionAlgorithmString())
        .arg(PTSAdjustment()).arg(CodeWordIndex())
        .arg(SpliceCommandTypeString());

    if (!IsEncryptedPacket() && SpliceCommandType() == kSCTSpliceInsert)
        str += SpliceInsert().toStringXML(indent_level + 1, first, last) + "\n";

    return str + indent0 + "</SpliceInformationSection>";
}
