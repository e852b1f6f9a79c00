#include "mpeg/mpegtables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "locale/iso639.h"
#include "system/zorvmiscutil.h"
#include "logging/zorvlogging.h"

void psip_require_failed(const char *cond, const char *file, int line)
{
    fprintf(stderr, "ASSERT: \"%s\" in file %s, line %d\n", cond, file, line);
    fflush(stderr);
    abort();
}

// ---------------------------------------------------------------------------
// StreamID

namespace {

struct StreamTypeInfo
{
    uint32_t    type;
    const char *name;        // short name, null for "unknown"
    const char *description; // null for none
    bool        video;
    bool        audio;
};

const StreamTypeInfo kStreamTypes[] =
{
    { 0x01, "video-mpeg1",            "11172-2 MPEG-1 Video",            true,  false },
    { 0x02, "video-mpeg2",            "13818-2 MPEG-2 Video",            true,  false },
    { 0x03, "audio-mp1-layer[1,2,3]", "11172-2 MPEG-1 Audio",            false, true  },
    { 0x04, "audio-mp2-layer[1,2,3]", "13818-3 MPEG-2 Audio",            false, true  },
    { 0x05, "private-sec",            "13818-1 Private Sections",        false, false },
    { 0x06, "private-data",           "13818-3 Private Data",            false, false },
    { 0x07, nullptr,                  "13522 MHEG",                      false, false },
    { 0x08, nullptr,                  "13818-1 DSM-CC",                  false, false },
    { 0x09, nullptr,                  "ITU H.222.1",                     false, false },
    { 0x0A, "dsmcc-a encap",          "13818-6 DSM-CC Type A",           false, false },
    { 0x0B, "dsmcc-b std data",       "13818-6 DSM-CC Type B",           false, false },
    { 0x0C, "dsmcc-c NPD data",       "13818-6 DSM-CC Type C",           false, false },
    { 0x0D, "dsmcc-d data",           "13818-6 DSM-CC Type D",           false, false },
    { 0x0E, nullptr,                  "13818-1 Aux & ITU H.222.0",       false, false },
    { 0x0F, "audio-aac",              "13818-7 AAC MPEG-2 Audio",        false, true  },
    { 0x10, "video-mpeg4",            "14492-2 MPEG-4 Video",            true,  false },
    { 0x11, "audio-aac-latm",         "13818-3 AAC LATM MPEG-2 Audio",   false, true  },
    { 0x12, nullptr,                  "14496-1 SL/FlexMux in PES",       false, false },
    { 0x13, nullptr,                  "14496-1 SL/FlexMux in Sections",  false, false },
    { 0x14, nullptr,                  "13818-6 Download",                false, false },
    { 0x15, nullptr,                  "13818-6 Metadata in PES",         false, false },
    { 0x16, nullptr,                  "13818-6 Metadata in Sections",    false, false },
    { 0x17, nullptr,                  "13818-6 Metadata in Data Carousel", false, false },
    { 0x18, nullptr,                  "13818-6 Metadata in Obj Carousel", false, false },
    { 0x19, nullptr,                  "13818-6 Metadata in Download",    false, false },
    { 0x1A, nullptr,                  "13818-10 IPMP",                   false, false },
    { 0x1B, "video-h264",             "H.264 Video",                     true,  false },
    { 0x7F, nullptr,                  "13818-10 IPMP2",                  false, false },
    { 0x80, "video-opencable",        "OpenCable Video",                 true,  false },
    { 0x81, "audio-ac3",              "AC3 Audio",                       false, true  },
    { 0x86, "splice",                 nullptr,                           false, false },
    { 0x87, "audio-eac3",             "E-AC3 Audio",                     false, true  },
    { 0x8A, "audio-dts",              "DTS Audio",                       false, true  },
    { 0xA0, "extended channel name",  nullptr,                           false, false },
    { 0xA1, "service location",       nullptr,                           false, false },
    { 0xA2, "time-shifted service",   nullptr,                           false, false },
    { 0xA3, "component name",         nullptr,                           false, false },
    { 0xEA, nullptr,                  "VC-1 Video",                      true,  false },
    { 0xFFFF0001, nullptr,            "video",                           false, false },
    { 0xFFFF0002, nullptr,            "audio",                           false, false },
};

const StreamTypeInfo *streamTypeInfo(uint32_t type)
{
    for (const StreamTypeInfo &info : kStreamTypes)
    {
        if (info.type == type)
            return &info;
    }
    return nullptr;
}

} // namespace

bool StreamID::IsVideo(uint32_t type)
{
    const StreamTypeInfo *info = streamTypeInfo(type);
    return info && info->video;
}

bool StreamID::IsAudio(uint32_t type)
{
    const StreamTypeInfo *info = streamTypeInfo(type);
    return info && info->audio;
}

const char *StreamID::toString(uint32_t type)
{
    const StreamTypeInfo *info = streamTypeInfo(type);
    return (info && info->name) ? info->name : "unknown";
}

QString StreamID::GetDescription(uint32_t type)
{
    const StreamTypeInfo *info = streamTypeInfo(type);
    return (info && info->description) ? QString(info->description) : QString();
}

