#include "mpeg/h264parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "logging/zorvlogging.h"
#include "mpeg/startcode_p.h"

namespace
{
// Two transport packets of payload: enough for most parameter sets.
constexpr uint32_t kInitialCapacity = 376;
constexpr uint32_t kGrowthStep = 188;
// Bit reads past the collected bytes land in this padding of 0xFF bytes.
constexpr uint32_t kPaddingBytes = 16;
// A slice header always fits in this many RBSP bytes; the rest of the
// slice is of no interest.
constexpr uint32_t kSliceHeaderBytes = 256;
// Parameter sets and SEI are collected whole, but a unit larger than this
// is garbage (or an attack on our memory) and is dropped.
constexpr uint32_t kMaxUnitBytes = 64 * 1024;

enum NalUnitType : uint8_t
{
    kUnknown      = 0,
    kSlice        = 1,
    kSliceDPA     = 2,
    kSliceDPB     = 3,
    kSliceDPC     = 4,
    kSliceIDR     = 5,
    kSEI          = 6,
    kSPS          = 7,
    kPPS          = 8,
    kAUDelimiter  = 9,
    kEndSequence  = 10,
    kEndStream    = 11,
    kFillerData   = 12,
    kSPSExt       = 13,
    kNalUnitType14 = 14,
    kNalUnitType18 = 18,
};

constexpr uint32_t kSEIRecoveryPoint = 6;

bool isSliceUnit(uint8_t type)
{
    return type == kSlice || type == kSliceDPA || type == kSliceIDR;
}

bool isKeySliceType(int32_t slice_type)
{
    // I and SI, in both the "all slices of the picture" and single forms.
    return slice_type == 2 || slice_type == 4 ||
           slice_type == 7 || slice_type == 9;
}

} // namespace

// MSB-first reader of an RBSP. Reads never leave the data plus its
// padding; past that every bit reads as one, as the padding does, so a
// truncated or corrupt unit gives garbage values but never a fault.
class H264Parser::BitReader
{
  public:
    BitReader(const uint8_t *data, uint32_t bytes, uint32_t padding)
        : m_data(data),
          m_dataBits(uint64_t(bytes) * 8),
          m_limit((uint64_t(bytes) + padding) * 8)
    {
    }

    // Bits left of the data proper (negative once reading the padding).
    int64_t Remaining(void) const
    {
        return int64_t(m_dataBits) - int64_t(m_pos);
    }

