#include "audioinfo.h"

#include "codecnames.h"

AudioInfo::AudioInfo(int codecId, AudioFormat format, int sampleRate,
                     int channels, bool passthru, int originalChannels,
                     int codecProfile)
    : m_codecId(codecId),
      m_format(format),
      m_sampleSize(channels * AudioOutputSettings::SampleSize(format)),
      m_sampleRate(sampleRate),
      m_channels(channels),
      m_codecProfile(codecProfile),
      m_doPassthru(passthru),
      m_originalChannels(originalChannels)
{
}

bool AudioInfo::operator==(const AudioInfo &o) const
{
    return m_codecId == o.m_codecId && m_format == o.m_format &&
           m_sampleSize == o.m_sampleSize && m_sampleRate == o.m_sampleRate &&
           m_channels == o.m_channels && m_codecProfile == o.m_codecProfile &&
           m_doPassthru == o.m_doPassthru &&
           m_originalChannels == o.m_originalChannels;
}

QString AudioInfo::toString(void) const
{
    return QString("id(%1) %2Hz %3ch %4bps %5 (profile %6)")
        .arg(QString::fromStdString(ff_codec_id_string(static_cast<uint32_t>(m_codecId))), 4)
        .arg(m_sampleRate, 6)
        .arg(m_channels, 2)
        .arg(AudioOutputSettings::FormatToBits(m_format), 2)
        .arg(m_doPassthru ? "pt" : "", 3)
        .arg(m_codecProfile);
}
