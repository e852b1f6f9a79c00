#ifndef OPENGLVIDEO_H
#define OPENGLVIDEO_H

#include <cstdint>
#include <map>

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVector>

#include "videoframe.h"
#include "videoouttypes.h"
#include "zorvtvexp.h"

class VideoColourSpace;
class ZorvRenderOpenGL;
struct AVFrame;

// The drawing stages; their order is the drawing order.
enum VideoFilterStage
{
    kStageNone             = 0,
    kStageColourConversion = 1,  // also hosts the GPU deinterlacers
    kStageResize           = 2,
    kStageBicubic          = 3,
};

enum StageOutput
{
    kOutputWindow      = 0,
    kOutputFrameBuffer = 1,
};

// How frames reach the input texture; the values are the GL enumerants
// of the texture formats involved.
enum InputTextureFormat : uint32_t
{
    kInputBGRA       = 0x80E1,  // packed Y'CbCr, or RGB converted on the CPU
    kInputRGBA       = 0x1908,  // hardware-decoded frames, converted on the CPU
    kInputUYVY       = 0x8A1F,  // 4:2:2, two pixels a texel
    kInputYCbCrMesa  = 0x8757,  // 4:2:2, converted by the driver
    kInputYCbCrApple = 0x85B9,  // 4:2:2, converted by the driver
};

// Turns decoded YV12 frames into a picture on an OpenGL render: an input
// texture that receives each frame, then an ordered set of stages linked
// by frame buffers, the last of which draws into the window. Used on the
// thread that draws video; every call that touches GL holds the render's
// lock for its whole length.
class ZTV_PUBLIC OpenGLVideo
{
  public:
    OpenGLVideo();
    ~OpenGLVideo();
    OpenGLVideo(const OpenGLVideo &) = delete;
    OpenGLVideo &operator=(const OpenGLVideo &) = delete;

    // The render and colour space are the caller's and must outlive this
    // object. False when the render is null or no stage could be built;
    // nothing stays allocated then.
    bool Init(ZorvRenderOpenGL *render, VideoColourSpace *colourSpace,
              QSize videoDim, QSize videoDispDim, QRect displayVisibleRect,
              QRect displayVideoRect, QRect videoRect, bool viewportControl,
              const QString &options, bool hardwareDecoding);

    void SetVideoRect(const QRect &displayVideoRect, const QRect &videoRect);
    void SetMainViewportSize(const QSize &size) { m_mainViewportSize = size; }
    QSize ViewportSize(void) const { return m_viewportSize; }
    QSize VideoSize(void) const { return m_videoSize; }

    // A frame of another size or layout than YV12 at the coded size is
    // ignored: the previous picture stays.
    void UploadFrame(const VideoFrame *frame, bool softwareBob = false);
    void DrawFrame(bool topFieldFirst, FrameScanType scan,
                   bool softwareDeinterlacing, int64_t frameNumber,
                   int stereoscopicMode, bool drawBorder);

    bool AddDeinterlacer(const QString &name);
    void EnableDeinterlacing(bool enable);
    void SetSoftwareDeinterlacerName(const QString &name);
    QString HardwareDeinterlacer(void) const { return m_hardwareDeinterlacer; }

    static QString FilterName(VideoFilterStage stage);
    static VideoFilterStage FilterFromName(const QString &name);

  protected:
    // The internals are protected so that a test's subclass can drive
    // and inspect the stages one at a time.
    struct FilterStage
    {
        QVector<uint32_t> programs;
        uint32_t          inputCount {1};
        QVector<uint32_t> frameBuffers;
        QVector<uint32_t> frameBufferTextures;
        StageOutput       output {kOutputWindow};
    };
    using FilterMap = std::map<VideoFilterStage, FilterStage *>;

    void ReleaseResources(void);
    void ChooseScalingFilter(bool deinterlacing, bool allow);
    bool AddFilter(VideoFilterStage stage);
    bool RemoveFilter(VideoFilterStage stage);
    bool LinkFilters(void);
    void ApplyTextureFiltering(void);
    void RemoveDeinterlacer(void);
    uint AddFragmentProgram(VideoFilterStage stage, const QString &deinterlacer,
                            FrameScanType scan);
    bool AddFrameBuffer(uint &frameBuffer, uint &texture, QSize size);
    void SetViewPort(QSize size);
    uint CreateInputTexture(QSize size, QSize &allocationSize);
    QSize AllocationSize(QSize size) const;
    void CycleReferenceTextures(void);
    void DeleteTextureList(QVector<uint32_t> &list);
    void SetListFilters(const QVector<uint32_t> &list, uint filter, uint wrap);
    uint FirstInputTexture(void) const
        { return m_inputTextures.isEmpty() ? 0 : m_inputTextures.first(); }
    uint TextureTarget(void) const { return m_textureTarget; }
    void MarkInputUpdated(void) { m_inputUpdated = true; }
    bool ConvertInSoftware(const VideoFrame *frame, void *buffer);

    // The program texts, with this instance's parameters filled in.
    QString BuildFragmentProgram(VideoFilterStage stage,
                                 const QString &deinterlacer,
                                 FrameScanType scan);
    void BuildShaderSources(QString &vertex, QString &fragment,
                            VideoFilterStage stage,
                            const QString &deinterlacer, FrameScanType scan);
    void FillProgramParameters(QString &text);

    ZorvRenderOpenGL   *m_render {nullptr};
    QSize               m_videoDisplaySize {0, 0};
    QSize               m_videoSize {0, 0};
    QSize               m_viewportSize {0, 0};
    QSize               m_mainViewportSize {0, 0};
    QRect               m_displayVisibleRect;
    QRect               m_displayVideoRect;
    QRect               m_videoRect;
    QRect               m_frameBufferRect;
    QString             m_softwareDeinterlacer;
    QString             m_hardwareDeinterlacer;
    bool                m_hardwareDeinterlacing {false};
    VideoColourSpace   *m_colourSpace {nullptr};
    bool                m_viewportControl {false};
    QVector<uint32_t>   m_referenceTextures;  // most recent first
    QVector<uint32_t>   m_inputTextures;
    QSize               m_inputTextureSize {0, 0};
    FilterMap           m_filters;
    int64_t             m_currentFrame {0};
    bool                m_inputUpdated {false};
    int                 m_referencesNeeded {0};
    bool                m_rectTextures {false};
    uint32_t            m_textureTarget {0x0DE1};  // GL_TEXTURE_2D
    uint32_t            m_helperTexture {0};
    VideoFilterStage    m_defaultUpscale {kStageResize};
    uint32_t            m_features {0};
    InputTextureFormat  m_inputFormat {kInputBGRA};
    bool                m_preferYCbCr {false};

  private:
    // Picture descriptions for the CPU conversion, made once.
    AVFrame            *m_convertSource {nullptr};
    AVFrame            *m_convertDestination {nullptr};
};

#endif // OPENGLVIDEO_H