uint32_t StreamID::Normalize(uint32_t type, const DescriptorList &desc,
                             const QString &sistandard)
{
    if (sistandard != "dvb" && kVideoOpenCable == type)
        return kVideoMpeg2;
    if (MPEGDescriptor::Find(desc, DescriptorID::kAC3))
        return kAudioAc3;
    if (MPEGDescriptor::Find(desc, DescriptorID::kEAC3))
        return kAudioEac3;

    const unsigned char *d = MPEGDescriptor::Find(desc, DescriptorID::kRegistration);
    if (d)
    {
        RegistrationDescriptor reg(d);
        if (reg.IsValid())
        {
            QString fmt = reg.FormatIdentifierString();
            if (fmt == "DTS1" || fmt == "DTS2" || fmt == "DTS3")
                return kAudioDts;
            if (fmt == "AC-3")
                return kAudioAc3;
            if (fmt == "EAC3")
                return kAudioEac3;
        }
    }
    return type;
}

// ---------------------------------------------------------------------------
// PSIPTable

PSIPTable::PSIPTable(const unsigned char *pesdata)
    : PESPacket(pesdata)
{
    if (!pesdata)
        return;
    uint32_t len = ((pesdata[1] & 0x0f) << 8) | pesdata[2];
    m_psiSize = m_viewSize = len + 3;
}

PSIPTable::PSIPTable(const TSPacket &tspacket)
{
    m_ccLast = tspacket.ContinuityCounter();
    m_psiOffset = PointerOffset(tspacket);
    if (!Allocate(m_psiOffset + 3840))
        return;
    memcpy(_fullbuffer, tspacket.data(), TSPacket::kSize);
    m_psiSize = TSPacket::kSize;
    InitPESPacket(tspacket);
}

PSIPTable::PSIPTable(const TSPacket &tspacket, bool)
{
    _fullbuffer = const_cast<unsigned char *>(tspacket.data());
    m_viewSize = TSPacket::kSize;
    m_ccLast = tspacket.ContinuityCounter();
    m_psiOffset = PointerOffset(tspacket);
    InitPESPacket(tspacket);
    uint32_t pesOffset = _pesdata - _fullbuffer;
    m_psiSize = pesOffset < TSPacket::kSize ? TSPacket::kSize - pesOffset : 0;
}

PSIPTable::PSIPTable(const TSPacket &tspacket, const unsigned char *pesdata,
                     uint32_t size)
{
    m_ccLast = tspacket.ContinuityCounter();
    m_psiOffset = PointerOffset(tspacket);
    uint32_t capacity = ((size + m_psiOffset + 191) / 188) * 188;
    if (!Allocate(capacity))
        return;
    memcpy(_fullbuffer, tspacket.data(), TSPacket::kSize);
    if (pesdata && size > 1)
        memcpy(_fullbuffer + m_psiOffset + 1, pesdata, size - 1);
    m_psiSize = std::max(m_psiOffset + size, TSPacket::kSize);
    InitPESPacket(tspacket);
}

uint32_t PSIPTable::PointerOffset(const TSPacket &tspacket)
{
    if (tspacket.PayloadStart())
        return tspacket.AFCOffset() + tspacket.StartOfFieldPointer();
    LOG(VB_GENERAL, LOG_ERR, "Started PESPacket, but !payloadStart()");
    return tspacket.AFCOffset();
}

void PSIPTable::InitPESPacket(const TSPacket &/*tspacket*/)
{
    SetPSIOffset(m_psiOffset);
    m_badPacket = true;
    // A section that lies wholly inside its first packet is settled now.
    uint32_t pesOffset = m_psiOffset + 1;
    if (pesOffset <= 185 && pesOffset + Length() <= 185)
        m_badPacket = !VerifyCRC();
}

uint32_t PSIPTable::BodyEnd(void) const
{
    uint32_t held = SectionReader().size();
    uint32_t len = SectionLength();
    uint32_t end = HasCRC() ? (len > 4 ? len - 4 : 0) : len;
    return std::min(end, held);
}

void PSIPTable::SetU16(uint32_t offset, uint32_t value)
{
    unsigned char *p = WritePtr(offset, 2);
    if (!p)
        return;
    p[0] = (value >> 8) & 0xff;
    p[1] = value & 0xff;
}

void PSIPTable::FillBlankBuffer(void)
{
    if (!IsClone() || m_psiSize >= m_allocSize)
        return;
    memset(_fullbuffer + m_psiSize, 0xff, m_allocSize - m_psiSize);
    m_psiSize = m_allocSize;
}

void PSIPTable::SetTableIDExtension(uint32_t len)
{
    SetU16(3, len);
}

void PSIPTable::SetVersionNumber(uint32_t ver)
{
    if (unsigned char *p = WritePtr(5, 1))
        *p = (*p & 0xc1) | ((ver & 0x1f) << 1);
}

void PSIPTable::SetCurrent(bool cur)
{
    if (unsigned char *p = WritePtr(5, 1))
        *p = cur ? (*p | 0x1) : (*p & 0xfe);
}

void PSIPTable::SetSection(uint32_t num)
{
    if (unsigned char *p = WritePtr(6, 1))
        *p = num & 0xff;
}

void PSIPTable::SetLastSection(uint32_t num)
{
    if (unsigned char *p = WritePtr(7, 1))
        *p = num & 0xff;
}

void PSIPTable::SetATSCProtocolVersion(int ver)
{
    if (unsigned char *p = WritePtr(8, 1))
        *p = ver & 0xff;
}