    uint32_t Bit(void)
    {
        if (m_pos >= m_limit)
            return 1;
        uint32_t bit = (m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1;
        ++m_pos;
        return bit;
    }

    // 0 to 32 bits.
    uint32_t Bits(int count)
    {
        uint32_t val = 0;
        for (int i = 0; i < count; ++i)
            val = (val << 1) | Bit();
        return val;
    }

    void Skip(uint64_t count)
    {
        m_pos = (count >= m_limit - m_pos) ? m_limit : m_pos + count;
    }

    // ue(v) of up to 32 leading zeros; longer runs saturate.
    uint32_t UE(void)
    {
        int zeros = 0;
        while (zeros < 32 && Bit() == 0)
            ++zeros;
        if (zeros >= 32)
            return UINT32_MAX;
        uint64_t val = ((uint64_t(1) << zeros) - 1) + Bits(zeros);
        return uint32_t(std::min<uint64_t>(val, UINT32_MAX));
    }

    int32_t SE(void)
    {
        int64_t k = UE();
        int64_t val = (k & 1) ? (k + 1) / 2 : -(k / 2);
        return int32_t(std::clamp<int64_t>(val, INT32_MIN, INT32_MAX));
    }

    // The short ue(v) form: codes of up to 9 bits, values 0 to 30. A longer
    // code gives 31, which no caller takes for a valid value.
    uint32_t UE31(void)
    {
        int zeros = 0;
        while (zeros < 5 && Bit() == 0)
            ++zeros;
        if (zeros >= 5)
        {
            Skip(4);
            return 31;
        }
        return ((1U << zeros) - 1) + Bits(zeros);
    }

  private:
    const uint8_t *m_data;
    uint64_t       m_dataBits;
    uint64_t       m_limit;
    uint64_t       m_pos {0};
};

H264Parser::H264Parser(void)
{
    m_rbspBuffer = new (std::nothrow) uint8_t[kInitialCapacity];
    m_rbspCapacity = m_rbspBuffer ? kInitialCapacity : 0;
    Reset();
    m_iFramesAreKey = true;
    m_recoveryKeyFrame = false;
}

H264Parser::~H264Parser()
{
    delete [] m_rbspBuffer;
}

void H264Parser::Reset(void)
{
    m_unitPending = false;
    m_changed = false;
    m_isKeyFrame = false;
    m_syncAccumulator = 0xFFFFFFFF;
    clearRBSP();

    m_prevFrameNum = -1;
    m_frameNum = -1;
    m_sliceType = 10;
    m_prevPpsId = -1;
    m_ppsId = -1;
    m_prevFieldPic = -1;
    m_fieldPic = -1;
    m_prevBottomField = -1;
    m_bottomField = -1;
    m_prevRefIdc = 111;
    m_refIdc = 111;
    m_prevPocType = 0;
    m_pocType = 0;
    m_prevPocLsb = 0;
    m_pocLsb = 0;
    m_prevDeltaPocBottom = 0;
    m_deltaPocBottom = 0;
    m_prevDeltaPoc[0] = m_prevDeltaPoc[1] = 0;
    m_deltaPoc[0] = m_deltaPoc[1] = 0;
    m_prevUnitType = 0;
    m_unitType = 0;
    m_prevIdrPicId = 65536;
    m_idrPicId = 65536;

    m_log2MaxFrameNum = 0;
    m_log2MaxPocLsb = 0;
    m_deltaPocAlwaysZero = false;
    m_separateColourPlane = false;
    m_frameMbsOnly = -1;
    m_pocPresent = -1;
    m_chromaFormatIdc = 1;
    m_numRefFrames = 0;
    m_width = 0;
    m_height = 0;
    m_cropLeft = m_cropRight = m_cropTop = m_cropBottom = 0;
    m_aspectRatioIdc = 0;
    m_sarWidth = 0;
    m_sarHeight = 0;
    m_unitsInTick = 0;
    m_timeScale = 0;

    m_unitOffset = 0;
    m_accessUnitOffset = 0;
    m_frameOffset = 0;
    m_keyFrameOffset = 0;
    m_frameStarted = false;
    m_keyFrameStarted = false;
}

uint32_t H264Parser::addBytes(const uint8_t *bytes, uint32_t byte_count,
                              uint64_t stream_offset)
{
    m_changed = false;
    m_frameStarted = false;
    m_keyFrameStarted = false;

    if (!bytes)
        return 0;

    const uint8_t *p = bytes;
    const uint8_t *end = bytes + byte_count;

    while (p < end && !m_frameStarted)
    {
        const uint8_t *q = findStartCode(p, end, m_syncAccumulator);
        bool found = (m_syncAccumulator & 0xFFFFFF00) == 0x00000100;

        if (m_unitOpen)
        {
            if (!fillRBSP(p, uint32_t(q - p), found))
            {
                clearRBSP();
                return uint32_t(q - bytes);
            }
            // fillRBSP drops an oversized unit by closing it.
            if (m_unitOpen)
                processUnit(found);
        }

        p = q;
        if (!found)
            continue;

        clearRBSP();
        m_unitOffset = stream_offset;
        uint8_t header = m_syncAccumulator & 0xFF;
        m_unitType = header & 0x1F;
        m_refIdc = (header >> 5) & 0x3;

        bool malformed =
            (m_refIdc != 0 &&
             (m_unitType == kSEI || (m_unitType >= kAUDelimiter &&
                                     m_unitType <= kFillerData))) ||
            (m_refIdc == 0 && m_unitType == kSliceIDR);
        if (malformed)
        {
            LOG(VB_GENERAL, LOG_ERR,
                "H264Parser::addbytes: malformed NAL units");
            continue;
        }

        if (m_unitType == kSEI || m_unitType == kSPS ||
            m_unitType == kPPS || isSliceUnit(m_unitType))
        {
            m_unitOpen = true;
        }
        else if (m_unitType == kAUDelimiter ||
                 (m_unitType >= kNalUnitType14 &&
                  m_unitType <= kNalUnitType18))
        {
            openAccessUnit();
        }
    }

    return uint32_t(p - bytes);
}

bool H264Parser::fillRBSP(const uint8_t *data, uint32_t count,
                          bool found_start_code)
{
    const bool slice = isSliceUnit(m_unitType);
    const uint32_t limit = slice ? kSliceHeaderBytes : kMaxUnitBytes;

    // The buffer only ever holds what the limit allows; room for the next
    // unit's start code and header byte, which are collected and then
    // taken off again, is part of the count.
    uint32_t room = limit - std::min(limit, m_rbspLength);
    uint32_t wanted = std::min(count, room + 4);
    uint64_t required = uint64_t(m_rbspLength) + wanted + kPaddingBytes;
    if (m_rbspCapacity < required)
    {
        uint32_t capacity = uint32_t((required / kGrowthStep + 1) * kGrowthStep);
        auto *buffer = new (std::nothrow) uint8_t[capacity];
        if (!buffer)
        {
            LOG(VB_GENERAL, LOG_ERR,
                "H264Parser::fillRBSP: FAILED to allocate RBSP buffer!");
            return false;
        }
        if (m_rbspLength)
            memcpy(buffer, m_rbspBuffer, m_rbspLength);
        delete [] m_rbspBuffer;
        m_rbspBuffer = buffer;
        m_rbspCapacity = capacity;
    }

    bool truncated = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t byte = data[i];
        if (m_zeroRun < 2 || byte != 0x03)
        {
            if (m_rbspLength >= limit + 4)
            {
                truncated = true;
                break;
            }
            m_rbspBuffer[m_rbspLength++] = byte;
        }
        m_zeroRun = (byte == 0x00) ? m_zeroRun + 1 : 0;
        if (slice && m_rbspLength >= limit)
        {
            // The slice header is at hand; the start code that ends this
            // slice (if any) was not collected.
            truncated = true;
            break;
        }
    }

