#include "audio/matrixdownmix.h"

namespace
{
constexpr float a = 0.7071068F; // 1/sqrt(2)
constexpr float b = 0.8164966F; // sqrt(2/3)
constexpr float c = 0.5773503F; // 1/sqrt(3)
constexpr float d = 0.4082483F; // 1/sqrt(6)

constexpr int kMaxIn = 8;

// Weight of each input channel on each output, by input channel count.
const float kStereoMatrix[kMaxIn + 1][kMaxIn][2] = {
    {}, {},
    // 2 channels
    {{1, 0}, {0, 1}},
    // 3 channels
    {{1, 0}, {0, 1}, {1, 1}},
    // 4 channels
    {{1, 0}, {0, 1}, {a, a}, {-a, a}},
    // 5 channels
    {{1, 0}, {0, 1}, {a, a}, {b, -c}, {-c, b}},
    // 6 channels (5.1)
    {{1, 0}, {0, 1}, {a, a}, {0, 0}, {b, -c}, {-c, b}},
    // 7 channels (6.1)
    {{1, 0}, {0, 1}, {a, a}, {0, 0}, {0.5F, 0.5F}, {b, -c}, {-c, b}},
    // 8 channels (7.1)
    {{1, 0}, {0, 1}, {a, a}, {0, 0}, {c, d}, {d, c}, {c, d}, {d, c}},
};

const float kSurroundMatrix[kMaxIn + 1][kMaxIn][6] = {
    {}, {}, {}, {}, {}, {},
    // 6 channels
    {{1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0},
     {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}},
    // 7 channels
    {{1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0},
     {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, a, a}, {0, 0, 0, 0, 1, 0},
     {0, 0, 0, 0, 0, 1}},
    // 8 channels
    {{1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0},
     {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, a, 0}, {0, 0, 0, 0, 0, a},
     {0, 0, 0, 0, a, 0}, {0, 0, 0, 0, 0, a}},
};

// Channel counts fixed at compile time, so each matrix unrolls fully.
template <int kIn, int kOut>
void Mix(float *dst, const float *src, int frames,
         const float (&matrix)[kMaxIn][kOut])
{
    for (int n = 0; n < frames; ++n)
    {
        for (int o = 0; o < kOut; ++o)
        {
            float sum = 0.0F;
            for (int i = 0; i < kIn; ++i)
                sum += src[i] * matrix[i][o];
            dst[o] = sum;
        }
        src += kIn;
        dst += kOut;
    }
}

template <int kOut>
bool MixFrom(int channels_in, float *dst, const float *src, int frames,
             const float (&matrices)[kMaxIn + 1][kMaxIn][kOut])
{
    switch (channels_in)
    {
        case 2:
            Mix<2>(dst, src, frames, matrices[2]);
            return true;
        case 3:
            Mix<3>(dst, src, frames, matrices[3]);
            return true;
        case 4:
            Mix<4>(dst, src, frames, matrices[4]);
            return true;
        case 5:
            Mix<5>(dst, src, frames, matrices[5]);
            return true;
        case 6:
            Mix<6>(dst, src, frames, matrices[6]);
            return true;
        case 7:
            Mix<7>(dst, src, frames, matrices[7]);
            return true;
        case 8:
            Mix<8>(dst, src, frames, matrices[8]);
            return true;
        default:
            return false;
    }
}
} // namespace

int MatrixDownmix(int channels_in, int channels_out, float *dst,
                  const float *src, int frames)
{
    // More than 8 inputs have no matrix; they are refused rather than read
    // past the tables.
    if (channels_in < channels_out || channels_in > kMaxIn)
        return -1;
    bool mixed = false;
    if (channels_out == 2)
        mixed = MixFrom(channels_in, dst, src, frames, kStereoMatrix);
    else if (channels_out == 6)
        mixed = MixFrom(channels_in, dst, src, frames, kSurroundMatrix);
    return mixed ? frames : -1;
}