bool PSIPTable::HasCRC(void) const
{
    const uint32_t id = TableID();
    if (id <= 0x02 || (id >= 0x40 && id <= 0x42) || id == 0x46 ||
        id == 0x4A || id == 0x4E || id == 0x4F || id == 0x73 || id == 0x7F ||
        (id >= 0xC2 && id <= 0xC5) || (id >= 0xC7 && id <= 0xCF) ||
        (id >= 0xD1 && id <= 0xD4) || id == 0xD6 || id == 0xD7 ||
        id == 0xDA || id == 0xFC)
    {
        return true;
    }
    if ((id >= 0x70 && id <= 0x72) || id == 0x7E || id == 0xD9)
        return false;
    return (id >= 0x50 && id <= 0x6F) || (id >= 0x90 && id <= 0xFE);
}

bool PSIPTable::HasSectionNumber(void) const
{
    const uint32_t id = TableID();
    return id <= 0x02 || (id >= 0xC7 && id <= 0xCF);
}

bool PSIPTable::VerifyPSIP(bool verifyCRC) const
{
    if (verifyCRC && (CalcCRC() != CRC()))
    {
        LOG(VB_SIPARSER, LOG_ERR,
            QString("PSIPTable: Failed CRC check 0x%1 != 0x%2 "
                    "for StreamID = 0x%3")
            .arg(CRC(), 0, 16).arg(CalcCRC(), 0, 16).arg(StreamID(), 0, 16));
        return false;
    }

    // Only gathered sections are checked, against the bytes gathered.
    if (!IsClone())
        return false;
    const int64_t end = BytesAvailable();
    const int64_t psip = 8;
    if (2 >= end || psip >= end)
        return false;

    ByteReader r = Reader();
    if (TableID::PAT == TableID())
    {
        int64_t slen = SectionLength();
        int64_t count = slen <= 10 ? 0 : (slen - 10) / 4;
        if (psip + (count * 4) + 3 < end)
        {
            if (Length() == 0xfff && TableIDExtension() == 0xffff &&
                Section() == 0xff && LastSection() == 0xff)
            {
                LOG(VB_SIPARSER, LOG_ERR,
                    "PSIPTable: PAT: All values at maximums");
                return false;
            }
            return true;
        }
        LOG(VB_SIPARSER, LOG_ERR,
            "PSIPTable: PAT: program list extends past end of buffer");
        return false;
    }

    if (TableID::PMT == TableID())
    {
        if (psip + 3 >= end)
        {
            LOG(VB_SIPARSER, LOG_ERR,
                "PSIPTable: PMT: can't query program info length");
            return false;
        }
        const int64_t crcPos = psip + int64_t(Length()) - 9;
        if (crcPos > end)
        {
            LOG(VB_SIPARSER, LOG_ERR,
                "PSIPTable: PMT: reported length too large");
            return false;
        }
        const int64_t infoLength = r.U16(psip + 2) & 0x0fff;
        if (psip + 4 + infoLength > end)
        {
            LOG(VB_SIPARSER, LOG_ERR,
                "PSIPTable: PMT: program info extends past end of buffer");
            return false;
        }
        int64_t pos = psip + 4 + infoLength;
        uint32_t count = 0;
        for (; pos < crcPos; ++count)
        {
            if (pos + 4 > end)
            {
                LOG(VB_SIPARSER, LOG_ERR,
                    QString("PSIPTable: PMT: stream info %1 extends past "
                            "end of buffer").arg(count));
                return false;
            }
            pos += 5 + (r.U16(pos + 3) & 0x0fff);
        }
        if (pos > end)
        {
            LOG(VB_SIPARSER, LOG_ERR,
                QString("PSIPTable: PMT: last stream info %1 extends past "
                        "end of buffer").arg(count));
            return false;
        }
    }
    return true;
}

QString PSIPTable::toString(void) const
{
    QString str;
    str.append(QString(" PSIP tableID(0x%1) length(%2) extension(0x%3)\n")
               .arg(TableID(), 0, 16).arg(Length())
               .arg(TableIDExtension(), 0, 16));
    str.append(QString("      version(%1) current(%2) "
                       "section(%3) last_section(%4)\n")
               .arg(Version()).arg(int(IsCurrent()))
               .arg(Section()).arg(LastSection()));
    if ((TableID() >= TableID::MGT) && (TableID() <= 0xE0))
    {
        str.append(QString("      atsc_protocol_version(%1)\n")
                   .arg(ATSCProtocolVersion()));
    }
    return str;
}

QString PSIPTable::XMLValues(uint32_t level) const
{
    QString str = QString("table_id=\"0x%1\" length=\"%2\"")
        .arg(TableID(), 2, 16, QChar('0')).arg(Length());

    if (HasSectionNumber())
    {
        str += QString(" section=\"%4\" last_section=\"%5\"")
            .arg(Section()).arg(LastSection());
    }

    if ((TableID() >= TableID::MGT) && (TableID() <= 0xE0))
    {
        str += QString("\n%1version=\"%2\" current=\"%3\" "
                       "protocol_version=\"%4\" extension=\"0x%5\"")
            .arg(xml_indent(level)).arg(Version())
            .arg(IsCurrent() ? "true" : "false")
            .arg(ATSCProtocolVersion())
            .arg(TableIDExtension(), 0, 16);
    }
    return str;
}