    if (truncated && !slice)
    {
        LOG(VB_GENERAL, LOG_WARNING,
            QString("H264Parser::fillRBSP: dropping %1 unit larger than "
                    "%2 bytes").arg(UnitTypeName(m_unitType)).arg(limit));
        clearRBSP();
        return true;
    }

    if (found_start_code && !truncated)
    {
        if (m_rbspLength >= 4)
        {
            m_rbspLength -= 4;
            while (m_rbspLength > 0 && m_rbspBuffer[m_rbspLength - 1] == 0x00)
                --m_rbspLength;
        }
        else
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("H264Parser::fillRBSP: Found start code, rbsp_index "
                        "is %1 but it should be >4").arg(m_rbspLength));
        }
    }

    memset(m_rbspBuffer + m_rbspLength, 0xFF, kPaddingBytes);
    return true;
}

void H264Parser::clearRBSP(void)
{
    m_rbspLength = 0;
    m_zeroRun = 0;
    m_unitOpen = false;
}

H264Parser::BitReader H264Parser::rbspReader(void) const
{
    return BitReader(m_rbspBuffer, m_rbspLength, kPaddingBytes);
}

void H264Parser::processUnit(bool complete)
{
    const bool slice = isSliceUnit(m_unitType);

    if (m_unitType == kSEI || m_unitType == kSPS || m_unitType == kPPS)
    {
        if (!complete)
            return;
        openAccessUnit();
        BitReader br = rbspReader();
        if (m_unitType == kSPS)
            readSPS(br);
        else if (m_unitType == kPPS)
            readPPS(br);
        else
            readSEI(br);
    }
    else if (slice)
    {
        if (!complete && m_rbspLength < kSliceHeaderBytes)
            return;
        BitReader br = rbspReader();
        readSliceHeader(br);
        if (isNewPicture())
            openAccessUnit();
    }

    m_unitOpen = false;

    if (m_unitPending && slice)
    {
        m_unitPending = false;
        m_changed = true;
        m_frameStarted = true;
        m_frameOffset = m_accessUnitOffset;
        if (m_isKeyFrame || m_recoveryKeyFrame)
        {
            m_keyFrameStarted = true;
            m_keyFrameOffset = m_accessUnitOffset;
        }
    }
}

