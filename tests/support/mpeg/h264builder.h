#ifndef ZORV_TEST_H264BUILDER_H
#define ZORV_TEST_H264BUILDER_H

// Writes H.264 NAL units bit by bit, so that the parser tests control every
// field of the parameter sets, SEI messages and slice headers they feed.

#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

class BitWriter
{
  public:
    void Bits(uint64_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            Bit((value >> i) & 1);
    }

    void Bit(uint32_t bit)
    {
        if (m_used == 0)
            m_bytes.push_back(0);
        if (bit)
            m_bytes.back() |= uint8_t(0x80 >> m_used);
        m_used = (m_used + 1) & 7;
    }

    void UE(uint32_t value)
    {
        uint64_t code = uint64_t(value) + 1;
        int length = 0;
        while ((code >> length) > 1)
            ++length;
        Bits(0, length);
        Bits(code, length + 1);
    }

    void SE(int32_t value)
    {
        if (value > 0)
            UE(uint32_t(2 * int64_t(value) - 1));
        else
            UE(uint32_t(-2 * int64_t(value)));
    }

    // rbsp_trailing_bits: a stop bit and zeros up to the byte boundary.
    void Trailing(void)
    {
        Bit(1);
        while (m_used != 0)
            Bit(0);
    }

    void Byte(uint8_t byte) { Bits(byte, 8); }

    const Bytes &Data(void) const { return m_bytes; }

  private:
    Bytes m_bytes;
    int   m_used {0};
};

