// The catalogue of decoder, renderer, OSD renderer and deinterlacer keys,
// with the names and help texts that menus show for them.

#include "videodisplayprofile.h"

#include <QMutexLocker>
#include <QObject>

#include "logging/zorvlogging.h"

#include "avformatdecoder.h"
#include "videooutbase.h"

#define LOC QString("VDP: ")

QRecursiveMutex             VideoDisplayProfile::safe_lock;
bool                        VideoDisplayProfile::safe_initialized = false;
QStringList                 VideoDisplayProfile::safe_decoders;
QMap<QString, QStringList>  VideoDisplayProfile::safe_equiv_dec;
QMap<QString, QStringList>  VideoDisplayProfile::safe_renderer;
QMap<QString, QStringList>  VideoDisplayProfile::safe_deint;
QMap<QString, QStringList>  VideoDisplayProfile::safe_osd;
QMap<QString, QStringList>  VideoDisplayProfile::safe_renderer_group;
QMap<QString, uint>         VideoDisplayProfile::safe_renderer_priority;
QStringList                 VideoDisplayProfile::safe_custom;
QMap<QString, QString>      VideoDisplayProfile::dec_name;

namespace
{
VideoDisplayProfile::ContributorFunc s_extraContributor = nullptr;
} // namespace

void RenderOptionRefs::AddRenderer(
    const QString &renderer, const QStringList &deinterlacers,
    const QStringList &osdRenderers, const QStringList &namedDecoders,
    uint priority)
{
    renderers += renderer;
    deints[renderer] = deinterlacers;
    osds[renderer] += osdRenderers;
    safeRenderers["dummy"] += renderer;
    safeRenderers["nuppel"] += renderer;
    for (const QString &decoder : namedDecoders)
    {
        if (decoders.contains(decoder))
            safeRenderers[decoder] += renderer;
    }
    priorities[renderer] = priority;
}

void VideoDisplayProfile::init_statics(void)
{
    QMutexLocker locker(&safe_lock);
    if (safe_initialized)
        return;
    safe_initialized = true;

    RenderOptionRefs options {
        safe_custom, safe_renderer, safe_deint, safe_osd,
        safe_renderer_group, safe_renderer_priority,
        safe_decoders, safe_equiv_dec };

    // The decoders first: renderers join only the decoders that exist.
    AvFormatDecoder::RegisterDecoderNames(options);
    VideoOutput::CollectRenderOptions(options);
    if (s_extraContributor)
        s_extraContributor(options);

    for (const QString &decoder : qAsConst(safe_decoders))
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            QString("decoder<->render support: %1%2")
                .arg(decoder, -12)
                .arg(safe_renderer[decoder].join(" ")));
    }
}

void VideoDisplayProfile::ResetCatalogueForTesting(ContributorFunc extra)
{
    QMutexLocker locker(&safe_lock);
    s_extraContributor = extra;
    safe_initialized = false;
    safe_decoders.clear();
    safe_equiv_dec.clear();
    safe_renderer.clear();
    safe_deint.clear();
    safe_osd.clear();
    safe_renderer_group.clear();
    safe_renderer_priority.clear();
    safe_custom.clear();
    dec_name.clear();
}

QStringList VideoDisplayProfile::GetDecoders(void)
{
    QMutexLocker locker(&safe_lock);
    init_statics();
    return safe_decoders;
}

QStringList VideoDisplayProfile::GetDecoderNames(void)
{
    QStringList names;
    for (const QString &decoder : GetDecoders())
        names += GetDecoderName(decoder);
    return names;
}

QString VideoDisplayProfile::GetDecoderName(const QString &decoder)
{
    if (decoder.isEmpty())
        return "";

    QMutexLocker locker(&safe_lock);
    if (dec_name.empty())
    {
        dec_name["ffmpeg"]   = QObject::tr("Standard");
        dec_name["macaccel"] = QObject::tr("Mac hardware acceleration");
        dec_name["vdpau"]    = QObject::tr("NVidia VDPAU acceleration");
        dec_name["vaapi"]    = QObject::tr("VAAPI acceleration");
        dec_name["dxva2"]    = QObject::tr("Windows hardware acceleration");
        dec_name["vda"]      = QObject::tr("Mac VDA hardware acceleration");
    }

    auto it = dec_name.constFind(decoder);
    return it != dec_name.constEnd() ? *it : decoder;
}