void H264Parser::openAccessUnit(void)
{
    if (m_unitPending)
        return;
    m_unitPending = true;
    m_accessUnitOffset = m_unitOffset;
    m_recoveryKeyFrame = false;
}

bool H264Parser::isNewPicture(void)
{
    bool result = false;

    if (m_prevFrameNum == -1)
        result = false;
    else if (m_unitType != kSliceIDR && m_frameNum != m_prevFrameNum)
        result = true;
    else if (m_prevPpsId != -1 && m_ppsId != m_prevPpsId)
        result = true;
    else if (m_fieldPic != m_prevFieldPic)
        result = true;
    else if (m_bottomField != -1 && m_prevBottomField != -1 &&
             m_bottomField != m_prevBottomField)
        result = true;
    else if ((m_refIdc == 0 || m_prevRefIdc == 0) && m_refIdc != m_prevRefIdc)
        result = true;
    else if (m_pocType == 0 && m_prevPocType == 0 &&
             (m_pocLsb != m_prevPocLsb ||
              m_deltaPocBottom != m_prevDeltaPocBottom))
        result = true;
    else if (m_pocType == 1 && m_prevPocType == 1 &&
             (m_deltaPoc[0] != m_prevDeltaPoc[0] ||
              m_deltaPoc[1] != m_prevDeltaPoc[1]))
        result = true;
    else if ((m_unitType == kSliceIDR || m_prevUnitType == kSliceIDR) &&
             m_unitType != m_prevUnitType)
        result = true;
    else if (m_unitType == kSliceIDR && m_prevUnitType == kSliceIDR &&
             m_idrPicId != m_prevIdrPicId)
        result = true;

    m_prevFrameNum = m_frameNum;
    m_prevPpsId = m_ppsId;
    m_prevFieldPic = m_fieldPic;
    m_prevBottomField = m_bottomField;
    m_prevRefIdc = m_refIdc;
    m_prevPocType = m_pocType;
    m_prevPocLsb = m_pocLsb;
    m_prevDeltaPocBottom = m_deltaPocBottom;
    m_prevDeltaPoc[0] = m_deltaPoc[0];
    m_prevDeltaPoc[1] = m_deltaPoc[1];
    m_prevUnitType = m_unitType;
    m_prevIdrPicId = m_idrPicId;

    return result;
}

void H264Parser::readSliceHeader(BitReader &br)
{
    m_isKeyFrame = false;
    if (m_log2MaxFrameNum == 0 || m_pocPresent == -1)
        return;

    br.UE(); // first_mb_in_slice
    m_sliceType = int32_t(br.UE31());
    m_ppsId = int32_t(std::min<uint32_t>(br.UE(), INT32_MAX));
    if (m_separateColourPlane)
        br.Bits(2); // colour_plane_id
    m_frameNum = int32_t(br.Bits(int(m_log2MaxFrameNum)));

    if (m_frameMbsOnly == 0)
    {
        m_fieldPic = int8_t(br.Bit());
        m_bottomField = m_fieldPic ? int8_t(br.Bit()) : 0;
    }
    else
    {
        m_fieldPic = 0;
        m_bottomField = -1;
    }

    if (m_unitType == kSliceIDR)
    {
        m_idrPicId = br.UE();
        m_isKeyFrame = true;
    }
    else
    {
        m_isKeyFrame = m_iFramesAreKey && isKeySliceType(m_sliceType);
    }

    if (m_pocType == 0)
    {
        m_pocLsb = int32_t(br.Bits(int(m_log2MaxPocLsb)));
        if (m_pocPresent == 1 && m_fieldPic == 0)
            m_deltaPocBottom = br.SE();
        else
            m_deltaPocBottom = 0;
    }
    else
    {
        m_deltaPocBottom = 0;
    }

    if (m_deltaPocAlwaysZero)
    {
        m_deltaPoc[0] = m_deltaPoc[1] = 0;
    }
    else if (m_pocType == 1)
    {
        m_deltaPoc[0] = br.SE();
        if (m_pocPresent == 1 && m_fieldPic == 0)
            m_deltaPoc[1] = br.SE();
        else
            m_deltaPoc[1] = 0;
    }
}