QString PSIPTable::toStringXML(uint32_t level) const
{
    return xml_indent(level) + "<PSIPSection " + XMLValues(level + 1) + " />";
}

// ---------------------------------------------------------------------------
// ProgramAssociationTable

uint32_t ProgramAssociationTable::ProgramCount(void) const
{
    uint32_t slen = SectionLength();
    if (slen <= 10)
        return 0;
    uint32_t count = (slen - 10) / 4;
    uint32_t held = SectionReader().size();
    uint32_t fit = held >= 8 ? (held - 8) / 4 : 0;
    if (count > fit)
    {
        m_malformed = true;
        count = fit;
    }
    return count;
}

uint32_t ProgramAssociationTable::FindPID(uint32_t progNum) const
{
    uint32_t count = ProgramCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (progNum == ProgramNumber(i))
            return ProgramPID(i);
    }
    return 0;
}

uint32_t ProgramAssociationTable::FindProgram(uint32_t pid) const
{
    uint32_t count = ProgramCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (pid == ProgramPID(i))
            return ProgramNumber(i);
    }
    return 0;
}

uint32_t ProgramAssociationTable::FindAnyPID(void) const
{
    uint32_t count = ProgramCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (0 != ProgramNumber(i))
            return ProgramPID(i);
    }
    return 0;
}

ProgramAssociationTable *ProgramAssociationTable::CreateBlank(bool /*smallPacket*/)
{
    static const unsigned char kBlankHeader[8] =
        { 0x00, 0xb0, 0x00, 0x00, 0x00, 0xc1, 0x00, 0x00 };

    TSPacket *tspacket = TSPacket::CreatePayloadOnlyPacket();
    memcpy(tspacket->data() + tspacket->AFCOffset() + 1, kBlankHeader,
           sizeof(kBlankHeader));
    PSIPTable psip = PSIPTable::View(*tspacket);
    psip.SetLength(TSPacket::kPayloadSize - 4);
    auto *pat = new ProgramAssociationTable(psip);
    delete tspacket;
    pat->FillBlankBuffer();
    pat->SetTotalLength(8);
    return pat;
}

ProgramAssociationTable *ProgramAssociationTable::Create(
    uint32_t tsid, uint32_t version,
    const std::vector<uint32_t> &pnum, const std::vector<uint32_t> &pid)
{
    const size_t count = std::min(pnum.size(), pid.size());
    // 4 bytes per program plus 12 of header and CRC must fit in the first
    // packet behind its pointer field.
    if (count > 42)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "PAT::Create: Error, old PAT size exceeds maximum PAT size.");
        return nullptr;
    }

    ProgramAssociationTable *pat = CreateBlank();
    if (!pat->IsClone())
    {
        delete pat;
        return nullptr;
    }
    pat->SetVersionNumber(version);
    pat->SetTranportStreamID(tsid);
    pat->SetTotalLength(uint32_t((count + 2) * 4));

    unsigned char *p = pat->psipdata();
    for (size_t i = 0; i < count; ++i)
    {
        p[i * 4 + 0] = (pnum[i] >> 8) & 0xff;
        p[i * 4 + 1] = pnum[i] & 0xff;
        p[i * 4 + 2] = ((pid[i] >> 8) & 0x1f) | 0xe0;
        p[i * 4 + 3] = pid[i] & 0xff;
    }
    pat->Finalize();
    return pat;
}

QString ProgramAssociationTable::toString(void) const
{
    QString str;
    str.append("Program Association Section\n");
    str.append(PSIPTable::toString());
    str.append(QString("      tsid(%1) ").arg(TransportStreamID()));
    str.append(QString("programCount(%1)\n").arg(ProgramCount()));

    uint32_t cnt0 = 0;
    uint32_t count = ProgramCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t pid = ProgramPID(i);
        if (0x1fff == pid || 0 == pid)
        {
            ++cnt0;
            continue;
        }
        str.append(QString("  program number %1 has PID 0x%2\n")
                   .arg(ProgramNumber(i), 5)
                   .arg(pid, 4, 16, QChar('0')));
    }
    if (cnt0)
        str.append(QString("  also contains %1 dummy programs\n").arg(cnt0));
    return str;
}

QString ProgramAssociationTable::toStringXML(uint32_t level) const
{
    QString indent0 = xml_indent(level);
    QString indent1 = xml_indent(level + 1);
    QString str = QString("%1<ProgramAssociationSection tsid=\"0x%2\" "
                          "program_count=\"%3\"\n%4%5>\n")
        .arg(indent0)
        .arg(TransportStreamID(), 4, 16, QChar('0'))
        .arg(ProgramCount())
        .arg(indent1, XMLValues(level + 1));

    uint32_t count = ProgramCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t pid = ProgramPID(i);
        bool dummy = (0x1fff == pid) || (0 == pid);
        str += QString("%1<Program number=\"%2\" pid=\"0x%3\" %4/>\n")
            .arg(indent1)
            .arg(ProgramNumber(i))
            .arg(pid, 4, 16, QChar('0'))
            .arg(dummy ? "comment=\"Dummy Program\" " : "");
    }
    str += indent0 + "</ProgramAssociationSection>";
    return str;
}

