#include "openglvideo.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <QBrush>
#include <QColor>
#include <QPen>

#include "logging/zorvlogging.h"
#include "videocolourspace.h"
#include "yv12pack.h"
#include "zorvavutil.h"
#include "zorvrender_opengl.h"

#define LOC QString("GLVid: ")

namespace {

const QString kSoftwareBob = QStringLiteral("deint_bob");
const QString kGPUBob      = QStringLiteral("opengldeint_bob");

// Deinterlacers that read only the current frame, so need no earlier ones.
bool NeedsNoReferences(const QString &name)
{
    return name == "opengldeint_bob" || name == "openglonefield" ||
           name == "opengldeint_blend" || name == "opengldoubleratedeint_blend" ||
           name == "opengldoubleratefield_order";
}

} // namespace

OpenGLVideo::OpenGLVideo() = default;

OpenGLVideo::~OpenGLVideo()
{
    {
        OpenGLLocker locker(m_render);
        ReleaseResources();
    }
    av_frame_free(&m_convertSource);
    av_frame_free(&m_convertDestination);
}

bool OpenGLVideo::Init(ZorvRenderOpenGL *render, VideoColourSpace *colourSpace,
                       QSize videoDim, QSize videoDispDim,
                       QRect displayVisibleRect, QRect displayVideoRect,
                       QRect videoRect, bool viewportControl,
                       const QString &options, bool hardwareDecoding)
{
    if (!render)
        return false;
    m_render = render;
    OpenGLLocker locker(m_render);

    m_videoSize             = videoDim;
    m_videoDisplaySize      = videoDispDim;
    m_displayVisibleRect    = displayVisibleRect;
    m_displayVideoRect      = displayVideoRect;
    m_videoRect             = videoRect;
    m_mainViewportSize      = QSize(1920, 1080);
    m_frameBufferRect       = QRect(QPoint(0, 0), m_videoDisplaySize);
    m_softwareDeinterlacer  = QString("");
    m_hardwareDeinterlacing = false;
    m_colourSpace           = colourSpace;
    m_viewportControl       = viewportControl;
    m_inputTextureSize      = QSize(0, 0);
    m_currentFrame          = -1;
    m_inputUpdated          = false;

    if (options.contains("preferycbcr"))
        m_preferYCbCr = true;

    m_features = static_cast<uint32_t>(m_render->GetFeatures());
    if (m_viewportControl)
        m_render->SetFence();
    SetViewPort(m_displayVisibleRect.size());

    bool shaders = m_features & (kGLCapFragmentPrograms | kGLCapShaders);
    bool frameBuffers = m_features & kGLCapFrameBuffers;
    bool uyvyAllowed = !qEnvironmentVariableIsSet("OPENGL_NOUYVY");
    bool ycbcr = m_features & (kGLCapYCbCrMesa | kGLCapYCbCrApple);

    if (!ycbcr && m_preferYCbCr)
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            "You have selected the opengl-lite profile but no required "
            "OpenGL extensions are available.");
    }

    if (hardwareDecoding)
        m_inputFormat = kInputRGBA;
    else if (shaders && frameBuffers && uyvyAllowed && (!ycbcr || !m_preferYCbCr))
        m_inputFormat = kInputUYVY;
    else if ((!shaders || m_preferYCbCr) && (m_features & kGLCapYCbCrMesa))
        m_inputFormat = kInputYCbCrMesa;
    else if ((!shaders || m_preferYCbCr) && (m_features & kGLCapYCbCrApple))
        m_inputFormat = kInputYCbCrApple;
    else
        m_inputFormat = kInputBGRA;

    // Only our own conversion applies the picture attributes.
    if (m_inputFormat != kInputBGRA && m_inputFormat != kInputUYVY && m_colourSpace)
        m_colourSpace->SetSupportedAttributes(kPictureAttributeMask_None);

    // The bicubic stage is a fragment program with the fixed-function
    // render's helper texture: choosing it on the shader render would only
    // keep the textures 2-D, which that render's own drawing of the next
    // stage does not sample.
    if (options.contains("openglbicubic"))
    {
        if ((m_features & kGLCapFragmentPrograms) && frameBuffers)
        {
            m_defaultUpscale = kStageBicubic;
        }
        else
        {
            LOG(VB_PLAYBACK, LOG_ERR, LOC +
                "No OpenGL feature support for Bicubic filter.");
        }
    }

    // The bicubic program samples normalised coordinates, so it keeps
    // 2-D textures.
    if (m_inputFormat != kInputRGBA && m_defaultUpscale != kStageBicubic &&
        (m_features & kGLCapRectTextures))
    {
        m_textureTarget = m_render->GetTextureType(m_rectTextures);
    }

    bool converting = m_inputFormat == kInputBGRA || m_inputFormat == kInputUYVY;
    uint tex = CreateInputTexture(m_videoSize, m_inputTextureSize);
    if (tex && AddFilter(converting ? kStageColourConversion : kStageResize))
    {
        QString what;
        switch (m_inputFormat)
        {
            case kInputRGBA:
                what = "Using raw RGBA input textures.";
                break;
            case kInputYCbCrMesa:
            case kInputYCbCrApple:
                what = "Using YCbCr->BGRA input textures.";
                break;
            case kInputUYVY:
                what = "Using custom UYVY input textures.";
                break;
            default:
                what = "Using plain BGRA input textures.";
                break;
        }
        LOG(VB_GENERAL, LOG_INFO, LOC + what);
        m_inputTextures.append(tex);
    }
    else
    {
        if (tex)
            m_render->DeleteTexture(tex);
        ReleaseResources();
    }

    if (m_filters.empty())
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            "Failed to setup colourspace conversion.\n\t\t\t"
            "Falling back to software conversion.\n\t\t\t"
            "Any opengl filters will also be disabled.");
        m_inputFormat = kInputBGRA;
        tex = CreateInputTexture(m_videoSize, m_inputTextureSize);
        if (!tex || !AddFilter(kStageResize))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Fatal error");
            if (tex)
                m_render->DeleteTexture(tex);
            ReleaseResources();
            return false;
        }
        m_inputTextures.append(tex);
        if (m_colourSpace)
            m_colourSpace->SetSupportedAttributes(kPictureAttributeMask_None);
    }

    ChooseScalingFilter(false, true);

    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("MMX: %1 PBO: %2")
        .arg(1).arg((m_features & kGLCapPixelBuffers) ? 1 : 0));
    return true;
}

