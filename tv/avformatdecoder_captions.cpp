// Closed captions carried in the video: the caption blocks of each picture
// go to the EIA-608 and CEA-708 decoders, and the caption track lists
// follow both the services the PMT announces and those the stream shows.

#include "avformatdecoder.h"

#include <QMutexLocker>

#include <map>

#include "core/zorvcorecontext.h"
#include "locale/iso639.h"
#include "logging/zorvlogging.h"

#include "avformatdecoder_p.h"
#include "avformatdecoder_pmt_p.h"
#include "cc608decoder.h"
#include "cc708decoder.h"
#include "mpeg/atscdescriptors.h"
#include "mpeg/mpegdescriptors.h"
#include "mpeg/mpegtables.h"

namespace
{
// A service that has not been seen for this long drops out of the tracks
// unless the PMT announces it.
constexpr uint kServiceWindowSecs = 15;

// Keys 0 to 3 are CC1 to CC4, a 708 service n has key n + 4.
constexpr int kCaptionKeys = 68;

int CaptionKey(TrackType type, int serviceNo)
{
    return type == kTrackTypeCC708 ? serviceNo + 4 : serviceNo - 1;
}

bool ValidCaptionKey(int key)
{
    return key >= 0 && key < kCaptionKeys;
}

// Keys that name no language: none, "und" and all ones.
bool IsDefinedLanguage(int key)
{
    return key != 0 && key != iso639_str3_to_key("und") &&
           (key & 0xFFFFFF) != 0xFFFFFF;
}
} // namespace

bool cc608_good_parity(const std::array<int, 256> &table, uint16_t word)
{
    const bool good = table[word & 0xff] && table[(word >> 8) & 0xff];
    if (!good)
    {
        LOG(VB_VBI, LOG_ERR, LOC + QString("VBI: Bad parity in EIA-608 data (%1)")
            .arg(word, 0, 16));
    }
    return good;
}

void AvFormatDecoder::DecodeCaptionBlocks(const uint8_t *buf, size_t len, bool scte)
{
    // A block whose count runs past the end is refused by the block decoder
    // itself; the step still moves on, so the walk always ends.
    for (size_t off = 0; off < len;)
    {
        DecodeCaptionData(buf + off, static_cast<uint>(len - off), scte);
        off += 2 + 3 * static_cast<size_t>(buf[off] & 0x1f);
    }
}

void AvFormatDecoder::DecodeCaptionData(const uint8_t *buf, uint len, bool scte)
{
    if (!len || !buf || !(buf[0] & 0x40))
        return;

    const uint count = buf[0] & 0x1f;
    // Half a block is not decoded: its last triples would be read from
    // whatever follows it.
    if (len < 2 + 3 * count)
        return;

    bool had608 = false;
    bool had708 = false;
    for (uint i = 0; i < count; ++i)
    {
        const uint code = buf[2 + 3 * i];
        const uint type = code & 0x03;
        const uint data1 = buf[3 + 3 * i];
        const uint data2 = buf[4 + 3 * i];

        if (!(code & 0x04))
        {
            // An invalid 708 triple still ends the packet it belonged to.
            if (code & 0x02)
                m_ccd708->EndPacket();
            continue;
        }

        if (!scte && type >= 2)
        {
            m_ccd708->AddBytePair(type, data1, data2);
            had708 = true;
            continue;
        }

        uint field = 0;
        if (type == 2)
        {
            // A repeated field in SCTE data: the other field than the last,
            // and the fields that follow swap.
            field = m_lastScteField ? 0 : 1;
            m_invertScteField = m_invertScteField ? 0 : 1;
        }
        else
        {
            field = type ^ m_invertScteField;
        }

        const auto word = static_cast<uint16_t>((data2 << 8) | data1);
        if (!cc608_good_parity(m_cc608Parity, word))
            continue;

        const uint lowData1 = data1 & 0x7f;
        if (scte && field == 0 && lowData1 >= 0x01 && lowData1 <= 0x0f)
        {
            // Extended data services travel in field 1 only; SCTE streams
            // that put them in field 0 have their fields the wrong way.
            if (type == 1)
                m_invertScteField = 0;
            field = 1;
            m_ccd608->FormatCCPair(0, -1, -1);
        }

        had608 = true;
        m_ccd608->FormatCCField(static_cast<int>(m_lastCcPtsu / 1000),
                                static_cast<int>(field), word);
        m_lastScteField = field;
    }

    RefreshCaptionTracks(had608, had708);
}

