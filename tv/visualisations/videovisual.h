#ifndef VIDEOVISUAL_H
#define VIDEOVISUAL_H

#include <cstdint>
#include <list>

#include <QDateTime>
#include <QRect>
#include <QString>
#include <QStringList>

#include "audio/visual.h"
#include "zorvrender.h"
#include "zorvtvexp.h"

class AudioPlayer;
class QPaintDevice;
class ZorvPainter;

// One buffer of audio as a visualiser keeps it: at most 512 samples per
// channel, right null for mono.
class ZTV_PUBLIC VisualSampleNode
{
  public:
    VisualSampleNode(int16_t *l, int16_t *r, uint32_t n, uint32_t timecode)
        : m_left(l), m_right(r), m_length(n), m_offset(timecode) {}
    ~VisualSampleNode()
    {
        delete[] m_left;
        delete[] m_right;
    }
    VisualSampleNode(const VisualSampleNode &) = delete;
    VisualSampleNode &operator=(const VisualSampleNode &) = delete;

    int16_t  *m_left {nullptr};
    int16_t  *m_right {nullptr};
    uint32_t  m_length {0};
    uint32_t  m_offset {0};   // ms, the audio output's timecode
};

// Shows the audio being played in place of a picture. The audio player
// feeds it every buffer going to the sound device, on the decoder thread
// with the visualiser's lock held; the video output draws the node that
// matches the audio clock on the UI thread.
class ZTV_PUBLIC VideoVisual : public ZorvTV::Visual
{
  public:
    // Both the audio player and the render are needed; channel counts
    // other than one and two are not shown.
    static bool CanVisualise(AudioPlayer *audio, ZorvRender *render);
    // Sorted names of the visualisers that can draw on this kind of render.
    static QStringList GetVisualiserList(RenderType type);
    // Null for a missing audio player or render, an empty or unknown name.
    static VideoVisual *Create(const QString &name, AudioPlayer *audio,
                               ZorvRender *render);

    VideoVisual(AudioPlayer *audio, ZorvRender *render);
    ~VideoVisual() override;

    void add(const void *buffer, unsigned long b_len, int64_t timecode,
             int source_channels, int bits_per_sample) override;
    void prepare(void) override;

    virtual void Draw(const QRect &area, ZorvPainter *painter,
                      QPaintDevice *device) = 0;
    virtual QString Name(void) = 0;

    bool IsDisabled(void) const { return m_disabled; }

    // Where MarkUpdate reads the time; null puts the real clock back.
    using NowFunc = QDateTime (*)(void);
    static void SetNowForTesting(NowFunc now);

  protected:
    // The node for the sound being heard now; older nodes are dropped,
    // but the last one is kept so a stalled clock still has a picture.
    VisualSampleNode *CurrentNode(void);
    void ClearNodes(void);
    // Milliseconds since the previous call.
    int64_t MarkUpdate(void);

    AudioPlayer                    *m_audio {nullptr};
    bool                            m_disabled {false};
    QRect                           m_area;
    ZorvRender                     *m_render {nullptr};
    std::list<VisualSampleNode *>   m_nodes;
    QDateTime                       m_lastUpdate;
};

// Makes one kind of visualiser by name. One static instance of each
// factory registers itself at the head of a list for the whole process.
class ZTV_PUBLIC VideoVisualFactory
{
  public:
    VideoVisualFactory();
    virtual ~VideoVisualFactory();
    VideoVisualFactory(const VideoVisualFactory &) = delete;
    VideoVisualFactory &operator=(const VideoVisualFactory &) = delete;

    virtual const QString &Name(void) const = 0;
    virtual VideoVisual *Create(AudioPlayer *audio, ZorvRender *render) const = 0;
    virtual bool SupportsRender(RenderType type) = 0;

    static VideoVisualFactory *VisualFactories(void);
    VideoVisualFactory *next(void) const { return m_next; }

  private:
    VideoVisualFactory *m_next {nullptr};
};

#endif // VIDEOVISUAL_H