bool H264Parser::readSPS(BitReader &br)
{
    // Everything is read into locals first, so that a rejected SPS leaves
    // the sequence of the previous one in force.
    uint8_t  chromaFormatIdc     = m_chromaFormatIdc;
    bool     separateColourPlane = m_separateColourPlane;
    uint32_t log2MaxPocLsb       = m_log2MaxPocLsb;
    bool     deltaPocAlwaysZero  = m_deltaPocAlwaysZero;
    uint32_t cropLeft = 0;
    uint32_t cropRight = 0;
    uint32_t cropTop = 0;
    uint32_t cropBottom = 0;

    uint32_t profile = br.Bits(8);
    br.Bits(4); // constraint_set0_flag .. constraint_set3_flag
    br.Bits(4); // constraint_set4_flag, constraint_set5_flag, reserved
    br.Bits(8); // level_idc
    br.UE();    // seq_parameter_set_id

    switch (profile)
    {
        case 100: case 110: case 122: case 244: case 44:
        case 83:  case 86:  case 118: case 128:
        {
            uint32_t idc = br.UE();
            if (idc > 3)
            {
                LOG(VB_RECORD, LOG_WARNING,
                    QString("H264Parser: SPS with chroma_format_idc %1 "
                            "ignored").arg(idc));
                return false;
            }
            chromaFormatIdc = uint8_t(idc);
            if (chromaFormatIdc == 3)
                separateColourPlane = br.Bit();
            br.UE();  // bit_depth_luma_minus8
            br.UE();  // bit_depth_chroma_minus8
            br.Bit(); // qpprime_y_zero_transform_bypass_flag
            if (br.Bit()) // seq_scaling_matrix_present_flag
            {
                int lists = (chromaFormatIdc == 3) ? 12 : 8;
                for (int idx = 0; idx < lists; ++idx)
                {
                    if (!br.Bit()) // seq_scaling_list_present_flag
                        continue;
                    int size = (idx < 6) ? 16 : 64;
                    int64_t last = 8;
                    int64_t next = 8;
                    for (int j = 0; j < size && next != 0; ++j)
                    {
                        next = (last + br.SE() + 256) % 256;
                        if (next != 0)
                            last = next;
                    }
                }
            }
            break;
        }
        default:
            break;
    }

    uint32_t frameNumBits = br.UE();
    if (frameNumBits > 12)
    {
        LOG(VB_RECORD, LOG_WARNING,
            QString("H264Parser: SPS with log2_max_frame_num_minus4 %1 "
                    "ignored").arg(frameNumBits));
        return false;
    }
    uint32_t log2MaxFrameNum = frameNumBits + 4;

    uint32_t pocType = br.UE();
    if (pocType == 0)
    {
        uint32_t pocBits = br.UE();
        if (pocBits > 12)
        {
            LOG(VB_RECORD, LOG_WARNING,
                QString("H264Parser: SPS with log2_max_pic_order_cnt_lsb_"
                        "minus4 %1 ignored").arg(pocBits));
            return false;
        }
        log2MaxPocLsb = pocBits + 4;
    }
    else if (pocType == 1)
    {
        deltaPocAlwaysZero = br.Bit();
        br.SE(); // offset_for_non_ref_pic
        br.SE(); // offset_for_top_to_bottom_field
        uint32_t cycle = br.UE();
        if (cycle > 255)
        {
            LOG(VB_RECORD, LOG_WARNING,
                QString("H264Parser: SPS with num_ref_frames_in_pic_order_"
                        "cnt_cycle %1 ignored").arg(cycle));
            return false;
        }
        for (uint32_t i = 0; i < cycle; ++i)
            br.SE(); // offset_for_ref_frame[i]
    }

    uint32_t numRefFrames = br.UE();
    br.Bit(); // gaps_in_frame_num_value_allowed_flag
    uint32_t width = (br.UE() + 1) * 16;
    uint32_t height = (br.UE() + 1) * 16;
    auto frameMbsOnly = int8_t(br.Bit());
    if (!frameMbsOnly)
    {
        height *= 2;
        br.Bit(); // mb_adaptive_frame_field_flag
    }
    br.Bit(); // direct_8x8_inference_flag
    if (br.Bit()) // frame_cropping_flag
    {
        cropLeft = br.UE();
        cropRight = br.UE();
        cropTop = br.UE();
        cropBottom = br.UE();
    }

    m_chromaFormatIdc = chromaFormatIdc;
    m_separateColourPlane = separateColourPlane;
    m_log2MaxFrameNum = log2MaxFrameNum;
    m_pocType = uint8_t(pocType);
    m_log2MaxPocLsb = log2MaxPocLsb;
    m_deltaPocAlwaysZero = deltaPocAlwaysZero;
    m_numRefFrames = numRefFrames;
    m_width = width;
    m_height = height;
    m_frameMbsOnly = frameMbsOnly;
    m_cropLeft = cropLeft;
    m_cropRight = cropRight;
    m_cropTop = cropTop;
    m_cropBottom = cropBottom;

    if (br.Bit()) // vui_parameters_present_flag
    {
        // Only fixed-width fields and a bounded number of codes follow,
        // nothing here can make the SPS invalid.
        if (br.Bit()) // aspect_ratio_info_present_flag
        {
            m_aspectRatioIdc = uint8_t(br.Bits(8));
            if (m_aspectRatioIdc == 255)
            {
                m_sarWidth = br.Bits(16);
                m_sarHeight = br.Bits(16);
            }
        }
        else
        {
            m_sarWidth = m_sarHeight = 0;
        }

        if (br.Bit()) // overscan_info_present_flag
            br.Bit(); // overscan_appropriate_flag

        if (br.Bit()) // video_signal_type_present_flag
        {
            br.Bits(3); // video_format
            br.Bit();   // video_full_range_flag
            if (br.Bit()) // colour_description_present_flag
                br.Bits(24);
        }

        if (br.Bit()) // chroma_loc_info_present_flag
        {
            br.UE(); // chroma_sample_loc_type_top_field
            br.UE(); // chroma_sample_loc_type_bottom_field
        }

        if (br.Bit()) // timing_info_present_flag
        {
            m_unitsInTick = br.Bits(32);
            m_timeScale = br.Bits(32);
            br.Bit(); // fixed_frame_rate_flag
        }
    }

    return true;
}

