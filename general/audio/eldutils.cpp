#include "audio/eldutils.h"

#include <algorithm>

#include <QStringList>

#include "logging/zorvlogging.h"

#define LOC QString("ELDUTILS: ")

namespace
{
const char *const kCodingTypeNames[] = {
    "undefined", "LPCM", "AC3", "MPEG1", "MP3", "MPEG2", "AAC-LC", "DTS",
    "ATRAC", "DSD (One Bit Audio)", "E-AC3", "DTS-HD", "TrueHD", "DST",
    "WMAPro", "HE-AAC", "HE-AACv2", "MPEG Surround",
};
constexpr int kCodingTypeCount =
    sizeof(kCodingTypeNames) / sizeof(kCodingTypeNames[0]);

const char *const kSpeakerNames[] = {
    "FL/FR", "LFE", "FC", "RL/RR", "RC", "FLC/FRC", "RLC/RRC", "FLW/FRW",
    "FLH/FRH", "TC", "FCH",
};

// Rate flags of a descriptor's byte 1, bit 0 (32 kHz) to bit 6 (192 kHz),
// and the rates they stand for.
const int kRateFlags[] = {32, 64, 128, 512, 1024, 2048, 4096};
const int kRates[] = {32000, 44100, 48000, 88200, 96000, 176400, 192000};

enum CodingType
{
    kCodingUndefined = 0,
    kCodingLPCM      = 1,
    kCodingAC3       = 2,
    kCodingATRAC     = 8,
    kCodingWMAPro    = 14,
    kCodingExtended  = 15,
};

// Extension types 1 to 3 (HE-AAC, HE-AACv2, MPEG Surround) follow WMAPro
// in the name table.
constexpr int kExtensionOffset = 14;

QString CodingTypeName(int type)
{
    if (type < 0 || type >= kCodingTypeCount)
        return QString("reserved");
    return QString(kCodingTypeNames[type]);
}
} // namespace

ELD::ELD(const char *buf, int size)
{
    update_eld(buf, size);
}

int ELD::update_eld(const char *buf, int size)
{
    m_e = eld_data();
    const auto *b = reinterpret_cast<const unsigned char *>(buf);

    // The fixed part is read unconditionally, so a shorter block is
    // refused before any of it is touched.
    if (b == nullptr || size < kFixedPartSize)
    {
        LOG(VB_AUDIO, LOG_INFO, LOC + QString("ELD too short: %1 bytes")
                                          .arg(size));
        return -1;
    }

    m_e.eld_ver = b[0] >> 3;
    if (m_e.eld_ver != 2 && m_e.eld_ver != 31)
    {
        LOG(VB_AUDIO, LOG_INFO, LOC + QString("Unknown ELD version %1")
                                          .arg(m_e.eld_ver));
        m_e.valid = false;
        return -1;
    }

    m_e.eld_size        = size;
    m_e.baseline_len    = b[2];
    m_e.cea_edid_ver    = b[4] >> 5;
    const int mnl       = b[4] & 0x1f;
    m_e.support_hdcp    = b[5] & 0x1;
    m_e.support_ai      = (b[5] >> 1) & 0x1;
    m_e.conn_type       = (b[5] >> 2) & 0x3;
    m_e.sad_count       = b[5] >> 4;
    m_e.aud_synch_delay = b[6] * 2;
    m_e.spk_alloc       = b[7] & 0x7f;
    m_e.port_id = 0;
    for (int i = 15; i >= 8; --i)
        m_e.port_id = (m_e.port_id << 8) | b[i];
    m_e.manufacture_id = b[16] | (b[17] << 8);
    m_e.product_id     = b[18] | (b[19] << 8);

    if (mnl > kMaxNameLength)
    {
        LOG(VB_AUDIO, LOG_INFO, LOC + QString("MNL is reserved value %1")
                                          .arg(mnl));
        m_e.valid = false;
        return -1;
    }
    if (size < kFixedPartSize + mnl)
    {
        LOG(VB_AUDIO, LOG_INFO, LOC + QString("out of range MNL %1").arg(mnl));
        m_e.valid = false;
        return -1;
    }
    std::copy(b + kFixedPartSize, b + kFixedPartSize + mnl, m_e.monitor_name);
    m_e.monitor_name[mnl] = 0;

    for (int i = 0; i < m_e.sad_count; ++i)
    {
        const int at = kFixedPartSize + mnl + 3 * i;
        if (size < at + 3)
        {
            LOG(VB_AUDIO, LOG_INFO, LOC + QString("out of range SAD %1")
                                              .arg(i));
            m_e.valid = false;
            return -1;
        }
        update_sad(i, b + at);
    }

    // No allocation reported: assume every speaker is there.
    if (m_e.spk_alloc == 0)
        m_e.spk_alloc = 0xffff;

    m_e.valid = true;
    return 0;
}

void ELD::update_sad(int index, const unsigned char *buf)
{
    if (index < 0 || index >= kMaxSADs)
        return;
    cea_sad &a = m_e.sad[index];
    a = cea_sad();

    for (int i = 0; i < 7; ++i)
        if (buf[1] & (1 << i))
            a.rates |= kRateFlags[i];
    a.channels = (buf[0] & 0x7) + 1;
    a.format   = (buf[0] >> 3) & 0xf;
    m_e.formats |= UINT64_C(1) << a.format;

    if (a.format == kCodingUndefined)
    {
        LOG(VB_AUDIO, LOG_INFO, LOC + "audio coding type 0 not expected");
    }
    else if (a.format == kCodingLPCM)
    {
        a.sample_bits = buf[2] & 0x7;
    }
    else if (a.format >= kCodingAC3 && a.format <= kCodingATRAC)
    {
        a.max_bitrate = buf[2] * 8000;
    }
    else if (a.format == kCodingWMAPro)
    {
        a.profile = buf[2] & 0x7;
    }
    else if (a.format == kCodingExtended)
    {
        const int xtype = (buf[2] >> 3) & 0x1f;
        if (xtype >= 1 && xtype <= 3)
        {
            a.format = xtype + kExtensionOffset;
        }
        else
        {
            LOG(VB_AUDIO, LOG_INFO, LOC + QString("audio coding xtype %1 not "
                                                  "expected").arg(xtype));
            a.format = kCodingUndefined;
        }
    }
}

