#ifndef DTVRECORDER_H
#define DTVRECORDER_H

// The recorder of one program of a digital transport stream. The stream
// data hands it the program's packets and a PAT and PMT rewritten for that
// program alone; it writes them into the recording's ring buffer from the
// first key frame on, checks continuity, watches the timestamps for gaps,
// counts frames and their duration and fills the key-frame maps.
//
// Abstract: the input-specific subclasses supply run(). All packet work
// runs on the thread of the stream handler that feeds the stream data.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include <QDateTime>
#include <QRecursiveMutex>
#include <QString>

#include "mpeg/atscstreamlisteners.h"
#include "mpeg/dvbstreamlisteners.h"
#include "mpeg/h264parser.h"
#include "mpeg/streamlisteners.h"
#include "mpeg/tspacket.h"
#include "recorders/recorderbase.h"

class MPEGStreamData;
class PESPacket;
class ProgramAssociationTable;
class ProgramMapTable;

class ZTV_PUBLIC DTVRecorder :
    public RecorderBase,
    public MPEGStreamListener,
    public MPEGSingleProgramStreamListener,
    public DVBMainStreamListener,
    public ATSCMainStreamListener,
    public TSPacketListener,
    public TSPacketListenerAV
{
  public:
    explicit DTVRecorder(TVRec *rec);
    ~DTVRecorder() override;

    // Held packets before the first key frame of a file are kept to this
    // many bytes; a video stream in which no picture is ever recognised
    // must not take the memory of the machine.
    static constexpr int kMaxHeldBytes = 4 * 1024 * 1024;

    void SetOption(const QString &name, const QString &value) override;
    void SetOption(const QString &name, int value) override;
    void SetVideoFilters(const QString & /*filters*/) override {}
    void ApplyProfileOptions(RecordingProfile *profile,
                             const QString &videodev,
                             const QString &audiodev,
                             const QString &vbidev) override;
    void Initialize(void) override {}
    void Reset(void) override;
    bool IsErrored(void) override { return !m_error.isEmpty(); }
    long long GetFramesWritten(void) override
    {
        return static_cast<long long>(m_framesWrittenCount);
    }
    int GetVideoDescriptor(void) override { return m_streamFd; }
    RecordingQuality *GetRecordingQuality(const RecordingInfo *r) const override;

    virtual void SetStreamData(MPEGStreamData *data);
    MPEGStreamData *GetStreamData(void) const { return m_streamData; }

    // MPEGStreamListener
    void HandlePAT(const ProgramAssociationTable *pat) override;
    void HandleCAT(const ConditionalAccessTable * /*cat*/) override {}
    void HandlePMT(uint32_t program_num, const ProgramMapTable *pmt) override;
    void HandleEncryptionStatus(uint32_t /*prog_num*/, bool /*enc*/) override {}

    // MPEGSingleProgramStreamListener
    void HandleSingleProgramPAT(ProgramAssociationTable *pat,
                                bool insert) override;
    void HandleSingleProgramPMT(ProgramMapTable *pmt, bool insert) override;

    // ATSCMainStreamListener
    void HandleSTT(const SystemTimeTable * /*stt*/) override { UpdateCAMClock(); }
    void HandleVCT(uint32_t /*tsid*/, const VirtualChannelTable * /*vct*/) override {}
    void HandleMGT(const MasterGuideTable * /*mgt*/) override {}

    // DVBMainStreamListener
    void HandleTDT(const TimeDateTable * /*tdt*/) override { UpdateCAMClock(); }
    void HandleNIT(const NetworkInformationTable * /*nit*/) override {}
    void HandleSDT(uint32_t /*tsid*/, const ServiceDescriptionTable * /*sdt*/) override {}

    // TSPacketListener
    bool ProcessTSPacket(const TSPacket &tspacket) override;
    // TSPacketListenerAV
    bool ProcessVideoTSPacket(const TSPacket &tspacket) override;
    bool ProcessAudioTSPacket(const TSPacket &tspacket) override;

    // The PTS or the DTS of the PES header whose start code ends just
    // before bufptr, bufsize bytes being readable there; -1 when absent.
    enum TimestampKind { kPTS, kDTS };
    static int64_t ExtractPESTimestamp(const uint8_t *bufptr, int bufsize,
                                       TimestampKind which);

    // Bytes that never reached the disk in the current file: those the
    // ring buffer refused, or its file writer dropped, whichever is more.
    uint64_t GetLostBytes(void) const;

  protected:
    virtual void ConnectStreamData(void);
    virtual QString GetSIStandard(void) const { return "mpeg"; }
    virtual void ForwardPMTToCAM(const ProgramMapTable * /*pmt*/) {}
    virtual void UpdateCAMClock(void) {}

    void ResetForNewFile(void) override;
    void ClearStatistics(void) override;
    void FinishRecording(void) override;

    void BufferedWrite(const TSPacket &tspacket, bool insert = false);
    bool ProcessAVTSPacket(const TSPacket &tspacket);
    void HandleTimestamps(int stream_id, int64_t pts, int64_t dts);
    void UpdateFramesWritten(void);

    // Key-frame finders.
    bool FindMPEG2Keyframes(const TSPacket *tspacket);
    bool FindH264Keyframes(const TSPacket *tspacket);
    bool FindAudioKeyframes(const TSPacket *tspacket);
    bool FindOtherKeyframes(const TSPacket *tspacket);
    void FindPSKeyFrames(const uint8_t *buffer, uint len);
    void MarkKeyframe(int64_t extra);
    void MarkH264Keyframe(void);

    QString DTVLOC(void) const;

    int               m_streamFd {-1};
    QString           m_recordingType {"all"};

    // Paces the synthetic key frames of programs without video.
    MsTimer           m_audioTimer;

    uint32_t          m_startCode {0xffffffff};
    int               m_firstKeyframe {-1};
    uint64_t          m_lastGopSeen {0};
    uint64_t          m_lastSeqSeen {0};
    uint64_t          m_lastKeyframeSeen {0};
    uint              m_audioBytesRemaining {0};
    uint              m_videoBytesRemaining {0};
    uint              m_otherBytesRemaining {0};

    int               m_progressiveSequence {0};
    int               m_repeatPict {0};

    bool              m_pesSynced {false};
    bool              m_seenSps {false};
    H264Parser        m_h264Parser;

    bool              m_waitForKeyframeOption {true};
    bool              m_hasWrittenOtherKeyframe {false};

    QString           m_error;

    MPEGStreamData   *m_streamData {nullptr};

    bool              m_bufferPackets {false};
    std::vector<unsigned char> m_payloadBuffer;

    // Guards the two input tables and the A/V flag.
    mutable QRecursiveMutex  m_pidLock;
    ProgramAssociationTable *m_inputPat {nullptr};
    ProgramMapTable         *m_inputPmt {nullptr};
    bool                     m_hasNoAV {false};

    std::array<uint8_t, 0x2000> m_streamId {};
    std::array<uint8_t, 0x2000> m_pidStatus {};
    std::array<uint8_t, 0x2000> m_continuityCounter {};
    static constexpr uint8_t kPayloadStartSeen = 0x02;

    std::vector<TSPacket> m_scratch;

    bool                      m_usePts {false};
    std::array<uint64_t, 256> m_tsCount {};
    std::array<int64_t, 256>  m_tsLast {};
    std::array<int64_t, 256>  m_tsFirst {};
    std::array<QDateTime, 256> m_tsFirstDt {};

    std::atomic<int>  m_packetCount {0};
    std::atomic<int>  m_continuityErrorCount {0};
    uint64_t          m_framesSeenCount {0};
    uint64_t          m_framesWrittenCount {0};
    double            m_totalDuration {0.0};   // ms
    double            m_tdBase {0.0};          // ms
    uint64_t          m_tdTickCount {0};
    FrameRate         m_tdTickFramerate {0, 1};

  private:
    bool CheckContinuity(uint32_t pid, uint32_t counter);
    void CountPacket(const TSPacket &tspacket, bool av);
    // One write to the ring buffer, counting what it did not store.
    void WriteToRingBuffer(const unsigned char *data, uint count);
    void FlushPayloadBuffer(void);
    void HoldPacket(const TSPacket &tspacket);
    QDateTime TimestampToDateTime(int stream_id, int64_t ts) const;
    void WriteTable(PESPacket *table, bool insert);

    // Lost writes of the current file; the writer's own record is counted
    // from where it stood when the file began.
    std::atomic<uint64_t> m_lostBytes {0};
    bool              m_writeFailing {false};
    std::atomic<const RingBuffer *> m_writerDropRingBuffer {nullptr};
    std::atomic<uint64_t> m_writerDropBase {0};
    bool              m_heldDropLogged {false};
};

#endif // DTVRECORDER_H
