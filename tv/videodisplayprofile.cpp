#include "videodisplayprofile.h"

#include <algorithm>

#include <QMutexLocker>

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"

#define LOC QString("VDP: ")

namespace
{
// Size conditions are numbered from 0; the first gap ends them.
const int kMaxConditions = 1000;

bool IsDoubleRate(const QString &deint)
{
    return deint.contains("deint_bob") || deint.contains("doublerate") ||
           deint.contains("doubleprocess");
}

QString Enabled(const QString &flag)
{
    return flag.toInt() != 0 ? "enabled" : "disabled";
}
} // namespace

// ---- one item of a group

uint ProfileItem::Priority(void) const
{
    return m_pref.value("pref_priority").toUInt();
}

bool ProfileItem::Matches(QSize size, float /*rate*/) const
{
    bool match = true;
    for (int i = 0; i < kMaxConditions && match; ++i)
    {
        const QString cmp = m_pref.value(QString("pref_cmp%1").arg(i));
        if (cmp.isEmpty())
            break;

        const QStringList parts = cmp.split(" ", Qt::SkipEmptyParts);
        if (parts.size() != 3)
            break;

        const QString &op = parts[0];
        const int w = parts[1].toInt();
        const int h = parts[2].toInt();
        const int width = size.width();
        const int height = size.height();

        bool test = false;
        if (op == "==")
            test = width == w && height == h;
        else if (op == "!=")
            test = width != w && height != h;
        else if (op == "<=")
            test = width <= w && height <= h;
        else if (op == "<")
            test = width < w && height < h;
        else if (op == ">=")
            test = width >= w && height >= h;
        else if (op == ">")
            test = width > w || height > h;
        match = match && test;
    }
    return match;
}

bool ProfileItem::Validate(QString *reason) const
{
    auto fail = [reason](const QString &why)
    {
        if (reason)
            *reason = why;
        return false;
    };
    if (reason)
        *reason = QString();

    const QString decoder = GetValue("pref_decoder");
    const QString renderer = GetValue("pref_videorenderer");
    if (decoder.isEmpty() || renderer.isEmpty())
        return fail("Need a decoder and renderer");

    const QStringList decoders = VideoDisplayProfile::GetDecoders();
    if (!decoders.contains(decoder))
    {
        return fail(QString("decoder %1 is not supported (supported: %2)")
                        .arg(decoder, decoders.join(",")));
    }

    const QStringList renderers =
        VideoDisplayProfile::GetVideoRenderers(decoder);
    if (!renderers.contains(renderer))
    {
        return fail(QString("renderer %1 is not supported w/decoder %2 "
                            "(supported: %3)")
                        .arg(renderer, decoder, renderers.join(",")));
    }

    QStringList deints = VideoDisplayProfile::GetDeinterlacers(renderer);
    const QString deint0 = GetValue("pref_deint0");
    if (!deint0.isEmpty() && !deints.contains(deint0))
    {
        return fail(QString("deinterlacer %1 is not supported w/renderer %2 "
                            "(supported: %3)")
                        .arg(deint0, renderer, deints.join(",")));
    }

    // The fallback is what runs when the display cannot take twice the
    // frame rate, so it must not be a double-rate one.
    const QString deint1 = GetValue("pref_deint1");
    if (!deint1.isEmpty() &&
        (!deints.contains(deint1) || IsDoubleRate(deint1)))
    {
        deints.removeAll(deint1);
        return fail(QString("deinterlacer %1 is not supported w/renderer %2 "
                            "as second deinterlacer (supported: %3)")
                        .arg(deint1, renderer, deints.join(",")));
    }

    const QString osd = GetValue("pref_osdrenderer");
    const QStringList osds = VideoDisplayProfile::GetOSDs(renderer);
    if (!osds.contains(osd))
    {
        return fail(QString("OSD Renderer %1 is not supported w/renderer %2 "
                            "(supported: %3)")
                        .arg(osd, renderer, osds.join(",")));
    }

    const QString filters = GetValue("pref_filters");
    if (!filters.isEmpty() && !VideoDisplayProfile::IsFilterAllowed(renderer))
    {
        return fail(QString("Filter %1 is not supported w/renderer %2")
                        .arg(filters, renderer));
    }

    return true;
}

QString ProfileItem::Describe(void) const
{
    const QString cmp1 = GetValue("pref_cmp1");
    // One pass of arg(), so a value holding "%1" is not filled again.
    return QString("cmp(%1%2) dec(%3) cpus(%4) skiploop(%5) rend(%6) ")
               .arg(GetValue("pref_cmp0"),
                    cmp1.isEmpty() ? QString() : "," + cmp1,
                    GetValue("pref_decoder"),
                    QString::number(GetValue("pref_max_cpus").toUInt()),
                    Enabled(GetValue("pref_skiploop")),
                    GetValue("pref_videorenderer")) +
           QString("osd(%1) osdfade(%2) deint(%3,%4) filt(%5)")
               .arg(GetValue("pref_osdrenderer"),
                    Enabled(GetValue("pref_osdfade")),
                    GetValue("pref_deint0"), GetValue("pref_deint1"),
                    GetValue("pref_filters"));
}

// ---- the live profile

VideoDisplayProfile::VideoDisplayProfile()
{
    // Held for the whole load: the item checks consult the catalogue.
    QMutexLocker safeLocker(&safe_lock);
    init_statics();

    QString hostname;
    if (gCoreContext)
        hostname = gCoreContext->GetHostName();

    const QString groupName = GetDefaultProfileName(hostname);
    const uint groupid = GetProfileGroupID(groupName, hostname);
    const ProfileItemList items = LoadDB(groupid);
    for (const ProfileItem &item : items)
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC + "Accepting: " + item.Describe());
        m_allowedPreferences.push_back(item);
    }

    SetInput(QSize(2048, 2048));
    SetOutput(60.0F);
}