void OpenGLVideo::SetVideoRect(const QRect &displayVideoRect,
                               const QRect &videoRect)
{
    m_displayVideoRect = displayVideoRect;
    m_videoRect = videoRect;
}

void OpenGLVideo::EnableDeinterlacing(bool enable)
{
    m_hardwareDeinterlacing = enable;
    OpenGLLocker locker(m_render);
    ChooseScalingFilter(enable, true);
}

void OpenGLVideo::SetSoftwareDeinterlacerName(const QString &name)
{
    if (name == m_softwareDeinterlacer)
        return;
    // A software bob shows half pictures, which the scaling must not
    // treat as smaller video.
    ChooseScalingFilter(false, name != kSoftwareBob);
    m_softwareDeinterlacer = name;
}

void OpenGLVideo::ReleaseResources(void)
{
    if (m_helperTexture && m_render)
        m_render->DeleteTexture(m_helperTexture);
    m_helperTexture = 0;

    DeleteTextureList(m_inputTextures);
    DeleteTextureList(m_referenceTextures);

    while (!m_filters.empty())
    {
        VideoFilterStage stage = m_filters.begin()->first;
        RemoveFilter(stage);
        m_filters.erase(stage);
    }
}

void OpenGLVideo::ChooseScalingFilter(bool deinterlacing, bool allow)
{
    bool up = (m_videoDisplaySize.height() < m_displayVideoRect.height() ||
               m_videoDisplaySize.width() < m_displayVideoRect.width()) && allow;
    bool down = (m_videoDisplaySize.height() > m_displayVideoRect.height() &&
                 deinterlacing && allow) || m_inputFormat == kInputUYVY;

    if (up && m_defaultUpscale == kStageBicubic)
    {
        RemoveFilter(kStageResize);
        m_filters.erase(kStageResize);
        // Without the bicubic stage a half-width UYVY input drawn by the
        // conversion alone would show the wrong picture: plain scaling
        // takes its place.
        if (!AddFilter(kStageBicubic))
            AddFilter(kStageResize);
    }
    else if ((up && m_defaultUpscale == kStageResize) || down)
    {
        RemoveFilter(kStageBicubic);
        m_filters.erase(kStageBicubic);
        AddFilter(kStageResize);
    }
    else
    {
        RemoveFilter(kStageBicubic);
        m_filters.erase(kStageBicubic);
    }

    // A refused stage must not leave the others linked for it.
    LinkFilters();
}

