#include "audio/freesurround.h"

#include <algorithm>
#include <vector>

#include "audio/surrounddecoder.h"
#include "logging/zorvlogging.h"

namespace
{
// The decoder's block; the matrices and the decoder's hop work in halves.
constexpr unsigned kBlockSize = 8192;
constexpr unsigned kHalf = kBlockSize / 2;
// -3 dB
constexpr float kM3dB = 0.70710677F;
} // namespace

// Output of the passive matrices, one half block per channel.
struct SurroundBuffers
{
    explicit SurroundBuffers(unsigned size)
        : l(size), r(size), c(size), ls(size), rs(size), lfe(size),
          rls(size), rrs(size)
    {
    }

    void clear()
    {
        for (auto *b : {&l, &r, &c, &ls, &rs, &lfe, &rls, &rrs})
            std::fill(b->begin(), b->end(), 0.0F);
    }

    std::vector<float> l, r, c, ls, rs, lfe, rls, rrs;
};

FreeSurround::FreeSurround(unsigned sampleRate, bool movieMode,
                           UpmixMode mode)
    : m_sampleRate(sampleRate), m_upmixMode(mode)
{
    LOG(VB_AUDIO, LOG_DEBUG,
        QString("FreeSurround::FreeSurround rate %1 moviemode %2")
            .arg(sampleRate)
            .arg(movieMode));

    if (movieMode)
    {
        m_params.phaseMode = 1;
        m_params.centreWidth = 25;
    }
    else
    {
        m_params.centreWidth = 65;
    }
    m_params.dimension = 0;

    if (mode == kUpmixSimpleSteering)
        m_params.steering = 0;
    else if (mode == kUpmixLinearSteering)
        m_params.steering = 1;

    m_buffers = new SurroundBuffers(kHalf);
    openDecoder();

    LOG(VB_AUDIO, LOG_DEBUG, QString("FreeSurround::FreeSurround done"));
}

FreeSurround::~FreeSurround()
{
    LOG(VB_AUDIO, LOG_DEBUG, QString("FreeSurround::~FreeSurround"));
    closeDecoder();
    delete m_buffers;
    m_buffers = nullptr;
    LOG(VB_AUDIO, LOG_DEBUG, QString("FreeSurround::~FreeSurround done"));
}

void FreeSurround::openDecoder()
{
    if (!m_decoder)
    {
        m_decoder = new SurroundDecoder(kBlockSize);
        m_decoder->flush();
        m_buffers->clear();
        m_decoder->setSampleRate(m_sampleRate);
    }
    applyParams();
}

void FreeSurround::closeDecoder()
{
    delete m_decoder;
    m_decoder = nullptr;
}

void FreeSurround::applyParams()
{
    if (!m_decoder)
        return;
    m_decoder->setSteeringMode(m_params.steering != 0);
    m_decoder->setPhaseMode(m_params.phaseMode);
    m_decoder->setSurroundCoefficients(m_params.coeffA, m_params.coeffB);
    m_decoder->setSeparation(m_params.frontSeparation / 100.0F,
                             m_params.rearSeparation / 100.0F);
}

void FreeSurround::processBlock()
{
    if (!m_decoder)
        return;
    // A failed block must not take the output down; the counts move on as
    // if it had been decoded.
    try
    {
        m_decoder->decode(m_params.centreWidth / 100.0F,
                          m_params.dimension / 100.0F, 1.0F);
    }
    catch (...)
    {
    }
}