QString VideoDisplayProfile::GetDecoderHelp(const QString &decoder)
{
    QString msg = QObject::tr("Processing method used to decode video.");
    if (decoder.isEmpty())
        return msg;

    msg += "\n";

    if (decoder == "ffmpeg")
        msg += QObject::tr("Standard will use ffmpeg library.");
    else if (decoder == "macaccel")
    {
        msg += QObject::tr(
            "Mac hardware will try to use the graphics "
            "processor - this may hang or crash your Mac!");
    }
    else if (decoder == "vdpau")
    {
        msg += QObject::tr(
            "VDPAU will attempt to use the graphics hardware to "
            "accelerate video decoding and playback.");
    }
    else if (decoder == "dxva2")
    {
        msg += QObject::tr(
            "DXVA2 will use the graphics hardware to "
            "accelerate video decoding and playback "
            "(requires Windows Vista or later).");
    }
    else if (decoder == "vaapi")
    {
        msg += QObject::tr(
            "VAAPI will attempt to use the graphics hardware to "
            "accelerate video decoding.");
    }
    else if (decoder == "vda")
    {
        msg += QObject::tr(
            "VDA will attempt to use the graphics hardware to "
            "accelerate video decoding. "
            "(H264 only, requires Mac OS 10.6.3)");
    }
    return msg;
}

QStringList VideoDisplayProfile::GetVideoRenderers(const QString &decoder)
{
    QMutexLocker locker(&safe_lock);
    init_statics();
    return safe_renderer.value(decoder);
}

QString VideoDisplayProfile::GetVideoRendererHelp(const QString &renderer)
{
    QString msg = QObject::tr("Video rendering method");
    if (renderer.isEmpty())
        return msg;

    if (renderer == "null" || renderer == "nullvaapi" ||
        renderer == "nullvdpau")
    {
        msg = QObject::tr("Render video offscreen. Used internally.");
    }
    else if (renderer == "xlib")
    {
        msg = QObject::tr(
            "Use X11 pixel copy to render video. This is not recommended if "
            "any other option is available. The video will not be scaled to "
            "fit the screen. This will work with all X11 servers, local "
            "and remote.");
    }
    else if (renderer == "xshm")
    {
        msg = QObject::tr(
            "Use X11 shared memory pixel transfer to render video. This is "
            "only recommended over the X11 pixel copy renderer. The video "
            "will not be scaled to fit the screen. This works with most "
            "local X11 servers.");
    }
    else if (renderer == "xv-blit")
    {
        msg = QObject::tr(
            "This is the standard video renderer for X11 systems. It uses "
            "XVideo hardware assist for scaling, color conversion. If the "
            "hardware offers picture controls the renderer supports them.");
    }
    else if (renderer == "direct3d")
    {
        msg = QObject::tr(
            "Windows video renderer based on Direct3D. Requires "
            "video card compatible with Direct3D 9. This is the preferred "
            "renderer for current Windows systems.");
    }
    else if (renderer == "quartz-blit")
    {
        msg = QObject::tr(
            "This is the standard video render for Macintosh OS X systems.");
    }
    else if (renderer == "quartz-accel")
    {
        msg = QObject::tr(
            "This is the only video renderer for the MacAccel decoder.");
    }
    else if (renderer == "opengl")
    {
        msg = QObject::tr(
            "This video renderer uses OpenGL for scaling and color "
            "conversion with full picture controls. The GPU can be used "
            "for deinterlacing. This requires a faster GPU than XVideo.");
    }
    else if (renderer == "opengl-lite")
    {
        msg = QObject::tr(
            "This video renderer uses OpenGL for scaling and color "
            "conversion. It uses faster OpenGL functionality when available "
            "but at the expense of picture controls and GPU based "
            "deinterlacing.");
    }
    else if (renderer == "vdpau")
    {
        msg = QObject::tr(
            "This is the only video renderer for NVidia VDPAU decoding.");
    }
    else if (renderer == "openglvaapi")
    {
        msg = QObject::tr(
            "This video renderer uses VAAPI for video decoding and "
            "OpenGL for scaling and color conversion.");
    }
    return msg;
}

QString VideoDisplayProfile::GetPreferredVideoRenderer(const QString &decoder)
{
    return GetBestVideoRenderer(GetVideoRenderers(decoder));
}

QStringList VideoDisplayProfile::GetFilteredRenderers(
    const QString &decoder, const QStringList &renderers)
{
    QStringList filtered;
    for (const QString &renderer : GetVideoRenderers(decoder))
    {
        if (renderers.contains(renderer))
            filtered += renderer;
    }
    return filtered;
}

