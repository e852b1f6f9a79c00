// Feeds arbitrary bytes to the table demultiplexer, as a stream handler
// would, with listeners that follow the PAT to every PMT, start decryption
// tests and read the cache back. The first byte chooses the settings:
// bit 0 ignore CRC, bit 1 caching, bits 2-3 the desired program (none, 1,
// 2 or the first in the PAT), bit 4 the recording type; the second byte
// the size of the pieces the rest is fed in.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mpeg/mpegstreamdata.h"
#include "mpeg/mpegtables.h"
#include "mpeg/sctetables.h"
#include "mpeg/tspacket.h"
#include "fuzzcommon.h"

namespace {

class Follower : public MPEGStreamListener,
                 public MPEGSingleProgramStreamListener,
                 public TSPacketListener,
                 public TSPacketListenerAV
{
  public:
    explicit Follower(MPEGStreamData &sd) : m_sd(sd) {}

    void HandlePAT(const ProgramAssociationTable *pat) override
    {
        for (uint32_t i = 0; i < pat->ProgramCount() && i < 64; ++i)
            m_sd.AddListeningPID(pat->ProgramPID(i));
        (void)pat->toString();
    }
    void HandleCAT(const ConditionalAccessTable *cat) override
    {
        (void)cat->toString();
    }
    void HandlePMT(uint32_t, const ProgramMapTable *pmt) override
    {
        m_sd.TestDecryption(pmt);
        (void)pmt->toString();
    }
    void HandleEncryptionStatus(uint32_t pnum, bool) override
    {
        (void)m_sd.IsProgramDecrypted(pnum);
    }
    void HandleSplice(const SpliceInformationTable *sit) override
    {
        (void)sit->toString(1, 2);
        (void)sit->toStringXML(0, 1, 2);
    }
    void HandleSingleProgramPAT(ProgramAssociationTable *pat, bool) override
    {
        if (pat)
        {
            std::vector<TSPacket> pkts;
            pat->GetAsTSPackets(pkts, 0);
        }
    }
    void HandleSingleProgramPMT(ProgramMapTable *pmt, bool) override
    {
        if (pmt)
        {
            std::vector<TSPacket> pkts;
            pmt->GetAsTSPackets(pkts, 0);
        }
    }
    bool ProcessTSPacket(const TSPacket &) override { return true; }
    bool ProcessVideoTSPacket(const TSPacket &) override { return true; }
    bool ProcessAudioTSPacket(const TSPacket &) override { return true; }

  private:
    MPEGStreamData &m_sd;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 188 * 200)
        return 0;
    const uint8_t settings = data[0];
    const size_t piece = 1 + data[1] * 4;
    data += 2;
    size -= 2;

    static const int kDesired[4] = { -1, 1, 2, 0x10 };
    MPEGStreamData sd(kDesired[(settings >> 2) & 0x3], 1, (settings & 0x2) != 0);
    sd.SetIgnoreCRC((settings & 0x1) != 0);
    sd.SetRecordingType((settings & 0x10) ? "tv" : "all");
    for (uint32_t pid : { 0x10U, 0x11U, 0x12U, 0x14U, 0x1f0U, 0x1ffbU })
        sd.AddListeningPID(pid);

    Follower follower(sd);
    sd.AddMPEGListener(&follower);
    sd.AddMPEGSPListener(&follower);
    sd.AddWritingListener(&follower);
    sd.AddAVListener(&follower);

    // In pieces, keeping what each call leaves, as a stream handler does.
    std::vector<uint8_t> pending;
    size_t pos = 0;
    while (pos < size)
    {
        const size_t n = std::min(piece, size - pos);
        pending.insert(pending.end(), data + pos, data + pos + n);
        pos += n;
        int left = sd.ProcessData(pending.data(), int(pending.size()));
        if (left < 0 || size_t(left) > pending.size())
            __builtin_trap();
        pending.erase(pending.begin(), pending.end() - left);
        // Never let the leftover grow: a stream handler drops it.
        if (pending.size() >= 2 * TSPacket::kSize)
            pending.clear();
    }

    pat_vec_t pats = sd.GetCachedPATs();
    sd.ReturnCachedPATTables(pats);
    pmt_map_t pmts = sd.GetCachedPMTMap();
    sd.ReturnCachedPMTTables(pmts);
    (void)sd.HasCachedAllPMTs();
    sd.SetDesiredProgram(1);

    sd.RemoveMPEGListener(&follower);
    sd.RemoveMPEGSPListener(&follower);
    sd.RemoveWritingListener(&follower);
    sd.RemoveAVListener(&follower);
    return 0;
}