// ---------------------------------------------------------------------------
// ConditionalAccessTable

uint32_t ConditionalAccessTable::DescriptorsLength(void) const
{
    uint32_t slen = SectionLength();
    if (slen < 12)
        return 0;
    uint32_t len = slen - 12;
    uint32_t held = SectionReader().size();
    uint32_t fit = held > 8 ? held - 8 : 0;
    if (len > fit)
    {
        m_malformed = true;
        len = fit;
    }
    return len;
}

QString ConditionalAccessTable::toString(void) const
{
    QString str = QString("Condiditional Access Section %1")
        .arg(PSIPTable::toString());

    DescriptorList gdesc = MPEGDescriptor::Parse(Descriptors(),
                                                 DescriptorsLength());
    for (const unsigned char *desc : gdesc)
        str += QString("  ") + MPEGDescriptor(desc, 300).toString() + "\n";
    str += "\n";
    return str;
}

QString ConditionalAccessTable::toStringXML(uint32_t level) const
{
    QString indent0 = xml_indent(level);
    QString str = QString("%1<ConditionalAccessSection %3")
        .arg(indent0, XMLValues(level + 1));

    DescriptorList gdesc = MPEGDescriptor::Parse(Descriptors(),
                                                 DescriptorsLength());
    if (gdesc.empty())
        return str + " />\n";

    str += ">\n";
    for (const unsigned char *desc : gdesc)
        str += MPEGDescriptor(desc, 300).toStringXML(level + 1) + "\n";
    str += indent0 + "</ConditionalAccessSection>\n";
    return str;
}

// ---------------------------------------------------------------------------
// ProgramMapTable

uint32_t ProgramMapTable::RawProgramInfoLength(void) const
{
    return Reader().U16(10) & 0x0fff;
}

uint32_t ProgramMapTable::ProgramInfoLength(void) const
{
    uint32_t len = SectionReader().U16(10) & 0x0fff;
    uint32_t end = BodyEnd();
    if (12 + len > end)
    {
        m_malformed = true;
        len = end > 12 ? end - 12 : 0;
    }
    return len;
}

const unsigned char *ProgramMapTable::ProgramInfo(void) const
{
    return SectionReader().Ptr(12, ProgramInfoLength());
}

bool ProgramMapTable::ValidIndex(uint32_t i) const
{
    if (i < StreamCount())
        return true;
    m_malformed = true;
    return false;
}

uint32_t ProgramMapTable::StreamType(uint32_t i) const
{
    return ValidIndex(i) ? SectionReader().U8(m_ptrs[i]) : 0;
}

uint32_t ProgramMapTable::StreamPID(uint32_t i) const
{
    return ValidIndex(i) ? (SectionReader().U16(m_ptrs[i] + 1) & 0x1fff) : 0;
}

uint32_t ProgramMapTable::StreamInfoLength(uint32_t i) const
{
    return ValidIndex(i) ? (SectionReader().U16(m_ptrs[i] + 3) & 0x0fff) : 0;
}

const unsigned char *ProgramMapTable::StreamInfo(uint32_t i) const
{
    if (!ValidIndex(i))
        return nullptr;
    return SectionReader().Ptr(m_ptrs[i] + 5, StreamInfoLength(i));
}

void ProgramMapTable::Parse(void)
{
    m_ptrs.clear();
    ByteReader sec = SectionReader();
    const uint32_t end = BodyEnd();
    uint32_t pos = 12 + ProgramInfoLength();
    while (pos < end)
    {
        // An entry that does not fit before the CRC ends the loop.
        if (pos + 5 > end)
        {
            m_malformed = true;
            break;
        }
        uint32_t len = sec.U16(pos + 3) & 0x0fff;
        if (pos + 5 + len > end)
        {
            m_malformed = true;
            break;
        }
        m_ptrs.push_back(pos);
        pos += 5 + len;
    }
    m_ptrs.push_back(pos);
}

int ProgramMapTable::FindPID(uint32_t pid) const
{
    for (uint32_t i = 0; i < StreamCount(); ++i)
    {
        if (pid == StreamPID(i))
            return int(i);
    }
    return -1;
}

bool ProgramMapTable::IsVideo(uint32_t i, const QString &sistandard) const
{
    uint32_t type = StreamType(i);
    if (StreamID::IsVideo(type))
        return true;
    return StreamID::IsVideo(
        StreamID::Normalize(type, StreamDescriptors(i), sistandard));
}

bool ProgramMapTable::IsAudio(uint32_t i, const QString &sistandard) const
{
    uint32_t type = StreamType(i);
    if (StreamID::IsAudio(type))
        return true;
    return StreamID::IsAudio(
        StreamID::Normalize(type, StreamDescriptors(i), sistandard));
}

namespace {

bool anyConditionalAccess(const unsigned char *data, uint32_t len)
{
    DescriptorList descs = MPEGDescriptor::ParseOnlyInclude(
        data, len, DescriptorID::kConditionalAccess);
    for (const unsigned char *desc : descs)
    {
        ConditionalAccessDescriptor cad(desc);
        if (cad.IsValid() && cad.SystemID())
            return true;
    }
    return false;
}

} // namespace

bool ProgramMapTable::IsProgramEncrypted(void) const
{
    return anyConditionalAccess(ProgramInfo(), ProgramInfoLength());
}