bool OpenGLVideo::AddFilter(VideoFilterStage stage)
{
    if (m_filters.count(stage))
        return true;

    if (!(m_features & kGLCapFrameBuffers) && stage == kStageResize &&
        !m_filters.empty())
    {
        LOG(VB_PLAYBACK, LOG_ERR, LOC +
            "GL_EXT_framebuffer_object not available for scaling/resizing filter.");
        return false;
    }

    if (stage == kStageBicubic &&
        !((m_features & kGLCapFragmentPrograms) && (m_features & kGLCapFrameBuffers)))
    {
        LOG(VB_PLAYBACK, LOG_ERR, LOC + "Features not available for bicubic filter.");
        return false;
    }

    if (stage == kStageColourConversion &&
        !(m_features & (kGLCapFragmentPrograms | kGLCapShaders)))
    {
        LOG(VB_PLAYBACK, LOG_ERR, LOC + "No shader support for OpenGL deinterlacing.");
        return false;
    }

    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Creating %1 filter.")
        .arg(FilterName(stage)));

    auto *filter = new FilterStage;
    filter->inputCount = 1;
    bool success = true;

    if (stage == kStageBicubic)
    {
        if (m_helperTexture)
            m_render->DeleteTexture(m_helperTexture);
        m_helperTexture = m_render->CreateHelperTexture();
        success = m_helperTexture != 0;
    }

    if (success && stage != kStageNone && stage != kStageResize)
    {
        uint program = AddFragmentProgram(stage, QString(), kScan_Progressive);
        if (program)
            filter->programs.append(program);
        else
            success = false;
    }

    if (success)
    {
        filter->output = kOutputWindow;
        filter->frameBuffers.clear();
        filter->frameBufferTextures.clear();
        m_filters[stage] = filter;
        success = LinkFilters();
        if (success)
            return true;
    }

    bool stored = m_filters.count(stage) && m_filters[stage] == filter;
    if (!stored)
    {
        // Programs of a record that never reached the map are ours alone.
        for (uint program : qAsConst(filter->programs))
            m_render->DeleteShaderObject(program);
        delete filter;
    }
    RemoveFilter(stage);
    m_filters.erase(stage);
    return false;
}

bool OpenGLVideo::RemoveFilter(VideoFilterStage stage)
{
    auto it = m_filters.find(stage);
    if (it == m_filters.end())
        return true;

    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Removing %1 filter")
        .arg(FilterName(stage)));

    FilterStage *filter = it->second;
    if (filter && m_render)
    {
        for (uint program : qAsConst(filter->programs))
            m_render->DeleteShaderObject(program);
        filter->programs.clear();
        for (uint frameBuffer : qAsConst(filter->frameBuffers))
            m_render->DeleteFrameBuffer(frameBuffer);
        filter->frameBuffers.clear();
        DeleteTextureList(filter->frameBufferTextures);
    }
    delete filter;
    it->second = nullptr;
    return true;
}

bool OpenGLVideo::LinkFilters(void)
{
    uint32_t needed = 1;
    bool last = true;
    for (auto it = m_filters.rbegin(); it != m_filters.rend(); ++it)
    {
        FilterStage *filter = it->second;
        if (!filter)
            continue;

        // The last stage draws into the window and needs no frame buffer:
        // one left over from an earlier set goes.
        int want = last ? 0 : static_cast<int>(needed);
        filter->output = last ? kOutputWindow : kOutputFrameBuffer;
        last = false;

        int diff = want - filter->frameBuffers.size();
        for (; diff > 0; --diff)
        {
            uint frameBuffer = 0;
            uint texture = 0;
            if (!AddFrameBuffer(frameBuffer, texture, m_videoDisplaySize))
                return false;
            filter->frameBuffers.append(frameBuffer);
            filter->frameBufferTextures.append(texture);
        }
        for (; diff < 0; ++diff)
        {
            m_render->DeleteFrameBuffer(filter->frameBuffers.takeLast());
            m_render->DeleteTexture(filter->frameBufferTextures.takeLast());
        }
        needed = filter->inputCount;
    }

    ApplyTextureFiltering();
    return true;
}