QString VideoDisplayProfile::GetBestVideoRenderer(const QStringList &renderers)
{
    QMutexLocker locker(&safe_lock);
    init_statics();

    uint    top = 0;
    QString best;
    for (const QString &renderer : renderers)
    {
        auto it = safe_renderer_priority.constFind(renderer);
        if (it != safe_renderer_priority.constEnd() && *it >= top)
        {
            top = *it;
            best = renderer;
        }
    }
    return best;
}

QStringList VideoDisplayProfile::GetDeinterlacers(const QString &video_renderer)
{
    QMutexLocker locker(&safe_lock);
    init_statics();
    return safe_deint.value(video_renderer);
}

QString VideoDisplayProfile::GetDeinterlacerName(const QString &short_name)
{
    static const struct { const char *key; const char *name; } kNames[] = {
        {"none",                          QT_TR_NOOP("None")},
        {"deint_blend",                   QT_TR_NOOP("Linear blend")},
        {"kerneldeint",                   QT_TR_NOOP("Kernel")},
        {"kerneldoubleprocessdeint",      QT_TR_NOOP("Kernel (2x)")},
        {"deint_greedy",                  QT_TR_NOOP("Greedy HighMotion")},
        {"greedyhdoubleprocessdeint",     QT_TR_NOOP("Greedy HighMotion (2x)")},
        {"yadifdeint",                    QT_TR_NOOP("Yadif")},
        {"yadifdoubleprocessdeint",       QT_TR_NOOP("Yadif (2x)")},
        {"deint_bob",                     QT_TR_NOOP("Bob (2x)")},
        {"onefield",                      QT_TR_NOOP("One field")},
        {"field_orderdoubleprocessdeint", QT_TR_NOOP("Interlaced (2x)")},
        {"opengldeint_blend",             QT_TR_NOOP("Linear blend (HW)")},
        {"openglkerneldeint",             QT_TR_NOOP("Kernel (HW)")},
        {"opengldeint_bob",               QT_TR_NOOP("Bob (2x, HW)")},
        {"openglonefield",                QT_TR_NOOP("One field (HW)")},
        {"opengldoubleratekerneldeint",   QT_TR_NOOP("Kernel (2x, HW)")},
        {"opengldoubleratedeint_blend",   QT_TR_NOOP("Linear blend (2x, HW)")},
        {"opengldoubleratefield_order",   QT_TR_NOOP("Interlaced (2x, HW)")},
        {"vdpauonefield",                 QT_TR_NOOP("One Field (1x, HW)")},
        {"vdpaudeint_bob",                QT_TR_NOOP("Bob (2x, HW)")},
        {"vdpaubasic",                    QT_TR_NOOP("Temporal (1x, HW)")},
        {"vdpaubasicdoublerate",          QT_TR_NOOP("Temporal (2x, HW)")},
        {"vdpauadvanced",                 QT_TR_NOOP("Advanced (1x, HW)")},
        {"vdpauadvanceddoublerate",       QT_TR_NOOP("Advanced (2x, HW)")},
        {"vaapionefield",                 QT_TR_NOOP("One Field (1x, HW)")},
        {"vaapideint_bob",                QT_TR_NOOP("Bob (2x, HW)")},
    };

    for (const auto &entry : kNames)
    {
        if (short_name == QLatin1String(entry.key))
            return QObject::tr(entry.name);
    }
    return "";
}