bool ProgramMapTable::IsStreamEncrypted(uint32_t i) const
{
    return anyConditionalAccess(StreamInfo(i), StreamInfoLength(i));
}

bool ProgramMapTable::IsEncrypted(const QString &sistandard) const
{
    bool encrypted = IsProgramEncrypted();
    for (uint32_t i = 0; !encrypted && i < StreamCount(); ++i)
    {
        if (IsAudio(i, sistandard) || IsVideo(i, sistandard))
            encrypted |= IsStreamEncrypted(i);
    }
    return encrypted;
}

bool ProgramMapTable::IsStillPicture(const QString &sistandard) const
{
    for (uint32_t i = 0; i < StreamCount(); ++i)
    {
        if (!IsVideo(i, sistandard))
            continue;
        // The still-picture flag of a leading MPEG video stream descriptor.
        if (StreamInfoLength(i) < 3)
            return false;
        return (SectionReader().U8(m_ptrs[i] + 5 + 2) & 0x1) != 0;
    }
    return false;
}

namespace {

// A stream type, or one of the any-video and any-audio classes.
bool streamMatches(const ProgramMapTable &pmt, uint32_t i, uint32_t type,
                   const QString &sistandard)
{
    if (type < StreamID::kAnyStream)
        return type == pmt.StreamType(i);
    if (type == StreamID::kAnyVideo)
        return pmt.IsVideo(i, sistandard);
    if (type == StreamID::kAnyAudio)
        return pmt.IsAudio(i, sistandard);
    return false;
}

} // namespace

uint32_t ProgramMapTable::FindPIDs(uint32_t type, std::vector<uint32_t> &pids,
                                   const QString &sistandard) const
{
    for (uint32_t i = 0; i < StreamCount(); ++i)
    {
        if (streamMatches(*this, i, type, sistandard))
            pids.push_back(StreamPID(i));
    }
    return uint32_t(pids.size());
}

uint32_t ProgramMapTable::FindPIDs(uint32_t type, std::vector<uint32_t> &pids,
                                   std::vector<uint32_t> &types,
                                   const QString &sistandard,
                                   bool normalize) const
{
    const size_t pidStart = pids.size();
    const size_t typeStart = types.size();
    for (uint32_t i = 0; i < StreamCount(); ++i)
    {
        if (streamMatches(*this, i, type, sistandard))
        {
            pids.push_back(StreamPID(i));
            types.push_back(StreamType(i));
        }
    }

    if (normalize)
    {
        for (size_t k = 0; typeStart + k < types.size(); ++k)
        {
            int index = FindPID(pids[pidStart + k]);
            if (index >= 0)
            {
                types[typeStart + k] = StreamID::Normalize(
                    types[typeStart + k], StreamDescriptors(index), sistandard);
            }
        }
    }
    return uint32_t(pids.size());
}

uint32_t ProgramMapTable::FindUnusedPID(uint32_t desiredPID) const
{
    uint32_t pid = desiredPID;
    if (pid >= 0x1fff)
        pid = 0x20;
    while (FindPID(pid) >= 0)
        pid += 0x10;
    if (pid < 0x1fff)
        return pid;

    pid = desiredPID;
    while (FindPID(pid) >= 0)
        pid += 1;
    if (pid < 0x1fff)
        return pid;

    pid = 0x20;
    while (FindPID(pid) >= 0)
        pid += 1;
    return pid & 0x1fff;
}

QString ProgramMapTable::GetLanguage(uint32_t i) const
{
    const unsigned char *lang = MPEGDescriptor::Find(
        StreamDescriptors(i), DescriptorID::kISO639Language);
    if (!lang)
        return QString();
    ISO639LanguageDescriptor iso_lang(lang);
    if (!iso_lang.IsValid())
        return QString();
    return iso_lang.CanonicalLanguageString();
}

uint32_t ProgramMapTable::GetAudioType(uint32_t i) const
{
    const unsigned char *lang = MPEGDescriptor::Find(
        StreamDescriptors(i), DescriptorID::kISO639Language);
    if (!lang)
        return 0;
    ISO639LanguageDescriptor iso_lang(lang);
    uint32_t type = iso_lang.AudioType();
    // Narrated audio is marked by its language code on some networks.
    if (type == 0 && iso_lang.LanguageString() == "nar")
        type = 3;
    return iso_lang.IsValid() ? type : 0;
}

QString ProgramMapTable::StreamDescription(uint32_t i,
                                           const QString &sistandard) const
{
    uint32_t type = StreamID::Normalize(StreamType(i), StreamDescriptors(i),
                                        sistandard);
    QString desc = StreamID::toString(type);
    QString lang = GetLanguage(i);
    if (!lang.isEmpty())
        desc += QString(" (%1)").arg(lang);
    return desc;
}

void ProgramMapTable::SetPCRPID(uint32_t pid)
{
    if (unsigned char *p = WritePtr(8, 2))
    {
        p[0] = ((pid >> 8) & 0x1f) | (p[0] & 0xe0);
        p[1] = pid & 0xff;
    }
}

void ProgramMapTable::SetProgramInfoLength(uint32_t len)
{
    if (unsigned char *p = WritePtr(10, 2))
    {
        p[0] = ((len >> 8) & 0x0f) | (p[0] & 0xf0);
        p[1] = len & 0xff;
    }
}