void OpenGLVideo::ApplyTextureFiltering(void)
{
    if (m_filters.size() < 2)
    {
        SetListFilters(m_inputTextures, GL_LINEAR, GL_CLAMP_TO_EDGE);
        SetListFilters(m_referenceTextures, GL_LINEAR, GL_CLAMP_TO_EDGE);
        return;
    }

    // Only the picture the final stage scales is interpolated; every
    // earlier one is read texel for texel.
    SetListFilters(m_inputTextures, GL_NEAREST, GL_CLAMP_TO_EDGE);
    SetListFilters(m_referenceTextures, GL_NEAREST, GL_CLAMP_TO_EDGE);
    int fromLast = 0;
    for (auto it = m_filters.rbegin(); it != m_filters.rend(); ++it, ++fromLast)
    {
        if (!it->second || fromLast == 0)
            continue;
        SetListFilters(it->second->frameBufferTextures,
                       fromLast == 1 ? GL_LINEAR : GL_NEAREST, GL_CLAMP_TO_EDGE);
    }
}

bool OpenGLVideo::AddDeinterlacer(const QString &name)
{
    if (!(m_features & (kGLCapFragmentPrograms | kGLCapShaders)))
    {
        LOG(VB_PLAYBACK, LOG_ERR, LOC + "No shader support for OpenGL deinterlacing.");
        return false;
    }

    OpenGLLocker locker(m_render);

    auto it = m_filters.find(kStageColourConversion);
    if (it == m_filters.end() || !it->second)
    {
        LOG(VB_PLAYBACK, LOG_ERR, LOC +
            QString("No colour conversion stage to host the deinterlacer %1.")
            .arg(name));
        return false;
    }

    if (name == m_hardwareDeinterlacer)
        return true;

    RemoveDeinterlacer();

    int references = NeedsNoReferences(name) ? 0 : 2;
    m_referencesNeeded = references;

    bool success = true;
    for (int i = 0; i < references; ++i)
    {
        uint tex = CreateInputTexture(m_videoSize, m_inputTextureSize);
        if (tex)
            m_referenceTextures.append(tex);
        else
            success = false;
    }

    uint first = AddFragmentProgram(kStageColourConversion, name, kScan_Interlaced);
    uint second = AddFragmentProgram(kStageColourConversion, name, kScan_Intr2ndField);
    FilterStage *filter = m_filters[kStageColourConversion];
    if (first && second)
    {
        filter->programs.append(first);
        filter->programs.append(second);
    }
    else
    {
        // A half pair would be drawn with as if it were whole.
        if (first)
            m_render->DeleteShaderObject(first);
        if (second)
            m_render->DeleteShaderObject(second);
        success = false;
    }

    if (success)
    {
        ChooseScalingFilter(m_hardwareDeinterlacing, true);
        m_hardwareDeinterlacer = name;
        return true;
    }

    m_hardwareDeinterlacer = QString("");
    RemoveDeinterlacer();
    return false;
}

void OpenGLVideo::RemoveDeinterlacer(void)
{
    auto it = m_filters.find(kStageColourConversion);
    if (it == m_filters.end() || !it->second)
        return;

    QVector<uint32_t> &programs = it->second->programs;
    if (programs.size() == 3)
        m_render->DeleteShaderObject(programs.takeLast());
    if (programs.size() == 2)
        m_render->DeleteShaderObject(programs.takeLast());

    DeleteTextureList(m_referenceTextures);
    m_referencesNeeded = 0;
}

uint OpenGLVideo::AddFragmentProgram(VideoFilterStage stage,
                                     const QString &deinterlacer,
                                     FrameScanType scan)
{
    if (!m_render)
        return 0;

    if (m_features & kGLCapShaders)
    {
        QString vertex;
        QString fragment;
        BuildShaderSources(vertex, fragment, stage, deinterlacer, scan);
        return m_render->CreateShaderObject(vertex, fragment);
    }

    if (m_features & kGLCapFragmentPrograms)
    {
        QString program = BuildFragmentProgram(stage, deinterlacer, scan);
        return m_render->CreateShaderObject(QString(""), program);
    }

    LOG(VB_PLAYBACK, LOG_ERR, LOC + "No OpenGL shader/program support");
    return 0;
}

bool OpenGLVideo::AddFrameBuffer(uint &frameBuffer, uint &texture, QSize size)
{
    if (!(m_features & kGLCapFrameBuffers))
    {
        LOG(VB_PLAYBACK, LOG_ERR, LOC + "Framebuffer binding not supported.");
        return false;
    }

    texture = m_render->CreateTexture(size, false, m_textureTarget,
                                      GL_UNSIGNED_BYTE, GL_BGRA, GL_RGBA8,
                                      GL_LINEAR, GL_CLAMP_TO_EDGE);
    bool success = m_render->CreateFrameBuffer(frameBuffer, texture);
    if (!success && texture)
        m_render->DeleteTexture(texture);
    return success;
}