QString ELD::product_name() const
{
    return QString::fromLatin1(m_e.monitor_name);
}

QString ELD::connection_name() const
{
    switch (m_e.conn_type)
    {
        case 0:
            return QString("HDMI");
        case 1:
            return QString("DisplayPort");
        case 2:
            return QString("2-reserved");
        default:
            return QString("3-reserved");
    }
}

int ELD::maxLPCMChannels() const
{
    int channels = 2;
    for (int i = 0; i < m_e.sad_count; ++i)
        if (m_e.sad[i].format == kCodingLPCM)
            channels = std::max(channels, m_e.sad[i].channels);
    return channels;
}

int ELD::maxChannels() const
{
    int channels = 2;
    for (int i = 0; i < m_e.sad_count; ++i)
        channels = std::max(channels, m_e.sad[i].channels);
    return channels;
}

QString ELD::codecs_desc() const
{
    QStringList names;
    for (int type = 0; type < kCodingTypeCount; ++type)
        if (m_e.formats & (UINT64_C(1) << type))
            names << CodingTypeName(type);
    return names.join(", ");
}

QString ELD::eld_version_name() const
{
    switch (m_e.eld_ver)
    {
        case 2:
            return QString("CEA-861D or below");
        case 31:
            return QString("partial");
        default:
            return QString("reserved");
    }
}

QString ELD::edid_version_name() const
{
    switch (m_e.cea_edid_ver)
    {
        case 0:
            return QString("no CEA EDID Timing Extension block present");
        case 1:
            return QString("CEA-861");
        case 2:
            return QString("CEA-861-A");
        case 3:
            return QString("CEA-861-B, C or D");
        default:
            return QString("reserved");
    }
}

QString ELD::info_desc() const
{
    QString s;
    s += QString("manufacture_id\t\t0x%1\n").arg(m_e.manufacture_id, 0, 16);
    s += QString("product_id\t\t0x%1\n").arg(m_e.product_id, 0, 16);
    s += QString("port_id\t\t\t0x%1\n").arg(m_e.port_id, 0, 16);
    s += QString("support_hdcp\t\t%1\n").arg(m_e.support_hdcp);
    s += QString("support_ai\t\t%1\n").arg(m_e.support_ai);
    s += QString("audio_sync_delay\t%1\n").arg(m_e.aud_synch_delay);
    s += QString("sad_count\t\t%1\n").arg(m_e.sad_count);
    return s;
}

QString ELD::channel_allocation_desc() const
{
    QString s;
    for (int i = 0; i < 11; ++i)
        if (m_e.spk_alloc & (1 << i))
            s += QString(" %1").arg(kSpeakerNames[i]);
    return s;
}

QString ELD::print_pcm_rates(int pcm)
{
    QString s;
    for (int i = 0; i < 7; ++i)
        if (pcm & kRateFlags[i])
            s += QString(" %1").arg(kRates[i]);
    return s;
}

QString ELD::print_pcm_bits(int pcm)
{
    static const int kBits[] = {16, 20, 24};
    QString s;
    for (int i = 0; i < 3; ++i)
        if (pcm & (1 << i))
            s += QString(" %1").arg(kBits[i]);
    return s;
}

QString ELD::sad_desc(int index) const
{
    if (index < 0 || index >= kMaxSADs)
        return QString();
    const cea_sad &a = m_e.sad[index];
    if (a.format == kCodingUndefined)
        return QString();

    QString extra;
    if (a.format == kCodingLPCM)
        extra = QString(", bits =") + print_pcm_bits(a.sample_bits);
    else if (a.max_bitrate)
        extra = QString(", max bitrate = %1").arg(a.max_bitrate);

    return QString("supports coding type %1: channels = %2, rates =%3%4")
        .arg(CodingTypeName(a.format)).arg(a.channels)
        .arg(print_pcm_rates(a.rates), extra);
}

void ELD::show() const
{
    if (!VERBOSE_LEVEL_CHECK(VB_AUDIO, LOG_INFO))
        return;
    if (!m_e.valid)
    {
        LOG(VB_AUDIO, LOG_INFO, LOC + "Invalid ELD");
        return;
    }
    LOG(VB_AUDIO, LOG_INFO, LOC + QString("Detected monitor %1 at connection "
                                          "type %2")
                                      .arg(product_name().simplified(),
                                           connection_name()));
    if (m_e.spk_alloc)
        LOG(VB_AUDIO, LOG_INFO, LOC + QString("available speakers:%1")
                                          .arg(channel_allocation_desc()));
    LOG(VB_AUDIO, LOG_INFO, LOC + QString("max LPCM channels = %1")
                                      .arg(maxLPCMChannels()));
    LOG(VB_AUDIO, LOG_INFO, LOC + QString("max channels = %1")
                                      .arg(maxChannels()));
    LOG(VB_AUDIO, LOG_INFO, LOC + QString("supported codecs = %1")
                                      .arg(codecs_desc()));
    for (int i = 0; i < m_e.sad_count; ++i)
    {
        QString desc = sad_desc(i);
        if (!desc.isEmpty())
            LOG(VB_AUDIO, LOG_INFO, LOC + desc);
    }
}
