#ifndef ZORV_TEST_MPEGTESTUTIL_H
#define ZORV_TEST_MPEGTESTUTIL_H

// Sections and transport packets built in code for the table tests, the
// console logger for checking log lines, and the seed corpus that the fuzz
// targets start from.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "fuzzseed.h"
#include "mpeg/tspacket.h"
#include "outputcapture.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"

namespace mpegtest {

using Bytes = std::vector<uint8_t>;

// CRC-32/MPEG-2 computed bit by bit, independent of the library's.
inline uint32_t Crc32Mpeg2(const uint8_t *data, size_t len)
{
    uint32_t crc = 0xffffffff;
    for (size_t i = 0; i < len; ++i)
    {
        crc ^= uint32_t(data[i]) << 24;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04c11db7 : (crc << 1);
    }
    return crc;
}

// A long-form section: 8 header bytes, the body and a correct CRC_32.
inline Bytes MakeSection(uint8_t tableId, uint16_t extension,
                         const Bytes &body, uint8_t version = 0,
                         uint8_t section = 0, uint8_t lastSection = 0)
{
    const uint32_t length = uint32_t(5 + body.size() + 4);
    const uint8_t header[] = {
        tableId,
        uint8_t(0xb0 | ((length >> 8) & 0x0f)), uint8_t(length & 0xff),
        uint8_t(extension >> 8), uint8_t(extension & 0xff),
        uint8_t(0xc1 | ((version & 0x1f) << 1)), section, lastSection,
    };
    // Sized at once: grown from the header, an optimised build warned of
    // a copy past the end that never happens.
    Bytes s(sizeof(header) + body.size());
    std::copy(header, header + sizeof(header), s.begin());
    std::copy(body.begin(), body.end(), s.begin() + sizeof(header));
    uint32_t crc = Crc32Mpeg2(s.data(), s.size());
    s.push_back(crc >> 24);
    s.push_back((crc >> 16) & 0xff);
    s.push_back((crc >> 8) & 0xff);
    s.push_back(crc & 0xff);
    return s;
}

inline Bytes PatBody(const std::vector<std::pair<uint16_t, uint16_t>> &programs)
{
    Bytes body;
    for (const auto &p : programs)
    {
        body.push_back(p.first >> 8);
        body.push_back(p.first & 0xff);
        body.push_back(0xe0 | (p.second >> 8));
        body.push_back(p.second & 0xff);
    }
    return body;
}

inline Bytes Descriptor(uint8_t tag, const Bytes &payload)
{
    Bytes d = { tag, uint8_t(payload.size()) };
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct PmtStream
{
    uint8_t  type;
    uint16_t pid;
    Bytes    descriptors;
};

inline Bytes PmtBody(uint16_t pcrPid, const Bytes &programInfo,
                     const std::vector<PmtStream> &streams)
{
    Bytes body = {
        uint8_t(0xe0 | (pcrPid >> 8)), uint8_t(pcrPid & 0xff),
        uint8_t(0xf0 | (programInfo.size() >> 8)),
        uint8_t(programInfo.size() & 0xff),
    };
    body.insert(body.end(), programInfo.begin(), programInfo.end());
    for (const PmtStream &s : streams)
    {
        body.push_back(s.type);
        body.push_back(0xe0 | (s.pid >> 8));
        body.push_back(s.pid & 0xff);
        body.push_back(0xf0 | (s.descriptors.size() >> 8));
        body.push_back(s.descriptors.size() & 0xff);
        body.insert(body.end(), s.descriptors.begin(), s.descriptors.end());
    }
    return body;
}

// Splits a section into the packets of one PID: the first with the pointer
// field (preceded by `lead` filler bytes the pointer skips), the rest
// continuation packets, all stuffed with 0xFF.
inline std::vector<TSPacket> Packetize(const Bytes &section, uint16_t pid,
                                       uint8_t cc = 0, uint8_t lead = 0)
{
    Bytes payload(lead, 0xaa);
    payload.insert(payload.begin(), lead);
    payload.insert(payload.end(), section.begin(), section.end());

    std::vector<TSPacket> packets;
    size_t pos = 0;
    bool first = true;
    while (pos < payload.size())
    {
        TSPacket pkt;
        const unsigned char header[4] = {
            0x47, uint8_t((first ? 0x40 : 0x00) | (pid >> 8)),
            uint8_t(pid & 0xff), uint8_t(0x10 | (cc & 0xf)) };
        pkt.InitHeader(header);
        size_t n = std::min<size_t>(payload.size() - pos, TSPacket::kPayloadSize);
        pkt.InitPayload(payload.data() + pos, uint32_t(n));
        packets.push_back(pkt);
        pos += n;
        cc = (cc + 1) & 0xf;
        first = false;
    }
    return packets;
}

// The console logger with the categories this folder's code logs in.
inline void StartConsoleLogging(void)
{
    verboseMask |= VB_GENERAL | VB_RECORD | VB_SIPARSER;
    if (logLevel < LOG_INFO)
        logLevel = LOG_INFO;
    logStart(QString(), 0, 0, -1, LOG_INFO, false, false);
}

// Runs fn and returns the console lines it logged; a marker logged
// afterwards shows that everything before it has been written.
inline QByteArray Logged(const std::function<void()> &fn)
{
    static int s_marker = 0;
    StartConsoleLogging();
    const QString marker = QString("mpeg-test-marker-%1").arg(++s_marker);
    OutputCapture capture(1);
    fn();
    LOG(VB_GENERAL, LOG_INFO, marker);
    capture.WaitFor(marker.toLatin1());
    return capture.Stop();
}

inline QByteArray ToByteArray(const Bytes &bytes);

// A section as seed of the header target (behind a pointer-field byte) and,
// for a PAT, CAT or PMT, of the table target (behind its kind byte).
inline void WriteSectionSeed(const QString &name, const Bytes &section)
{
    WriteSeed("fuzz_psipsection", name, QByteArray(1, '\0') + ToByteArray(section));
    if (!section.empty() && section[0] <= 2)
    {
        WriteSeed("fuzz_psitables", name,
                  QByteArray(1, char(section[0])) + ToByteArray(section));
    }
}

// A descriptor loop as seed, behind the tag byte the target filters by.
inline void WriteLoopSeed(const QString &name, uint8_t tag, const Bytes &loop)
{
    WriteSeed("fuzz_descriptors", name, QByteArray(1, char(tag)) + ToByteArray(loop));
}

inline QByteArray ToByteArray(const Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                      int(bytes.size()));
}

inline QByteArray ToByteArray(const std::vector<TSPacket> &packets)
{
    return QByteArray(reinterpret_cast<const char *>(packets.data()),
                      int(packets.size() * TSPacket::kSize));
}

} // namespace mpegtest

#endif // ZORV_TEST_MPEGTESTUTIL_H