unsigned FreeSurround::putFrames(const float *frames, unsigned count,
                                 unsigned channels)
{
    unsigned ic = m_inCount;
    unsigned n = count;
    unsigned i = 0;
    bool process = true;

    if (m_upmixMode != kUpmixPassive && ic + n > kHalf)
        n = kHalf - ic;

    const bool passive = m_upmixMode == kUpmixPassive ||
                         m_upmixMode == kUpmixPassiveCopy;
    SurroundBuffers &b = *m_buffers;
    float **in = m_decoder->inputBuffers();
    const float *s = frames;

    switch (channels)
    {
        case 1:
            if (passive)
            {
                for (; i < n && ic < kHalf; ++i, ++ic, ++s)
                {
                    float v = s[0] * 0.5F;
                    b.l[ic] = b.r[ic] = b.c[ic] = b.ls[ic] = b.rs[ic] = v;
                }
                process = false;
            }
            else
            {
                for (; i < n; ++i, ++s)
                    in[0][ic + i] = in[1][ic + i] = s[0];
            }
            m_channels = 6;
            break;
        case 2:
            if (m_upmixMode == kUpmixPassive)
            {
                for (; i < n && ic < kHalf; ++i, ++ic, s += 2)
                {
                    const float l = s[0];
                    const float r = s[1];
                    b.l[ic] = l;
                    b.r[ic] = r;
                    b.c[ic] = b.lfe[ic] = (l + r) * kM3dB;
                    b.ls[ic] = (r - l) * 0.5F;
                    b.rs[ic] = (l - r) * 0.5F;
                }
                process = false;
            }
            else if (m_upmixMode == kUpmixPassiveCopy)
            {
                for (; i < n && ic < kHalf; ++i, ++ic, s += 2)
                {
                    const float l = s[0];
                    const float r = s[1];
                    b.l[ic] = b.ls[ic] = l * kM3dB;
                    b.r[ic] = b.rs[ic] = r * kM3dB;
                    b.c[ic] = b.lfe[ic] = (l + r) * kM3dB;
                }
                process = false;
            }
            else
            {
                for (; i < n; ++i, s += 2)
                {
                    in[0][ic + i] = s[0];
                    in[1][ic + i] = s[1];
                }
            }
            m_channels = 6;
            break;
        case 5:
            for (; i < n && ic < kHalf; ++i, ++ic, s += 5)
            {
                b.l[ic] = s[0];
                b.r[ic] = s[1];
                b.c[ic] = s[2];
                b.ls[ic] = s[3];
                b.rs[ic] = s[4];
                b.lfe[ic] = 0.0F;
            }
            process = false;
            m_channels = 6;
            break;
        case 7:
            for (; i < n && ic < kHalf; ++i, ++ic, s += 7)
            {
                b.l[ic] = s[0];
                b.r[ic] = s[1];
                b.c[ic] = s[2];
                b.lfe[ic] = s[3];
                b.rls[ic] = b.rrs[ic] = s[4] * kM3dB;
                b.ls[ic] = s[5];
                b.rs[ic] = s[6];
            }
            process = false;
            m_channels = 8;
            break;
        default:
            // The engine upmixes only from the counts above.
            return 0;
    }

    if (process)
    {
        ic += n;
        if (ic == kHalf)
        {
            m_processed = true;
            processBlock();
            m_inCount = 0;
            m_outCount = kHalf;
            m_processedSize = kHalf;
        }
        else
        {
            m_inCount = ic;
        }
    }
    else
    {
        m_inCount = 0;
        m_outCount = m_processedSize = ic;
        m_processed = false;
    }

    LOG(VB_AUDIO | VB_TIMESTAMP, LOG_DEBUG,
        QString("FreeSurround::putFrames %1 #ch %2 used %3 generated %4")
            .arg(n)
            .arg(channels)
            .arg(i)
            .arg(m_outCount));

    return i;
}

unsigned FreeSurround::receiveFrames(float *output, unsigned maxFrames)
{
    const unsigned k = std::min(maxFrames, m_outCount);
    const unsigned start = m_processedSize - m_outCount;
    const SurroundBuffers &b = *m_buffers;

    // The sources of the output channels, in the order they are written.
    const float *src[8];
    int channels = 6;
    if (m_channels == 8)
    {
        const float *seven[8] = {b.l.data(),   b.r.data(),   b.c.data(),
                                 b.lfe.data(), b.rls.data(), b.rrs.data(),
                                 b.ls.data(),  b.rs.data()};
        std::copy(seven, seven + 8, src);
        channels = 8;
    }
    else if (m_processed)
    {
        float **dec = m_decoder->outputBuffers();
        const float *decoded[6] = {dec[SurroundDecoder::kFrontLeft],
                                   dec[SurroundDecoder::kFrontRight],
                                   dec[SurroundDecoder::kCentre],
                                   dec[SurroundDecoder::kLFE],
                                   dec[SurroundDecoder::kSurroundLeft],
                                   dec[SurroundDecoder::kSurroundRight]};
        std::copy(decoded, decoded + 6, src);
    }
    else
    {
        const float *matrix[6] = {b.l.data(),   b.r.data(),  b.c.data(),
                                  b.lfe.data(), b.ls.data(), b.rs.data()};
        std::copy(matrix, matrix + 6, src);
    }

    float *out = output;
    for (unsigned i = start; i < start + k; ++i)
        for (int c = 0; c < channels; ++c)
            *out++ = src[c][i];

    m_outCount -= k;
    LOG(VB_AUDIO | VB_TIMESTAMP, LOG_DEBUG,
        QString("FreeSurround::receiveFrames %1").arg(k));
    return k;
}

unsigned FreeSurround::latencyFrames() const
{
    return m_inCount + m_outCount + (m_processed ? kHalf : 0);
}

void FreeSurround::flush()
{
    if (m_decoder)
        m_decoder->flush();
    m_buffers->clear();
}
