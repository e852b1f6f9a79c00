#ifndef H264PARSER_H
#define H264PARSER_H

#include <cstdint>

#include <QString>

#include "zorvtvexp.h"
#include "recorders/framerate.h"

// Follows an Annex B H.264 elementary stream without decoding it: finds the
// NAL units, reads just enough of SPS, PPS, SEI and slice headers to tell
// where each picture (access unit) starts and whether it is a key frame, and
// keeps the picture size, cropping, aspect and timing of the sequence.
//
// The stream is fed in pieces of any size through addBytes(), each with an
// offset of the caller's choosing that the parser only copies. addBytes()
// stops at every frame start so that the caller can look at the state.
//
// Not thread-safe: one stream, one parser, one feeding thread.
class ZTV_PUBLIC H264Parser
{
  public:
    H264Parser(void);
    ~H264Parser();
    H264Parser(const H264Parser &) = delete;
    H264Parser &operator=(const H264Parser &) = delete;

    void Reset(void);

    uint32_t addBytes(const uint8_t *bytes, uint32_t byte_count,
                      uint64_t stream_offset);

    bool Changed(void) const { return m_changed; }
    bool FrameStarted(void) const { return m_frameStarted; }
    bool KeyFrameStarted(void) const { return m_keyFrameStarted; }
    uint64_t KeyFrameOffset(void) const { return m_keyFrameOffset; }

    char FieldType(void) const;

    uint32_t PictureWidth(void) const { return m_width; }
    uint32_t PictureHeight(void) const { return m_height; }
    uint32_t CroppedWidth(void) const;
    uint32_t CroppedHeight(void) const;

    // 0 unknown, 2 for 4:3, 3 for 16:9, 4 for 2.21:1, otherwise the display
    // aspect ratio times 1,000,000.
    uint32_t GetAspectRatio(void) const;

    double FrameRate(void) const;
    ::FrameRate FrameRateRatio(void) const;
    uint32_t TimeScale(void) const { return m_timeScale; }
    uint32_t UnitsInTick(void) const { return m_unitsInTick; }

    void SetIFramesAreKeyFrames(bool val) { m_iFramesAreKey = val; }

    static QString UnitTypeName(uint8_t type);

    // Reads a bare SPS payload (no start code, no header byte, no
    // emulation-prevention bytes) into this parser.
    void ParseSPSInfo(const uint8_t *sps, uint32_t size,
                      bool &interlaced, uint32_t &max_ref_frames);

  private:
    class BitReader;

    bool fillRBSP(const uint8_t *data, uint32_t count, bool found_start_code);
    void clearRBSP(void);
    void processUnit(bool complete);
    void openAccessUnit(void);
    bool isNewPicture(void);
    bool readSPS(BitReader &br);
    void readPPS(BitReader &br);
    void readSEI(BitReader &br);
    void readSliceHeader(BitReader &br);
    BitReader rbspReader(void) const;

    bool     m_unitPending {false};
    bool     m_changed {false};
    bool     m_recoveryKeyFrame {false};
    bool     m_isKeyFrame {false};
    bool     m_iFramesAreKey {true};

    uint32_t m_syncAccumulator {0xFFFFFFFF};
    uint8_t *m_rbspBuffer {nullptr};
    uint32_t m_rbspCapacity {0};
    uint32_t m_rbspLength {0};
    uint32_t m_zeroRun {0};
    bool     m_unitOpen {false};

    int32_t  m_prevFrameNum {-1};
    int32_t  m_frameNum {-1};
    int32_t  m_sliceType {10};
    int32_t  m_prevPpsId {-1};
    int32_t  m_ppsId {-1};
    int8_t   m_prevFieldPic {-1};
    int8_t   m_fieldPic {-1};
    int8_t   m_prevBottomField {-1};
    int8_t   m_bottomField {-1};
    uint8_t  m_prevRefIdc {111};
    uint8_t  m_refIdc {111};
    uint8_t  m_prevPocType {0};
    uint8_t  m_pocType {0};
    int32_t  m_prevPocLsb {0};
    int32_t  m_pocLsb {0};
    int32_t  m_prevDeltaPocBottom {0};
    int32_t  m_deltaPocBottom {0};
    int32_t  m_prevDeltaPoc[2] {0, 0};
    int32_t  m_deltaPoc[2] {0, 0};
    uint8_t  m_prevUnitType {0};
    uint8_t  m_unitType {0};
    uint32_t m_prevIdrPicId {65536};
    uint32_t m_idrPicId {65536};

    uint32_t m_log2MaxFrameNum {0};
    uint32_t m_log2MaxPocLsb {0};
    bool     m_deltaPocAlwaysZero {false};
    bool     m_separateColourPlane {false};
    int8_t   m_frameMbsOnly {-1};
    int8_t   m_pocPresent {-1};
    uint8_t  m_chromaFormatIdc {1};
    uint32_t m_numRefFrames {0};
    uint32_t m_width {0};
    uint32_t m_height {0};
    uint32_t m_cropLeft {0};
    uint32_t m_cropRight {0};
    uint32_t m_cropTop {0};
    uint32_t m_cropBottom {0};
    uint8_t  m_aspectRatioIdc {0};
    uint32_t m_sarWidth {0};
    uint32_t m_sarHeight {0};
    uint32_t m_unitsInTick {0};
    uint32_t m_timeScale {0};

    uint64_t m_unitOffset {0};
    uint64_t m_accessUnitOffset {0};
    uint64_t m_frameOffset {0};
    uint64_t m_keyFrameOffset {0};
    bool     m_frameStarted {false};
    bool     m_keyFrameStarted {false};
};

#endif // H264PARSER_H