void H264Parser::readPPS(BitReader &br)
{
    m_ppsId = int32_t(std::min<uint32_t>(br.UE(), INT32_MAX));
    br.UE();  // seq_parameter_set_id
    br.Bit(); // entropy_coding_mode_flag
    m_pocPresent = int8_t(br.Bit());
}

void H264Parser::readSEI(BitReader &br)
{
    while (br.Remaining() > 23)
    {
        // Both fields are runs of 0xFF bytes (255 each) ended by one other
        // byte; a unit that ends inside a run ends the messages.
        uint32_t type = 0;
        uint32_t byte = 0xFF;
        while (byte == 0xFF)
        {
            if (br.Remaining() < 8)
                return;
            byte = br.Bits(8);
            type += byte;
        }

        uint32_t size = 0;
        byte = 0xFF;
        while (byte == 0xFF)
        {
            if (br.Remaining() < 8)
                return;
            byte = br.Bits(8);
            size += byte;
        }

        if (type == kSEIRecoveryPoint)
        {
            uint32_t recovery_frame_cnt = br.UE();
            br.Bit();   // exact_match_flag
            br.Bit();   // broken_link_flag
            br.Bits(2); // changing_slice_group_idc
            m_recoveryKeyFrame = (recovery_frame_cnt == 0);
            return;
        }

        br.Skip(uint64_t(size) * 8);
    }
}

char H264Parser::FieldType(void) const
{
    if (m_bottomField == -1)
        return 'F';
    return m_bottomField ? 'B' : 'T';
}

namespace
{
struct CropUnits
{
    uint64_t x;
    uint64_t y;
};
} // namespace

// H.264 7.4.2.1.1: frame_crop_*_offset count in units of the chroma
// sampling, doubled vertically for sequences that code fields.
static CropUnits cropUnits(bool separateColourPlane, uint8_t chromaFormatIdc,
                           int8_t frameMbsOnly)
{
    uint8_t chromaArrayType = separateColourPlane ? 0 : chromaFormatIdc;
    uint64_t fieldFactor = frameMbsOnly ? 1 : 2;
    if (chromaArrayType == 0)
        return { 1, fieldFactor };
    return { chromaFormatIdc == 3 ? 1U : 2U,
             fieldFactor * (chromaFormatIdc == 1 ? 2 : 1) };
}