void OpenGLVideo::SetViewPort(QSize size)
{
    m_viewportSize = QSize(qMax(size.width(), m_videoDisplaySize.width()),
                           qMax(size.height(), m_videoDisplaySize.height()));
    if (!m_viewportControl)
        return;

    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Viewport: %1x%2")
        .arg(m_viewportSize.width()).arg(m_viewportSize.height()));
    m_render->SetViewPort(QRect(QPoint(0, 0), m_viewportSize), false);
}

uint OpenGLVideo::CreateInputTexture(QSize size, QSize &allocationSize)
{
    bool pixelBuffer = m_features & kGLCapPixelBuffers;
    uint tex = 0;
    switch (m_inputFormat)
    {
        case kInputYCbCrMesa:
            tex = m_render->CreateTexture(size, pixelBuffer, m_textureTarget,
                                          GL_UNSIGNED_SHORT_8_8_MESA,
                                          GL_YCBCR_MESA, GL_YCBCR_MESA,
                                          GL_LINEAR, GL_CLAMP_TO_EDGE);
            break;
        case kInputYCbCrApple:
            tex = m_render->CreateTexture(size, pixelBuffer, m_textureTarget,
                                          GL_UNSIGNED_SHORT_8_8_MESA,
                                          GL_YCBCR_422_APPLE, GL_RGBA,
                                          GL_LINEAR, GL_CLAMP_TO_EDGE);
            break;
        case kInputUYVY:
            tex = m_render->CreateTexture(QSize(size.width() / 2, size.height()),
                                          pixelBuffer, m_textureTarget,
                                          GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA,
                                          GL_LINEAR, GL_CLAMP_TO_EDGE);
            break;
        default:
            tex = m_render->CreateTexture(size, pixelBuffer, m_textureTarget,
                                          GL_UNSIGNED_BYTE, GL_BGRA, GL_RGBA8,
                                          GL_LINEAR, GL_CLAMP_TO_EDGE);
            break;
    }
    // The programs' line and column steps assume the full width.
    allocationSize = m_render->GetTextureSize(m_textureTarget, size);
    return tex;
}

QSize OpenGLVideo::AllocationSize(QSize size) const
{
    if (m_rectTextures || !m_render)
        return size;
    return m_render->GetTextureSize(GL_TEXTURE_2D, size);
}

void OpenGLVideo::CycleReferenceTextures(void)
{
    if (m_referenceTextures.size() < 2 || m_inputTextures.isEmpty())
        return;

    if (m_referencesNeeded > 0)
        --m_referencesNeeded;

    // Rotation, not copies: the oldest picture's texture takes the next
    // upload.
    uint kept = m_referenceTextures.last();
    for (int i = m_referenceTextures.size() - 1; i > 0; --i)
        m_referenceTextures[i] = m_referenceTextures[i - 1];
    m_referenceTextures[0] = m_inputTextures[0];
    m_inputTextures[0] = kept;
}

void OpenGLVideo::DeleteTextureList(QVector<uint32_t> &list)
{
    if (list.isEmpty())
        return;
    if (m_render)
    {
        for (uint tex : qAsConst(list))
            m_render->DeleteTexture(tex);
    }
    list.clear();
}

void OpenGLVideo::SetListFilters(const QVector<uint32_t> &list, uint filter,
                                 uint wrap)
{
    for (uint tex : list)
        m_render->SetTextureFilters(tex, filter, wrap);
}