void AvFormatDecoder::RefreshCaptionTracks(bool check608, bool check708)
{
    bool seen608[4] = {};
    bool seen708[64] = {};
    bool need608 = false;
    bool need708 = false;

    const auto changed = [this](bool seen, int key) {
        return (seen && !m_ccX08InTracks[size_t(key)]) ||
               (!seen && m_ccX08InTracks[size_t(key)] && !m_ccX08InPmt[size_t(key)]);
    };

    if (check608)
    {
        m_ccd608->ServicesSeen(kServiceWindowSecs, seen608);
        for (int i = 0; i < 4 && !need608; ++i)
            need608 = changed(seen608[i], i);
    }

    if (check708 || need608)
    {
        m_ccd708->ServicesSeen(kServiceWindowSecs, seen708);
        // Service 0 is no service.
        seen708[0] = false;
        for (int i = 1; i < 64 && !need608 && !need708; ++i)
            need708 = changed(seen708[i], i + 4);
        if (need708 && !check608)
            m_ccd608->ServicesSeen(kServiceWindowSecs, seen608);
    }

    if (!need608 && !need708)
        return;

    const int videoIndex = m_selectedTrack[kTrackTypeVideo].m_streamIndex;
    ScanATSCCaptionStreams(videoIndex);

    // The caption readers ask for languages from their own threads.
    QMutexLocker locker(avcodeclock);
    m_streamTracks.clear();
    m_streamTrackTypes.clear();
    const int und = iso639_str3_to_key("und");

    for (int i = 1; i < 64; ++i)
    {
        if (!seen708[i] || m_ccX08InPmt[size_t(i + 4)])
            continue;
        m_streamTracks.emplace_back(videoIndex, und, 0, i, 0, false, true);
        m_streamTrackTypes.push_back(kTrackTypeCC708);
    }

    for (int i = 0; i < 4; ++i)
    {
        if (!seen608[i] || m_ccX08InPmt[size_t(i)])
            continue;
        // CC1 and CC3 usually carry what 708 services 1 and 2 carry.
        int lang = und;
        if (i == 0 || i == 2)
        {
            lang = GetCaptionLanguage(kTrackTypeCC708, i == 0 ? 1 : 2);
            // With no such 708 service known there is no language to take.
            if (lang == -1)
                lang = und;
        }
        m_streamTracks.emplace_back(videoIndex, lang, 0, i + 1, 0, false, false);
        m_streamTrackTypes.push_back(kTrackTypeCC608);
    }

    UpdateATSCCaptionTracks();
}