QString VideoDisplayProfile::GetDeinterlacerHelp(const QString &deint)
{
    if (deint.isEmpty())
        return "";

    // Each piece is translated on its own, so translators see whole
    // sentences; the help of a key joins some of them.
    enum Piece
    {
        kNoPiece, kDoubleRate, kMatchingDisplay, kNone, kOneField, kBob, kLinear,
        kKernel, kHardware, kSeveralFields, kFieldOrder, kBasic, kAdvanced,
        kPieceCount
    };
    static const char *const kPieces[kPieceCount] = {
        nullptr,
        QT_TR_NOOP("This deinterlacer requires the display to be capable "
                   "of twice the frame rate as the source video."),
        QT_TR_NOOP("Use this with an interlaced display whose resolution "
                   "exactly matches the video size. This is incompatible "
                   "with ZorvTV zoom modes."),
        QT_TR_NOOP("Perform no deinterlacing."),
        QT_TR_NOOP("Shows only one of the two fields in the frame. This "
                   "looks good when displaying a high motion 1080i video on "
                   "a 720p display."),
        QT_TR_NOOP("Shows one field of the frame followed by the other "
                   "field displaced vertically."),
        QT_TR_NOOP("Blends the odd and even fields linearly into one frame."),
        QT_TR_NOOP("This filter disables deinterlacing when the two fields "
                   "are similar, and performs linear deinterlacing "
                   "otherwise."),
        QT_TR_NOOP("(Hardware Accelerated)"),
        QT_TR_NOOP("This deinterlacer uses several fields to reduce motion "
                   "blur. It has increased CPU requirements."),
        QT_TR_NOOP("This deinterlacer attempts to synchronize with "
                   "interlaced displays whose size and refresh rate exactly "
                   "match the video source. It has low CPU requirements."),
        QT_TR_NOOP("This deinterlacer uses several fields to reduce motion "
                   "blur. "),
        QT_TR_NOOP("This deinterlacer uses multiple fields to reduce motion "
                   "blur and smooth edges. "),
    };

    static const struct { const char *key; Piece pieces[3]; } kHelp[] = {
        {"none",                          {kNone, kMatchingDisplay}},
        {"onefield",                      {kOneField}},
        {"deint_bob",                     {kBob, kDoubleRate}},
        {"deint_blend",                   {kLinear}},
        {"kerneldeint",                   {kKernel}},
        {"kerneldoubleprocessdeint",      {kKernel, kDoubleRate}},
        {"openglonefield",                {kOneField, kHardware}},
        {"opengldeint_bob",               {kBob, kDoubleRate, kHardware}},
        {"opengldeint_blend",             {kLinear, kHardware}},
        {"openglkerneldeint",             {kKernel, kHardware}},
        {"opengldoubleratedeint_blend",   {kLinear, kDoubleRate, kHardware}},
        {"opengldoubleratekerneldeint",   {kKernel, kDoubleRate, kHardware}},
        {"opengldoubleratefield_order",   {kFieldOrder, kDoubleRate, kHardware}},
        {"deint_greedy",                  {kSeveralFields}},
        {"greedyhdoubleprocessdeint",     {kSeveralFields, kDoubleRate}},
        {"yadifdeint",                    {kSeveralFields}},
        {"yadifdoubleprocessdeint",       {kSeveralFields, kDoubleRate}},
        {"field_orderdoubleprocessdeint", {kFieldOrder, kDoubleRate}},
        {"vdpauonefield",                 {kOneField, kHardware}},
        {"vdpaudeint_bob",                {kBob, kDoubleRate, kHardware}},
        {"vdpaubasic",                    {kBasic, kHardware}},
        {"vdpauadvanced",                 {kAdvanced, kHardware}},
        {"vdpaubasicdoublerate",          {kBasic, kDoubleRate, kHardware}},
        {"vdpauadvanceddoublerate",       {kAdvanced, kDoubleRate, kHardware}},
        {"vaapionefield",                 {kOneField, kHardware}},
        {"vaapideint_bob",                {kBob, kDoubleRate, kHardware}},
    };

    for (const auto &entry : kHelp)
    {
        if (deint != QLatin1String(entry.key))
            continue;
        QStringList texts;
        for (Piece piece : entry.pieces)
        {
            if (piece != kNoPiece)
                texts += QObject::tr(kPieces[piece]);
        }
        return texts.join(" ");
    }
    return QObject::tr("'%1' has not been documented yet.").arg(deint);
}

QStringList VideoDisplayProfile::GetOSDs(const QString &video_renderer)
{
    QMutexLocker locker(&safe_lock);
    init_statics();
    return safe_osd.value(video_renderer);
}

QString VideoDisplayProfile::GetOSDHelp(const QString &osd)
{
    QString msg = QObject::tr("OSD rendering method");
    if (osd.isEmpty())
        return msg;

    if (osd == "chromakey")
    {
        msg = QObject::tr(
                  "Render the OSD using the XVideo chromakey feature."
                  "This renderer does not alpha blend but is the fastest "
                  "OSD renderer for XVideo.") + "\n" +
              QObject::tr(
                  "Note: nVidia hardware after the 5xxx series does not "
                  "have XVideo chromakey support.");
    }

    if (osd == "softblend")
    {
        msg = QObject::tr(
            "Software OSD rendering uses your CPU to alpha blend the OSD.");
    }

    if (osd.contains("opengl"))
        msg = QObject::tr("Uses OpenGL to alpha blend the OSD onto the video.");

    return msg;
}

bool VideoDisplayProfile::IsFilterAllowed(const QString &video_renderer)
{
    QMutexLocker locker(&safe_lock);
    init_statics();
    return safe_custom.contains(video_renderer);
}