void OpenGLVideo::UploadFrame(const VideoFrame *frame, bool softwareBob)
{
    OpenGLLocker locker(m_render);

    if (!m_render || !frame || !frame->buf || frame->codec != FMT_YV12 ||
        frame->width < 1 || frame->height < 1 ||
        frame->width != m_videoSize.width() || frame->height != m_videoSize.height())
        return;

    if (m_hardwareDeinterlacing)
        CycleReferenceTextures();

    uint tex = FirstInputTexture();
    void *buffer = m_render->GetTextureBuffer(tex, true);
    if (!buffer)
    {
        // Hands the lock back that fetching the buffer took.
        m_render->UpdateTexture(tex, nullptr);
        return;
    }

    if (!m_filters.count(kStageColourConversion) || m_inputFormat == kInputUYVY)
    {
        if (!ConvertInSoftware(frame, buffer))
        {
            m_render->UpdateTexture(tex, nullptr);
            return;
        }
    }
    else if (frame->interlaced_frame && !softwareBob)
    {
        PackInterlacedFrame(frame->buf, static_cast<unsigned char *>(buffer),
                            frame->offsets, frame->pitches, m_videoSize);
    }
    else
    {
        PackProgressiveFrame(frame->buf, static_cast<unsigned char *>(buffer),
                             frame->offsets, frame->pitches, m_videoSize);
    }

    m_render->UpdateTexture(tex, buffer);
    m_inputUpdated = true;
}

bool OpenGLVideo::ConvertInSoftware(const VideoFrame *frame, void *buffer)
{
    bool packed422 = m_inputFormat == kInputUYVY ||
                     m_inputFormat == kInputYCbCrMesa ||
                     m_inputFormat == kInputYCbCrApple;
    AVPixelFormat format = packed422 ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_BGRA;
    int width = frame->width;
    int height = frame->height;

    // An odd width rounds the packed rows up past what the half-width
    // texture holds.
    int needed = av_image_get_buffer_size(format, width, height, 1);
    if (needed < 0 || needed > m_render->GetTextureDataSize(FirstInputTexture()))
        return false;

    if (!m_convertSource)
        m_convertSource = av_frame_alloc();
    if (!m_convertDestination)
        m_convertDestination = av_frame_alloc();
    if (!m_convertSource || !m_convertDestination)
        return false;

    if (av_image_fill_arrays(m_convertDestination->data,
                             m_convertDestination->linesize,
                             static_cast<uint8_t *>(buffer), format,
                             width, height, 1) < 0 ||
        av_image_fill_arrays(m_convertSource->data, m_convertSource->linesize,
                             frame->buf, AV_PIX_FMT_YUV420P,
                             width, height, 1) < 0)
        return false;

    return zorv_sws_img_convert(m_convertDestination, format, m_convertSource,
                                AV_PIX_FMT_YUV420P, width, height) == 0;
}

