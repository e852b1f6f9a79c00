#ifndef ZORV_TEST_TSBUILDER_H
#define ZORV_TEST_TSBUILDER_H

// PES packets and transport streams written byte by byte, with continuity
// counted per PID: what the demuxer and recorder tests feed their code.

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "mpegtestutil.h"

namespace tsbuild {

using mpegtest::Bytes;

inline Bytes Pts(uint8_t prefix, int64_t ts)
{
    return {
        uint8_t((prefix << 4) | (((ts >> 30) & 7) << 1) | 1),
        uint8_t((ts >> 22) & 0xff),
        uint8_t((((ts >> 15) & 0x7f) << 1) | 1),
        uint8_t((ts >> 7) & 0xff),
        uint8_t(((ts & 0x7f) << 1) | 1),
    };
}

// A PES packet: bounded (the length field set) unless asked otherwise,
// with a PTS, and a DTS when one is given.
inline Bytes MakePes(uint8_t streamId, const Bytes &payload, int64_t pts,
                     int64_t dts = -1, bool bounded = true, const Bytes &extraHeader = {})
{
    Bytes optional;
    uint8_t ptsFlags = 0;
    if (pts >= 0 && dts >= 0)
    {
        ptsFlags = 0xc0;
        optional = mpegtest::Concat({ Pts(3, pts), Pts(1, dts) });
    }
    else if (pts >= 0)
    {
        ptsFlags = 0x80;
        optional = Pts(2, pts);
    }
    const uint8_t extFlag = extraHeader.empty() ? 0 : 0x01;
    optional.insert(optional.end(), extraHeader.begin(), extraHeader.end());
    const size_t length = bounded ? 3 + optional.size() + payload.size() : 0;
    const uint8_t header[] = { 0x00, 0x00, 0x01, streamId, uint8_t(length >> 8),
                               uint8_t(length & 0xff), 0x80, uint8_t(ptsFlags | extFlag),
                               uint8_t(optional.size()) };
    return mpegtest::Concat({ Bytes(header, header + sizeof(header)), optional, payload });
}

inline Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(seed + i * 7);
    return b;
}

// Writes transport packets with continuity counted per PID.
class TsWriter
{
  public:
    Bytes m_out;

    // The payload in packets of one PID, the first with the unit start; the
    // last packet is filled up with adaptation-field stuffing.
    void Payload(int pid, const Bytes &payload, bool unitStart = true, int pcrBase = -1)
    {
        size_t pos = 0;
        bool first = true;
        do
        {
            uint8_t pkt[188];
            memset(pkt, 0xff, sizeof(pkt));
            pkt[0] = 0x47;
            pkt[1] = uint8_t(((first && unitStart) ? 0x40 : 0) | ((pid >> 8) & 0x1f));
            pkt[2] = uint8_t(pid & 0xff);
            Bytes adaptation;
            if (first && pcrBase >= 0)
            {
                const uint64_t base = uint64_t(pcrBase);
                adaptation = { 0x10, uint8_t(base >> 25), uint8_t(base >> 17), uint8_t(base >> 9),
                               uint8_t(base >> 1), uint8_t(((base & 1) << 7) | 0x7e), 0x00 };
            }
            size_t room = 184 - (adaptation.empty() ? 0 : adaptation.size() + 1);
            const size_t left = payload.size() - pos;
            if (left < room)
            {
                // Stuff the adaptation field so the payload ends the packet.
                const size_t stuffing = room - left;
                if (adaptation.empty())
                {
                    if (stuffing == 1)
                    {
                        adaptation.clear();
                        room -= 1;  // a zero-length adaptation field
                    }
                    else
                    {
                        adaptation.push_back(0x00);
                        adaptation.insert(adaptation.end(), stuffing - 2, 0xff);
                        room -= stuffing;
                    }
                }
                else
                {
                    adaptation.insert(adaptation.end(), stuffing, 0xff);
                    room -= stuffing;
                }
            }
            const size_t n = std::min(room, left);
            const bool hasAdaptation = room < 184;
            pkt[3] = uint8_t((hasAdaptation ? 0x30 : 0x10) | (m_cc[pid] & 0xf));
            m_cc[pid] = uint8_t((m_cc[pid] + 1) & 0xf);
            size_t off = 4;
            if (hasAdaptation)
            {
                pkt[4] = uint8_t(adaptation.size());
                memcpy(pkt + 5, adaptation.data(), adaptation.size());
                off = 5 + adaptation.size();
            }
            memcpy(pkt + off, payload.data() + pos, n);
            pos += n;
            first = false;
            m_out.insert(m_out.end(), pkt, pkt + 188);
        } while (pos < payload.size());
    }

    // A section behind a pointer field, stuffed with 0xFF.
    void Section(int pid, const Bytes &section)
    {
        const std::vector<TSPacket> packets = mpegtest::Packetize(section, uint16_t(pid), m_cc[pid]);
        m_cc[pid] = uint8_t((m_cc[pid] + packets.size()) & 0xf);
        const QByteArray bytes = mpegtest::ToByteArray(packets);
        m_out.insert(m_out.end(), bytes.begin(), bytes.end());
    }

    void Pat(const std::vector<std::pair<uint16_t, uint16_t>> &programs, uint8_t version = 0)
    {
        Section(0, mpegtest::MakeSection(0x00, 1, mpegtest::PatBody(programs), version));
    }

    void Pmt(int pid, uint16_t program, uint16_t pcrPid,
             const std::vector<mpegtest::PmtStream> &streams, const Bytes &programInfo = {},
             uint8_t version = 0)
    {
        Section(pid, PmtSection(program, pcrPid, streams, programInfo, version));
    }

    static Bytes PmtSection(uint16_t program, uint16_t pcrPid,
                            const std::vector<mpegtest::PmtStream> &streams,
                            const Bytes &programInfo = {}, uint8_t version = 0)
    {
        return mpegtest::MakeSection(0x02, program,
                                     mpegtest::PmtBody(pcrPid, programInfo, streams), version);
    }

    void Pes(int pid, uint8_t streamId, const Bytes &payload, int64_t pts,
             int64_t dts = -1, bool bounded = true)
    {
        Payload(pid, MakePes(streamId, payload, pts, dts, bounded));
    }

    void Append(const Bytes &bytes) { m_out.insert(m_out.end(), bytes.begin(), bytes.end()); }

    // Raw packet with a given header byte 3 (adaptation control and cc).
    void RawPacket(int pid, bool unitStart, uint8_t byte3, const Bytes &rest)
    {
        uint8_t pkt[188];
        memset(pkt, 0xff, sizeof(pkt));
        pkt[0] = 0x47;
        pkt[1] = uint8_t((unitStart ? 0x40 : 0) | ((pid >> 8) & 0x1f));
        pkt[2] = uint8_t(pid & 0xff);
        pkt[3] = byte3;
        memcpy(pkt + 4, rest.data(), std::min<size_t>(rest.size(), 184));
        m_out.insert(m_out.end(), pkt, pkt + 188);
    }

    std::map<int, uint8_t> m_cc;
};

// One video and one audio stream of program 1 behind PMT PID 0x100.
inline void WriteTables(TsWriter &w, uint16_t video = 0x101, uint16_t audio = 0x102,
                        uint16_t pmtPid = 0x100, uint8_t version = 0)
{
    w.Pat({ { 1, pmtPid } });
    w.Pmt(pmtPid, 1, video, { { 0x02, video, {} }, { 0x04, audio, {} } }, {}, version);
}

} // namespace tsbuild

#endif // ZORV_TEST_TSBUILDER_H
