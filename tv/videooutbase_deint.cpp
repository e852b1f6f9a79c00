// The software deinterlacer of the video output and the picture
// attributes that sit on its colour space.
#include "videooutbase.h"

#include <algorithm>

#include "filtermanager.h"
#include "logging/zorvlogging.h"
#include "videodisplayprofile.h"

#define LOC QString("VideoOutput: ")

bool VideoOutput::SetDeinterlacingEnabled(bool enable)
{
    if (enable && m_deinterlaceOn)
        return m_deinterlaceOn;

    if (enable)
    {
        // The chain is kept while off, so switching back on is immediate.
        if (m_deintManager && m_deintChain)
            m_deinterlaceOn = true;
        else
            return SetupDeinterlace(true);
    }
    else
    {
        m_deinterlaceOn = false;
    }
    return m_deinterlaceOn;
}

bool VideoOutput::SetupDeinterlace(bool interlaced,
                                   const QString &override_filter)
{
    // A picture-in-picture is too small for it to matter.
    PIPState pip = m_window.GetPIPState();
    if (pip == kPIPonTV || pip == kPIPStandAlone)
        return false;

    if (m_deinterlaceOn == interlaced)
        return m_deinterlaceOn;

    delete m_deintChain;
    m_deintChain = nullptr;
    delete m_deintManager;
    m_deintManager = nullptr;

    m_deinterlaceOn = interlaced;
    if (!m_deinterlaceOn)
        return m_deinterlaceOn;

    m_deintBeforeOsd = true;
    VideoFrameType inType = FMT_YV12;
    VideoFrameType outType = FMT_YV12;
    int bufsize = 0;

    m_deinterlacer = m_displayProfile
                         ? m_displayProfile->GetFilteredDeint(override_filter)
                         : QString("");
    m_deintManager = new FilterManager();

    if (!m_deinterlacer.isEmpty())
    {
        if (!ApproveDeintFilter(m_deinterlacer))
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("Failed to approve '%1' deinterlacer "
                        "as a software deinterlacer").arg(m_deinterlacer));
            m_deinterlacer = QString();
        }
        else
        {
            int threads = m_displayProfile
                              ? static_cast<int>(m_displayProfile->GetMaxCPUs())
                              : 1;
            QSize dim = m_window.GetVideoDim();
            int width = dim.width();
            int height = dim.height();
            m_deintChain = m_deintManager->LoadFilters(
                m_deinterlacer, inType, outType, width, height, bufsize,
                threads);
            m_window.SetVideoDim(QSize(width, height));
        }
    }

    if (!m_deintChain)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Couldn't load deinterlace filter %1").arg(m_deinterlacer));
        m_deinterlaceOn = false;
        m_deinterlacer = "";
    }

    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("Using deinterlace method %1").arg(m_deinterlacer));

    // Bob shows each field as a frame: the OSD goes on before, or it
    // would be drawn on one field only.
    if (m_deinterlacer == "deint_bob")
        m_deintBeforeOsd = false;

    return m_deinterlaceOn;
}

void VideoOutput::FallbackDeint(void)
{
    SetupDeinterlace(false);
    if (m_displayProfile)
        SetupDeinterlace(true, m_displayProfile->GetFallbackDeinterlacer());
}

void VideoOutput::BestDeint(void)
{
    SetupDeinterlace(false);
    SetupDeinterlace(true);
}

bool VideoOutput::NeedsDoubleFramerate(void) const
{
    return m_deinterlaceOn && (m_deinterlacer.contains("deint_bob") ||
                               m_deinterlacer.contains("doublerate") ||
                               m_deinterlacer.contains("doubleprocess"));
}

bool VideoOutput::IsBobMode(void) const
{
    return m_deinterlaceOn && m_deinterlacer == "deint_bob";
}

bool VideoOutput::IsExtraProcessingRequired(void) const
{
    return m_deinterlaceOn && m_deinterlacer.contains("doubleprocess");
}

bool VideoOutput::ApproveDeintFilter(const QString &filter_name) const
{
    // Field-rate and GPU deinterlacers need a renderer that shows fields
    // or runs shaders; a software chain can do neither.
    return !(filter_name.contains("deint_bob") ||
             filter_name.contains("doublerate") ||
             filter_name.contains("opengl") ||
             filter_name.contains("vdpau"));
}

void VideoOutput::GetDeinterlacers(QStringList &list)
{
    if (!m_displayProfile)
        return;
    list += VideoDisplayProfile::GetDeinterlacers(
        m_displayProfile->GetActualVideoRenderer());
}

int VideoOutput::GetPictureAttribute(PictureAttribute attribute) const
{
    return m_colourSpace.GetPictureAttribute(attribute);
}

int VideoOutput::SetPictureAttribute(PictureAttribute attribute, int value)
{
    return m_colourSpace.SetPictureAttribute(attribute, value);
}

int VideoOutput::ChangePictureAttribute(PictureAttribute attribute,
                                        bool direction)
{
    int value = GetPictureAttribute(attribute);
    if (value < 0)
        return -1;

    value += direction ? +1 : -1;

    // Hue goes round; studio levels are a switch.
    if (attribute == kPictureAttribute_Hue)
        value %= 100;
    if (attribute == kPictureAttribute_StudioLevels && value > 1)
        value = 1;

    value = std::min(std::max(value, 0), 100);
    return SetPictureAttribute(attribute, value);
}
