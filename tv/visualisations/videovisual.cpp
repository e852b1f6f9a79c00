#include "visualisations/videovisual.h"

#include <algorithm>
#include <cstring>

#include "audioplayer.h"
#include "dates/zorvdate.h"
#include "logging/zorvlogging.h"

// A node is one transform's worth of samples.
static constexpr uint32_t kMaxSamplesPerNode = 512;
// Past this the drawing side has stopped taking nodes.
static constexpr size_t kMaxNodes = 500;

static VideoVisualFactory *s_factories = nullptr;
static VideoVisual::NowFunc s_now = nullptr;

VideoVisualFactory::VideoVisualFactory()
    : m_next(s_factories)
{
    s_factories = this;
}

VideoVisualFactory::~VideoVisualFactory()
{
    // Factories normally live for the process; one that goes earlier must
    // not leave the list pointing at it.
    VideoVisualFactory **link = &s_factories;
    while (*link && *link != this)
        link = &(*link)->m_next;
    if (*link)
        *link = m_next;
}

VideoVisualFactory *VideoVisualFactory::VisualFactories(void)
{
    return s_factories;
}

bool VideoVisual::CanVisualise(AudioPlayer *audio, ZorvRender *render)
{
    if (!audio || !render)
        return false;
    int channels = audio->GetNumChannels();
    return channels == 1 || channels == 2;
}

QStringList VideoVisual::GetVisualiserList(RenderType type)
{
    QStringList result;
    for (VideoVisualFactory *factory = VideoVisualFactory::VisualFactories();
         factory; factory = factory->next())
    {
        if (factory->SupportsRender(type))
            result << factory->Name();
    }
    result.sort();
    return result;
}

VideoVisual *VideoVisual::Create(const QString &name, AudioPlayer *audio,
                                 ZorvRender *render)
{
    if (!audio || !render || name.isEmpty())
        return nullptr;

    for (VideoVisualFactory *factory = VideoVisualFactory::VisualFactories();
         factory; factory = factory->next())
    {
        if (factory->Name() == name)
            return factory->Create(audio, render);
    }
    return nullptr;
}

void VideoVisual::SetNowForTesting(NowFunc now)
{
    s_now = now;
}

static QDateTime VisualNow(void)
{
    return s_now ? s_now() : ZorvDate::current();
}

VideoVisual::VideoVisual(AudioPlayer *audio, ZorvRender *render)
    : m_audio(audio), m_render(render), m_lastUpdate(VisualNow())
{
    QMutexLocker locker(mutex());
    if (m_audio)
        m_audio->addVisual(this);
}

VideoVisual::~VideoVisual()
{
    QMutexLocker locker(mutex());
    if (m_audio)
        m_audio->removeVisual(this);
    ClearNodes();
}

int64_t VideoVisual::MarkUpdate(void)
{
    // Between the two instants, so an interval across midnight is the
    // short positive one and not a day less.
    QDateTime now = VisualNow();
    int64_t elapsed = m_lastUpdate.msecsTo(now);
    m_lastUpdate = now;
    return elapsed;
}

VisualSampleNode *VideoVisual::CurrentNode(void)
{
    int64_t timestamp = m_audio ? m_audio->GetAudioTime() : 0;
    while (m_nodes.size() > 1 &&
           static_cast<int64_t>(m_nodes.front()->m_offset) <= timestamp)
    {
        delete m_nodes.front();
        m_nodes.pop_front();
    }
    return m_nodes.empty() ? nullptr : m_nodes.front();
}

void VideoVisual::ClearNodes(void)
{
    for (VisualSampleNode *node : m_nodes)
        delete node;
    m_nodes.clear();
}

void VideoVisual::prepare(void)
{
    // The caller holds the lock already; it is not recursive.
    ClearNodes();
}

void VideoVisual::add(const void *buffer, unsigned long b_len,
                      int64_t timecode, int source_channels,
                      int bits_per_sample)
{
    if (!m_disabled && m_nodes.size() > kMaxNodes)
    {
        LOG(VB_GENERAL, LOG_ERR, "Visualiser: Over 500 nodes buffered - "
                                 "disabling visualiser.");
        ClearNodes();
        m_disabled = true;
    }

    if (m_disabled)
        return;

    // No channels or a width below a byte would divide by zero: such a
    // buffer gives a node without samples.
    uint32_t len = 0;
    const int bytesPerSample = bits_per_sample / 8;
    if (buffer && (source_channels == 1 || source_channels == 2) &&
        bytesPerSample > 0)
    {
        unsigned long samples = b_len / static_cast<unsigned long>(source_channels) /
                                static_cast<unsigned long>(bytesPerSample);
        len = static_cast<uint32_t>(std::min<unsigned long>(samples,
                                                            kMaxSamplesPerNode));
    }

    int16_t *left = nullptr;
    int16_t *right = nullptr;
    if (len > 0)
    {
        // Zero-filled, so widths we do not copy leave silence.
        left = new int16_t[len]();
        if (source_channels == 2)
            right = new int16_t[len]();

        const auto *bytes = static_cast<const uint8_t *>(buffer);
        if (bits_per_sample == 8)
        {
            for (uint32_t i = 0; i < len; ++i)
            {
                left[i] = bytes[i * source_channels];
                if (right)
                    right[i] = bytes[i * source_channels + 1];
            }
        }
        else if (bits_per_sample == 16)
        {
            for (uint32_t i = 0; i < len; ++i)
            {
                std::memcpy(&left[i], bytes + 2 * (i * source_channels), 2);
                if (right)
                    std::memcpy(&right[i], bytes + 2 * (i * source_channels + 1), 2);
            }
        }
    }

    m_nodes.push_back(new VisualSampleNode(left, right, len,
                                           static_cast<uint32_t>(timecode)));
}