uint32_t H264Parser::CroppedWidth(void) const
{
    CropUnits units = cropUnits(m_separateColourPlane, m_chromaFormatIdc,
                                m_frameMbsOnly);
    uint64_t crop = units.x * (uint64_t(m_cropLeft) + m_cropRight);
    return crop < m_width ? uint32_t(m_width - crop) : 0;
}

uint32_t H264Parser::CroppedHeight(void) const
{
    CropUnits units = cropUnits(m_separateColourPlane, m_chromaFormatIdc,
                                m_frameMbsOnly);
    uint64_t crop = units.y * (uint64_t(m_cropTop) + m_cropBottom);
    return crop < m_height ? uint32_t(m_height - crop) : 0;
}

uint32_t H264Parser::GetAspectRatio(void) const
{
    // A crop that leaves nothing of the picture says nothing about its
    // shape.
    uint32_t width = CroppedWidth();
    uint32_t height = CroppedHeight();
    if (width == 0 || height == 0)
        return 0;

    double aspect = double(width) / double(height);

    // H.264 Table E-1, sample aspect ratios of indexes 2 to 16.
    static const double kSampleAspect[17] =
    {
        0.0, 1.0,
        12.0 / 11.0, 10.0 / 11.0, 16.0 / 11.0, 40.0 / 33.0,
        24.0 / 11.0, 20.0 / 11.0, 32.0 / 11.0, 80.0 / 33.0,
        18.0 / 11.0, 15.0 / 11.0, 64.0 / 33.0, 160.0 / 99.0,
        4.0 / 3.0, 3.0 / 2.0, 2.0
    };

    if (m_aspectRatioIdc >= 2 && m_aspectRatioIdc <= 16)
    {
        aspect *= kSampleAspect[m_aspectRatioIdc];
    }
    else if (m_aspectRatioIdc == 255)
    {
        if (m_sarHeight)
            aspect *= double(m_sarWidth) / double(m_sarHeight);
        else
            aspect = 0.0;
    }

    if (aspect == 0.0)
        return 0;
    if (std::fabs(aspect - 4.0 / 3.0) < 0.00001)
        return 2;
    if (std::fabs(aspect - 16.0 / 9.0) < 0.00001)
        return 3;
    if (std::fabs(aspect - 2.21) < 0.00001)
        return 4;

    double scaled = aspect * 1000000.0;
    if (scaled >= double(UINT32_MAX))
        return UINT32_MAX;
    return uint32_t(scaled);
}

double H264Parser::FrameRate(void) const
{
    if (m_unitsInTick == 0)
        return 0.0;
    uint64_t millis = uint64_t(m_timeScale) * 500 / m_unitsInTick;
    return double(millis) / 1000.0;
}

::FrameRate H264Parser::FrameRateRatio(void) const
{
    if (m_unitsInTick == 0)
        return ::FrameRate(0, 1);
    if (m_timeScale & 1)
    {
        uint64_t den = uint64_t(m_unitsInTick) * 2;
        // Below one frame in 2^31 s: no real stream, call it unknown.
        if (den > UINT32_MAX)
            return ::FrameRate(0, 1);
        return ::FrameRate(m_timeScale, uint32_t(den));
    }
    return ::FrameRate(m_timeScale / 2, m_unitsInTick);
}

QString H264Parser::UnitTypeName(uint8_t type)
{
    static const char *const kNames[] =
    {
        "UNKNOWN", "SLICE", "SLICE_DPA", "SLICE_DPB", "SLICE_DPC",
        "SLICE_IDR", "SEI", "SPS", "PPS", "AU_DELIMITER", "END_SEQUENCE",
        "END_STREAM", "FILLER_DATA", "SPS_EXT"
    };
    if (type < sizeof(kNames) / sizeof(kNames[0]))
        return QString(kNames[type]);
    return QString("OTHER");
}

void H264Parser::ParseSPSInfo(const uint8_t *sps, uint32_t size,
                              bool &interlaced, uint32_t &max_ref_frames)
{
    BitReader br(sps, sps ? size : 0, 0);
    readSPS(br);
    interlaced = (m_frameMbsOnly == 0);
    max_ref_frames = m_numRefFrames;
}