// Start code, header byte and the RBSP with emulation-prevention bytes
// inserted as an encoder would.
inline Bytes MakeNal(uint8_t ref_idc, uint8_t type, const Bytes &rbsp,
                     bool zero_byte = true)
{
    Bytes out;
    if (zero_byte)
        out.push_back(0);
    out.insert(out.end(), { 0, 0, 1, uint8_t((ref_idc << 5) | type) });
    int zeros = 0;
    for (uint8_t byte : rbsp)
    {
        if (zeros >= 2 && byte <= 3)
        {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(byte);
        zeros = (byte == 0) ? zeros + 1 : 0;
    }
    return out;
}

// Start code and header byte followed by the bytes exactly as given.
inline Bytes MakeRawNal(uint8_t ref_idc, uint8_t type, const Bytes &payload)
{
    Bytes out { 0, 0, 0, 1, uint8_t((ref_idc << 5) | type) };
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

struct SpsParams
{
    uint32_t profile {77};
    uint32_t chromaFormatIdc {1};     // written for the high profiles only
    uint32_t widthMbs {45};           // 720
    uint32_t heightMapUnits {36};     // 576
    bool     frameMbsOnly {true};
    uint32_t log2MaxFrameNumMinus4 {0};
    uint32_t pocType {0};
    uint32_t log2MaxPocLsbMinus4 {2};
    uint32_t pocCycle {0};            // for poc type 1
    uint32_t numRefFrames {1};
    bool     crop {false};
    uint32_t cropLeft {0}, cropRight {0}, cropTop {0}, cropBottom {0};
    bool     vui {false};
    int      aspectRatioIdc {-1};     // -1: no aspect information
    uint32_t sarWidth {0}, sarHeight {0};
    bool     timing {false};
    uint32_t unitsInTick {0}, timeScale {0};
};

inline Bytes MakeSpsRbsp(const SpsParams &sps)
{
    BitWriter bw;
    bw.Byte(uint8_t(sps.profile));
    bw.Byte(0);  // constraint flags
    bw.Byte(40); // level_idc
    bw.UE(0);    // seq_parameter_set_id
    if (sps.profile == 100 || sps.profile == 110 || sps.profile == 122 ||
        sps.profile == 244 || sps.profile == 44 || sps.profile == 83 ||
        sps.profile == 86 || sps.profile == 118 || sps.profile == 128)
    {
        bw.UE(sps.chromaFormatIdc);
        if (sps.chromaFormatIdc == 3)
            bw.Bit(0); // separate_colour_plane_flag
        bw.UE(0);
        bw.UE(0);
        bw.Bit(0);
        bw.Bit(0); // seq_scaling_matrix_present_flag
    }
    bw.UE(sps.log2MaxFrameNumMinus4);
    bw.UE(sps.pocType);
    if (sps.pocType == 0)
    {
        bw.UE(sps.log2MaxPocLsbMinus4);
    }
    else if (sps.pocType == 1)
    {
        bw.Bit(0);
        bw.SE(0);
        bw.SE(0);
        bw.UE(sps.pocCycle);
        for (uint32_t i = 0; i < sps.pocCycle && i < 300; ++i)
            bw.SE(1);
    }
    bw.UE(sps.numRefFrames);
    bw.Bit(0);
    bw.UE(sps.widthMbs - 1);
    bw.UE(sps.heightMapUnits - 1);
    bw.Bit(sps.frameMbsOnly);
    if (!sps.frameMbsOnly)
        bw.Bit(1); // mb_adaptive_frame_field_flag
    bw.Bit(1);     // direct_8x8_inference_flag
    bw.Bit(sps.crop);
    if (sps.crop)
    {
        bw.UE(sps.cropLeft);
        bw.UE(sps.cropRight);
        bw.UE(sps.cropTop);
        bw.UE(sps.cropBottom);
    }
    bw.Bit(sps.vui);
    if (sps.vui)
    {
        bw.Bit(sps.aspectRatioIdc >= 0);
        if (sps.aspectRatioIdc >= 0)
        {
            bw.Byte(uint8_t(sps.aspectRatioIdc));
            if (sps.aspectRatioIdc == 255)
            {
                bw.Bits(sps.sarWidth, 16);
                bw.Bits(sps.sarHeight, 16);
            }
        }
        bw.Bit(0); // overscan_info_present_flag
        bw.Bit(1); // video_signal_type_present_flag
        bw.Bits(5, 3);
        bw.Bit(0);
        bw.Bit(1); // colour_description_present_flag
        bw.Bits(0x010101, 24);
        bw.Bit(0); // chroma_loc_info_present_flag
        bw.Bit(sps.timing);
        if (sps.timing)
        {
            bw.Bits(sps.unitsInTick, 32);
            bw.Bits(sps.timeScale, 32);
            bw.Bit(1);
        }
        bw.Bit(0); // nal_hrd_parameters_present_flag
        bw.Bit(0); // vcl_hrd_parameters_present_flag
        bw.Bit(0); // pic_struct_present_flag
        bw.Bit(0); // bitstream_restriction_flag
    }
    bw.Trailing();
    return bw.Data();
}

inline Bytes MakeSps(const SpsParams &sps)
{
    return MakeNal(3, 7, MakeSpsRbsp(sps));
}

inline Bytes MakePps(bool bottom_field_pic_order_present = false)
{
    BitWriter bw;
    bw.UE(0);  // pic_parameter_set_id
    bw.UE(0);  // seq_parameter_set_id
    bw.Bit(0); // entropy_coding_mode_flag
    bw.Bit(bottom_field_pic_order_present);
    bw.UE(0);  // num_slice_groups_minus1
    bw.UE(0);
    bw.UE(0);
    bw.Bit(0);
    bw.Bits(0, 2);
    bw.SE(0);
    bw.SE(0);
    bw.SE(0);
    bw.Bit(1);
    bw.Bit(0);
    bw.Bit(0);
    bw.Trailing();
    return MakeNal(3, 8, bw.Data());
}

struct SliceParams
{
    uint8_t  unitType {1};
    uint8_t  refIdc {2};
    uint32_t sliceType {5};      // P
    uint32_t frameNum {0};
    uint32_t log2MaxFrameNum {4};
    uint32_t log2MaxPocLsb {6};
    bool     fieldsAllowed {false};
    bool     fieldPic {false};
    bool     bottomField {false};
    uint32_t idrPicId {0};
    uint32_t pocLsb {0};
    bool     pocBottomPresent {false}; // the PPS says so
    uint32_t firstMb {0};
    int      dataBytes {40};     // slice data after the header
};

inline Bytes MakeSlice(const SliceParams &s)
{
    BitWriter bw;
    bw.UE(s.firstMb);
    bw.UE(s.sliceType);
    bw.UE(0); // pic_parameter_set_id
    bw.Bits(s.frameNum, int(s.log2MaxFrameNum));
    if (s.fieldsAllowed)
    {
        bw.Bit(s.fieldPic);
        if (s.fieldPic)
            bw.Bit(s.bottomField);
    }
    if (s.unitType == 5)
        bw.UE(s.idrPicId);
    bw.Bits(s.pocLsb, int(s.log2MaxPocLsb));
    if (s.pocBottomPresent && !s.fieldPic)
        bw.SE(0); // delta_pic_order_cnt_bottom
    // Stand-in for the macroblock data: never a start code.
    for (int i = 0; i < s.dataBytes; ++i)
        bw.Byte(uint8_t(0x40 + (i * 7) % 150));
    bw.Trailing();
    return MakeNal(s.refIdc, s.unitType, bw.Data());
}

// One SEI message: payload type, payload size (both in the 0xFF run form)
// and the payload bytes.
inline void AppendSeiMessage(Bytes &rbsp, uint32_t type, const Bytes &payload)
{
    for (; type >= 255; type -= 255)
        rbsp.push_back(0xFF);
    rbsp.push_back(uint8_t(type));
    uint32_t size = uint32_t(payload.size());
    for (; size >= 255; size -= 255)
        rbsp.push_back(0xFF);
    rbsp.push_back(uint8_t(size));
    rbsp.insert(rbsp.end(), payload.begin(), payload.end());
}

inline Bytes RecoveryPointPayload(uint32_t recovery_frame_cnt)
{
    BitWriter bw;
    bw.UE(recovery_frame_cnt);
    bw.Bit(1);     // exact_match_flag
    bw.Bit(0);     // broken_link_flag
    bw.Bits(0, 2); // changing_slice_group_idc
    bw.Trailing();
    return bw.Data();
}

inline Bytes MakeRecoverySei(uint32_t recovery_frame_cnt, uint8_t ref_idc = 0)
{
    Bytes rbsp;
    // A message before the recovery point, which has to be skipped.
    AppendSeiMessage(rbsp, 5, Bytes(20, 0x5A));
    AppendSeiMessage(rbsp, 6, RecoveryPointPayload(recovery_frame_cnt));
    rbsp.push_back(0x80);
    return MakeNal(ref_idc, 6, rbsp);
}

inline Bytes MakeAud(void)
{
    return MakeNal(0, 9, { 0x10 });
}

inline void Append(Bytes &out, const Bytes &more)
{
    out.insert(out.end(), more.begin(), more.end());
}

#endif // ZORV_TEST_H264BUILDER_H