void OpenGLVideo::DrawFrame(bool topFieldFirst, FrameScanType scan,
                            bool softwareDeinterlacing, int64_t frameNumber,
                            int stereoscopicMode, bool drawBorder)
{
    if (m_inputTextures.isEmpty() || m_filters.empty() || !m_render)
        return;

    OpenGLLocker locker(m_render);

    bool softBob = m_softwareDeinterlacer == kSoftwareBob && softwareDeinterlacing;
    QVector<uint32_t> inputs = m_inputTextures;
    bool single = m_filters.size() < 2;
    bool first = true;

    for (auto it = m_filters.begin(); it != m_filters.end(); ++it)
    {
        VideoFilterStage type = it->first;
        FilterStage *filter = it->second;
        if (!filter)
            continue;

        bool final = filter->output == kOutputWindow;
        bool fieldHalf = softBob && final;

        // The source rectangle stays in texels throughout: the render
        // scales it to a 2-D texture's allocation itself.
        double height = fieldHalf ? m_videoSize.height() : m_videoDisplaySize.height();
        double width = m_videoDisplaySize.width();
        if (type == kStageColourConversion && m_inputFormat == kInputUYVY)
            width /= 2.0;
        QRectF t(0, 0, static_cast<int>(width), static_cast<int>(height));
        if (final)
        {
            t = QRectF(QPointF(m_videoRect.left(), m_videoRect.top()),
                       QPointF(m_videoRect.left() + m_videoRect.width(),
                               m_videoRect.top() + m_videoRect.height()));
        }

        if (fieldHalf)
        {
            bool top = (scan == kScan_Intr2ndField && topFieldFirst) ||
                       (scan == kScan_Interlaced && !topFieldFirst);
            bool bottom = (scan == kScan_Interlaced && topFieldFirst) ||
                          (scan == kScan_Intr2ndField && !topFieldFirst);
            double bob = (height / m_videoDisplaySize.height()) / 4.0;
            // The software bob stacks the fields: one half of the source
            // fills the whole destination.
            if ((top && !single) || (bottom && single))
            {
                t.setBottom(t.bottom() / 2.0);
                t.setTop(t.top() / 2.0);
                t.translate(0, bob);
            }
            else if ((bottom && !single) || (top && single))
            {
                t.setTop(t.top() / 2.0 + height / 2.0);
                t.setBottom(t.bottom() / 2.0 + height / 2.0);
                t.translate(0, -bob);
            }
        }

        if (final && stereoscopicMode == 2)
            t = QRectF(t.x() / 2.0, t.y(), t.width() / 2.0, t.height());
        else if (final && stereoscopicMode == 4)
            t = QRectF(t.x(), t.y() / 2.0, t.width(), t.height() / 2.0);

        QRect display = final ? m_displayVideoRect : m_frameBufferRect;
        QRect visible = final ? m_displayVisibleRect : m_frameBufferRect;
        QRectF d(display.x(), display.y(), display.width(), display.height());

        // Decoded rows run top down, GL rows bottom up: the first stage
        // turns the picture over.
        if (first)
        {
            if (!single)
            {
                d.setTop(visible.height() - display.top());
                d.setBottom(d.top() - display.height());
            }
            else
            {
                d.setBottom(display.top());
                d.setTop(display.top() + display.height());
            }
        }

        if (final && m_hardwareDeinterlacing && m_hardwareDeinterlacer == kGPUBob &&
            m_videoRect.height() > 0)
        {
            double offset = (static_cast<double>(display.height()) /
                             m_videoRect.height()) / 2.0;
            if (topFieldFirst)
                offset = -offset;
            d.translate(0, offset);
        }

        uint target = 0;
        if (final)
        {
            m_render->BindFramebuffer(0);
            QSize size = m_viewportControl ? m_displayVisibleRect.size()
                                           : m_mainViewportSize;
            m_render->SetViewPort(QRect(QPoint(0, 0), size), false);
        }
        else if (!filter->frameBuffers.isEmpty())
        {
            target = filter->frameBuffers.first();
            m_render->BindFramebuffer(target);
            m_render->SetViewPort(QRect(QPoint(0, 0), m_frameBufferRect.size()), false);
        }

        if (drawBorder && final)
        {
            static const QBrush kBorderBrush(QColor(127, 0, 0, 255));
            static const QPen kBorderPen(Qt::NoPen);
            QRect border(static_cast<int>(d.x() - 10), static_cast<int>(d.y() - 10),
                         static_cast<int>(d.width() + 20),
                         static_cast<int>(d.height() + 20));
            m_render->DrawRect(border, kBorderBrush, kBorderPen, 255);
        }

        uint textures[4];
        uint count = 0;
        for (uint tex : qAsConst(inputs))
            if (count < 4)
                textures[count++] = tex;
        if (!m_referenceTextures.isEmpty() && m_hardwareDeinterlacing &&
            type == kStageColourConversion)
        {
            for (uint tex : qAsConst(m_referenceTextures))
                if (count < 4)
                    textures[count++] = tex;
        }
        if (m_helperTexture && type == kStageBicubic && count < 4)
            textures[count++] = m_helperTexture;

        uint program = 0;
        if (type != kStageNone && type != kStageResize && !filter->programs.isEmpty())
        {
            int entry = 0;
            if (type == kStageColourConversion && m_hardwareDeinterlacing &&
                filter->programs.size() == 3 && m_referencesNeeded == 0)
            {
                if (scan == kScan_Interlaced)
                    entry = topFieldFirst ? 1 : 2;
                else if (scan == kScan_Intr2ndField)
                    entry = topFieldFirst ? 2 : 1;
            }
            program = filter->programs.at(entry);
        }

        if (type == kStageColourConversion && m_colourSpace)
            m_render->SetShaderParams(program, m_colourSpace->GetColourMatrix(),
                                      "m_colourMatrix");

        m_render->DrawBitmap(textures, count, target, t, d, program);

        inputs = filter->frameBufferTextures;
        first = false;
    }

    m_currentFrame = frameNumber;
    m_inputUpdated = false;
}

QString OpenGLVideo::FilterName(VideoFilterStage stage)
{
    switch (stage)
    {
        case kStageColourConversion:
            return "master";
        case kStageResize:
            return "resize";
        case kStageBicubic:
            return "bicubic";
        default:
            return "";
    }
}

VideoFilterStage OpenGLVideo::FilterFromName(const QString &name)
{
    if (name.contains("master"))
        return kStageColourConversion;
    if (name.contains("resize"))
        return kStageResize;
    if (name.contains("bicubic"))
        return kStageBicubic;
    return kStageNone;
}