bool ProgramMapTable::SetProgramInfo(const unsigned char *streamInfo,
                                     uint32_t infoLength)
{
    // The section, CRC included, must stay inside the buffer.
    if (infoLength > 0x0fff || !Writable(12, infoLength + 4))
        return false;
    SetProgramInfoLength(infoLength);
    if (streamInfo && infoLength)
        memcpy(_pesdata + 12, streamInfo, infoLength);
    if (StreamCount() == 0)
    {
        // The section ends after its program descriptors until streams are
        // appended behind them.
        m_ptrs.clear();
        SetTotalLength(12 + infoLength);
    }
    return true;
}

void ProgramMapTable::SetStreamPID(uint32_t i, uint32_t pid)
{
    if (!ValidIndex(i))
        return;
    if (unsigned char *p = WritePtr(m_ptrs[i] + 1, 2))
    {
        p[0] = ((pid >> 8) & 0x1f) | (p[0] & 0xe0);
        p[1] = pid & 0xff;
    }
}

void ProgramMapTable::SetStreamType(uint32_t i, uint32_t type)
{
    if (!ValidIndex(i))
        return;
    if (unsigned char *p = WritePtr(m_ptrs[i], 1))
        *p = type & 0xff;
}

void ProgramMapTable::SetStreamInfoLength(uint32_t i, uint32_t length)
{
    if (!ValidIndex(i))
        return;
    if (unsigned char *p = WritePtr(m_ptrs[i] + 3, 2))
    {
        p[0] = ((length >> 8) & 0x0f) | (p[0] & 0xf0);
        p[1] = length & 0xff;
    }
}

void ProgramMapTable::SetStreamProgramInfo(uint32_t i,
                                           const unsigned char *streamInfo,
                                           uint32_t infoLength)
{
    if (!ValidIndex(i))
        return;
    unsigned char *p = WritePtr(m_ptrs[i] + 5, infoLength);
    if (!p)
        return;
    SetStreamInfoLength(i, infoLength);
    if (streamInfo && infoLength)
        memcpy(p, streamInfo, infoLength);
}

void ProgramMapTable::RemoveAllStreams(void)
{
    if (unsigned char *p = WritePtr(8, 4))
        memset(p, 0xff, 4);
    SetProgramInfoLength(0);
    m_ptrs.clear();
    // The stream loop starts afresh; nothing read so far describes it.
    m_malformed = false;
}

bool ProgramMapTable::AppendStream(uint32_t pid, uint32_t type,
                                   const unsigned char *streamInfo,
                                   uint32_t infoLength)
{
    if (StreamCount() == 0)
    {
        m_ptrs.clear();
        m_ptrs.push_back(12 + RawProgramInfoLength());
    }

    const uint32_t pos = m_ptrs.back();
    const uint32_t end = pos + 5 + infoLength;
    // The section, CRC included, must stay inside the buffer.
    if (infoLength > 0x0fff || !Writable(pos, 5 + infoLength + 4))
        return false;

    memset(_pesdata + pos, 0xff, 5);
    m_ptrs.push_back(end);
    const uint32_t i = StreamCount() - 1;
    SetStreamPID(i, pid);
    SetStreamType(i, type);
    SetStreamInfoLength(i, infoLength);
    if (streamInfo && infoLength)
        memcpy(_pesdata + pos + 5, streamInfo, infoLength);
    SetTotalLength(end);
    return true;
}

ProgramMapTable *ProgramMapTable::CreateBlank(bool smallPacket)
{
    static const unsigned char kBlankHeader[12] =
    {
        0x02, 0xb0, 0x00, 0x00, 0x00, 0xc1, 0x00, 0x00,
        0xff, 0xff, 0x00, 0x00,
    };
    static const uint32_t kSmallSectionLength = TSPacket::kPayloadSize - 4;

    TSPacket *tspacket = TSPacket::CreatePayloadOnlyPacket();
    memcpy(tspacket->data() + tspacket->AFCOffset() + 1, kBlankHeader,
           sizeof(kBlankHeader));

    ProgramMapTable *pmt = nullptr;
    if (smallPacket)
    {
        PSIPTable psip = PSIPTable::View(*tspacket);
        psip.SetLength(kSmallSectionLength);
        pmt = new ProgramMapTable(psip);
    }
    else
    {
        PSIPTable psip(*tspacket);
        psip.SetLength(4000);
        pmt = new ProgramMapTable(psip);
    }
    delete tspacket;

    pmt->FillBlankBuffer();
    pmt->SetTotalLength(12);
    pmt->m_malformed = false;
    pmt->Parse();
    return pmt;
}