void VideoDisplayProfile::SetInput(const QSize &size)
{
    QMutexLocker locker(&m_lock);
    if (size != m_lastSize)
    {
        m_lastSize = size;
        LoadBestPreferences(m_lastSize, m_lastRate);
    }
}

void VideoDisplayProfile::SetOutput(float framerate)
{
    QMutexLocker locker(&m_lock);
    if (framerate != m_lastRate)
    {
        m_lastRate = framerate;
        LoadBestPreferences(m_lastSize, m_lastRate);
    }
}

float VideoDisplayProfile::GetOutput(void) const
{
    QMutexLocker locker(&m_lock);
    return m_lastRate;
}

ProfileItemList::const_iterator VideoDisplayProfile::FindMatch(
    const QSize &size, float framerate) const
{
    return std::find_if(m_allowedPreferences.cbegin(),
                        m_allowedPreferences.cend(),
                        [&](const ProfileItem &item)
                        { return item.Matches(size, framerate); });
}

void VideoDisplayProfile::LoadBestPreferences(const QSize &size,
                                              float framerate)
{
    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("LoadBestPreferences(%1x%2, %3)")
            .arg(size.width()).arg(size.height())
            .arg(static_cast<double>(framerate), 0, 'g', 6));

    m_currentPreferences.clear();
    auto it = FindMatch(size, framerate);
    if (it != m_allowedPreferences.cend())
        m_currentPreferences = it->GetValues();
}

QString VideoDisplayProfile::GetPreference(const QString &key) const
{
    QMutexLocker locker(&m_lock);
    if (key.isEmpty())
        return QString();
    return m_currentPreferences.value(key);
}

void VideoDisplayProfile::SetPreference(const QString &key,
                                        const QString &value)
{
    QMutexLocker locker(&m_lock);
    if (key.isEmpty())
        return;
    // An empty value stays an entry: "no filters" differs from "not set".
    m_currentPreferences[key] = value.isNull() ? QString("") : value;
}

QString VideoDisplayProfile::GetActualVideoRenderer(void) const
{
    QMutexLocker locker(&m_lock);
    return m_actualVideoRenderer;
}

void VideoDisplayProfile::SetVideoRenderer(const QString &renderer)
{
    QMutexLocker locker(&m_lock);

    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("SetVideoRenderer(%1)").arg(renderer));

    m_actualVideoRenderer = renderer;

    if (renderer == GetVideoRenderer())
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            QString("SetVideoRender(%1) == GetVideoRenderer()").arg(renderer));
        return;
    }

    LOG(VB_PLAYBACK, LOG_INFO, LOC + "Old preferences: " + toString());

    SetPreference("pref_videorenderer", renderer);

    // A renderer the catalogue does not describe leaves the choices alone.
    const QStringList osds = GetOSDs(renderer);
    if (!osds.isEmpty() && !osds.contains(GetOSDRenderer()))
        SetPreference("pref_osdrenderer", osds[0]);

    const QStringList deints = GetDeinterlacers(renderer);
    if (!deints.isEmpty())
    {
        if (!deints.contains(GetDeinterlacer()))
            SetPreference("pref_deint0", deints[0]);
        if (!deints.contains(GetFallbackDeinterlacer()))
            SetPreference("pref_deint1", deints[0]);
        if (deints.size() > 1 && IsDoubleRate(GetFallbackDeinterlacer()))
            SetPreference("pref_deint1", deints[1]);
    }

    SetPreference("pref_filters", "");

    LOG(VB_PLAYBACK, LOG_INFO, LOC + "New preferences: " + toString());
}

bool VideoDisplayProfile::CheckVideoRendererGroup(const QString &renderer)
{
    QMutexLocker locker(&m_lock);
    if (m_actualVideoRenderer == renderer || m_actualVideoRenderer == "null")
        return true;

    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("Preferred video renderer: %1 (current: %2)")
            .arg(renderer, m_actualVideoRenderer));

    // The groups are fixed once the catalogue is built.
    for (const QStringList &group : qAsConst(safe_renderer_group))
    {
        if (group.contains(m_actualVideoRenderer) && group.contains(renderer))
            return true;
    }
    return false;
}

bool VideoDisplayProfile::IsDecoderCompatible(const QString &decoder)
{
    const QString preferred = GetDecoder();
    if (preferred == decoder)
        return true;

    QMutexLocker locker(&safe_lock);
    init_statics();
    return safe_equiv_dec.value(preferred).contains(decoder);
}

QString VideoDisplayProfile::GetFilteredDeint(const QString &override)
{
    QMutexLocker locker(&m_lock);
    const QString renderer = m_actualVideoRenderer;
    QString deint = GetDeinterlacer();

    if (!override.isEmpty() && GetDeinterlacers(renderer).contains(override))
        deint = override;

    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("GetFilteredDeint(%1) : %2 -> '%3'")
            .arg(override, renderer, deint));
    return deint;
}

QString VideoDisplayProfile::toString(void) const
{
    return QString("rend(%1) osd(%2) deint(%3,%4) filt(%5)")
        .arg(GetVideoRenderer(), GetOSDRenderer(), GetDeinterlacer(),
             GetFallbackDeinterlacer(), GetFilters());
}