void AvFormatDecoder::ScanATSCCaptionStreams(int avIndex)
{
    // The caption readers ask for languages from their own threads.
    QMutexLocker locker(avcodeclock);
    m_ccX08InPmt.fill(false);
    m_pmtTracks.clear();
    m_pmtTrackTypes.clear();

    const std::vector<uint8_t> pmtBytes = afd::CurrentPmt(m_ic);
    if (pmtBytes.empty())
    {
        LOG(VB_GENERAL, LOG_DEBUG, LOC + "ScanATSCCaptionStreams() called with no PMT");
        return;
    }
    const ProgramMapTable pmt = ProgramMapTable::ViewData(pmtBytes.data());

    int videoStream = -1;
    for (uint i = 0; i < pmt.StreamCount(); ++i)
    {
        if (pmt.IsVideo(i, "dvb"))
        {
            videoStream = static_cast<int>(i);
            break;
        }
    }
    if (videoStream < 0)
        return;

    DescriptorList desc = MPEGDescriptor::ParseOnlyInclude(
        pmt.StreamInfo(uint(videoStream)), pmt.StreamInfoLength(uint(videoStream)),
        DescriptorID::kCaptionService);
    const DescriptorList programDesc = MPEGDescriptor::ParseOnlyInclude(
        pmt.ProgramInfo(), pmt.ProgramInfoLength(), DescriptorID::kCaptionService);
    desc.insert(desc.end(), programDesc.begin(), programDesc.end());

    for (const unsigned char *d : desc)
    {
        const CaptionServiceDescriptor csd(d);
        if (!csd.IsValid())
            continue;
        for (uint k = 0; k < csd.ServicesCount(); ++k)
        {
            const int lang = csd.CanonicalLanguageKey(k);
            if (csd.IsDigitalCC(k))
            {
                const int service = static_cast<int>(csd.CaptionServiceNumber(k));
                m_pmtTracks.emplace_back(avIndex, lang, 0, service, 0,
                                         csd.IsEasyReader(k), csd.IsWideAspectRatio(k));
                m_pmtTrackTypes.push_back(kTrackTypeCC708);
                m_ccX08InPmt[size_t(service + 4)] = true;
            }
            else
            {
                const int channel = csd.Line21Field(k) ? 3 : 1;
                m_pmtTracks.emplace_back(avIndex, lang, 0, channel, 0, false, false);
                m_pmtTrackTypes.push_back(kTrackTypeCC608);
                m_ccX08InPmt[size_t(channel - 1)] = true;
            }
        }
    }
}

void AvFormatDecoder::UpdateATSCCaptionTracks(void)
{
    // The track queries read these lists from other threads.
    QMutexLocker locker(avcodeclock);

    m_tracks[kTrackTypeCC608].clear();
    m_tracks[kTrackTypeCC708].clear();
    m_ccX08InTracks.fill(false);

    std::map<int, int> count608;
    std::map<int, int> count708;
    size_t pi = 0;
    size_t si = 0;
    while (pi < m_pmtTracks.size() || si < m_streamTracks.size())
    {
        // Both lists run in service order; on a tie the PMT's entry, which
        // knows the language, goes first.
        const bool takeStream =
            pi >= m_pmtTracks.size() ||
            (si < m_streamTracks.size() &&
             m_streamTracks[si].m_streamId < m_pmtTracks[pi].m_streamId);
        DecoderStreamInfo info = takeStream ? m_streamTracks[si] : m_pmtTracks[pi];
        const TrackType type = takeStream ? m_streamTrackTypes[si] : m_pmtTrackTypes[pi];
        if (takeStream)
            ++si;
        else
            ++pi;

        const bool is708 = type == kTrackTypeCC708;
        std::map<int, int> &counts = is708 ? count708 : count608;
        info.m_languageIndex = counts[info.m_language]++;
        m_tracks[is708 ? kTrackTypeCC708 : kTrackTypeCC608].push_back(info);

        const int key = CaptionKey(type, info.m_streamId);
        if (ValidCaptionKey(key))
            m_ccX08InTracks[size_t(key)] = true;

        LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("%1 caption service #%2 is in the %3 language.")
            .arg(is708 ? "EIA-708" : "EIA-608").arg(info.m_streamId)
            .arg(iso639_key_toName(info.m_language)));
    }
}

int AvFormatDecoder::GetCaptionLanguage(TrackType trackType, int serviceNo)
{
    QMutexLocker locker(avcodeclock);
    int ret = -1;
    // The PMT's services first: they come with the broadcaster's language.
    const auto search = [&](const DecoderStreamList &tracks, const std::vector<TrackType> &types) {
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            if (types[i] != trackType || tracks[i].m_streamId != serviceNo)
                continue;
            ret = tracks[i].m_language;
            if (IsDefinedLanguage(ret))
                return true;
        }
        return false;
    };
    if (!search(m_pmtTracks, m_pmtTrackTypes))
        search(m_streamTracks, m_streamTrackTypes);
    return ret;
}