namespace {

std::vector<unsigned char> concatDescriptors(const DescriptorList &list)
{
    std::vector<unsigned char> data;
    for (const unsigned char *desc : list)
    {
        if (desc)
            data.insert(data.end(), desc, desc + desc[1] + 2);
    }
    return data;
}

// A single-program PMT in the large blank; null when it does not fit.
ProgramMapTable *buildPMT(uint32_t programNumber, uint32_t basepid,
                          uint32_t pcrpid, uint32_t version,
                          const DescriptorList &globalDesc,
                          const std::vector<uint32_t> &pids,
                          const std::vector<uint32_t> &types,
                          const std::vector<DescriptorList> &progDesc)
{
    ProgramMapTable *pmt = ProgramMapTable::CreateBlank(false);
    if (!pmt->IsClone())
    {
        delete pmt;
        return nullptr;
    }

    pmt->tsheader()->SetPID(basepid);
    pmt->RemoveAllStreams();
    pmt->SetProgramNumber(programNumber);
    pmt->SetPCRPID(pcrpid);
    pmt->SetVersionNumber(version);

    bool ok = true;
    if (!globalDesc.empty())
    {
        std::vector<unsigned char> gdesc = concatDescriptors(globalDesc);
        ok = pmt->SetProgramInfo(gdesc.data(), uint32_t(gdesc.size()));
    }

    const size_t count = std::min(pids.size(), types.size());
    for (size_t i = 0; ok && i < count; ++i)
    {
        std::vector<unsigned char> desc;
        if (i < progDesc.size())
            desc = concatDescriptors(progDesc[i]);
        ok = pmt->AppendStream(pids[i], types[i],
                               desc.empty() ? nullptr : desc.data(),
                               uint32_t(desc.size()));
    }

    if (!ok)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "PMT::Create: Error, PMT size exceeds maximum PMT size.");
        delete pmt;
        return nullptr;
    }

    pmt->Finalize();
    return pmt;
}

} // namespace

ProgramMapTable *ProgramMapTable::Create(
    uint32_t programNumber, uint32_t basepid, uint32_t pcrpid,
    uint32_t version, const std::vector<uint32_t> &pids,
    const std::vector<uint32_t> &types)
{
    return buildPMT(programNumber, basepid, pcrpid, version, DescriptorList(),
                    pids, types, std::vector<DescriptorList>());
}

ProgramMapTable *ProgramMapTable::Create(
    uint32_t programNumber, uint32_t basepid, uint32_t pcrpid,
    uint32_t version, const DescriptorList &globalDesc,
    const std::vector<uint32_t> &pids, const std::vector<uint32_t> &types,
    const std::vector<DescriptorList> &progDesc)
{
    ProgramMapTable *pmt = buildPMT(programNumber, basepid, pcrpid, version,
                                    globalDesc, pids, types, progDesc);
    if (pmt && VERBOSE_LEVEL_CHECK(VB_SIPARSER, LOG_INFO))
        LOG(VB_SIPARSER, LOG_INFO, "Created PMT \n" + pmt->toString());
    return pmt;
}

QString ProgramMapTable::toString(void) const
{
    uint32_t pid = ByteReader(_fullbuffer, BufferExtent()).U16(1) & 0x1fff;
    QString str =
        QString("Program Map Section\n%1      pnum(%2) pid(0x%3)\n")
        .arg(PSIPTable::toString())
        .arg(ProgramNumber())
        .arg(pid, 0, 16);

    DescriptorList desc = MPEGDescriptor::Parse(ProgramInfo(),
                                                ProgramInfoLength());
    for (const unsigned char *d : desc)
        str += "  " + MPEGDescriptor(d, 300).toString() + "\n";

    for (uint32_t i = 0; i < StreamCount(); ++i)
    {
        str += QString("  Stream #%1 pid(0x%2) type(0x%3 %4)\n")
            .arg(i).arg(StreamPID(i), 0, 16)
            .arg(StreamType(i), 2, 16, QChar('0'))
            .arg(StreamTypeString(i));
        DescriptorList sdesc = StreamDescriptors(i);
        for (const unsigned char *d : sdesc)
            str += "    " + MPEGDescriptor(d, 300).toString() + "\n";
    }
    return str;
}

QString ProgramMapTable::toStringXML(uint32_t level) const
{
    QString indent0 = xml_indent(level);
    QString indent1 = xml_indent(level + 1);

    QString str =
        QString("%1<ProgramMapSection pcr_pid=\"0x%2\" program_number=\"%3\"\n"
                "%4program_info_length=\"%5\" stream_count=\"%7\"%8>\n")
        .arg(indent0)
        .arg(PCRPID(), 0, 16)
        .arg(ProgramNumber())
        .arg(indent1)
        .arg(ProgramInfoLength())
        .arg(StreamCount())
        .arg(XMLValues(level + 1));

    DescriptorList gdesc = MPEGDescriptor::Parse(ProgramInfo(),
                                                 ProgramInfoLength());
    for (const unsigned char *d : gdesc)
        str += MPEGDescriptor(d, 300).toStringXML(level + 1) + "\n";

    for (uint32_t i = 0; i < StreamCount(); ++i)
    {
        str += QString("%1<Stream pid=\"0x%2\" type=\"0x%3\" "
                       "type_desc=\"%4\" stream_info_length=\"%5\"")
            .arg(indent1)
            .arg(StreamPID(i), 2, 16, QChar('0'))
            .arg(StreamType(i), 2, 16, QChar('0'))
            .arg(StreamTypeString(i))
            .arg(StreamInfoLength(i));
        DescriptorList ldesc = StreamDescriptors(i);
        if (ldesc.empty())
        {
            str += " />\n";
            continue;
        }
        str += ">\n";
        for (const unsigned char *d : ldesc)
            str += MPEGDescriptor(d, 300).toStringXML(level + 2) + "\n";
        str += indent1 + "</Stream>\n";
    }
    str += indent0 + "</ProgramMapSection>";
    return str;
}
