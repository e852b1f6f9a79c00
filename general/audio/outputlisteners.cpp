#include "audio/outputlisteners.h"

#include <algorithm>

#include "audio/outputevent.h"
#include "audio/visual.h"

OutputListeners::~OutputListeners() = default;

void OutputListeners::error(const QString &e)
{
    OutputEvent event(e);
    dispatch(event);
}

void OutputListeners::addVisual(ZorvTV::Visual *v)
{
    QMutexLocker locker(&m_visualsLock);
    if (std::find(m_visuals.begin(), m_visuals.end(), v) == m_visuals.end())
        m_visuals.push_back(v);
}

void OutputListeners::removeVisual(ZorvTV::Visual *v)
{
    QMutexLocker locker(&m_visualsLock);
    auto it = std::find(m_visuals.begin(), m_visuals.end(), v);
    if (it != m_visuals.end())
        m_visuals.erase(it);
}

bool OutputListeners::hasVisual() const
{
    QMutexLocker locker(&m_visualsLock);
    return !m_visuals.empty();
}

void OutputListeners::dispatchVisual(uint8_t *buffer, unsigned long b_len,
                                     int64_t timecode, int chan, int prec)
{
    if (!buffer)
        return;

    QMutexLocker locker(&m_visualsLock);
    for (ZorvTV::Visual *visual : m_visuals)
    {
        QMutexLocker vlocker(visual->mutex());
        visual->add(buffer, b_len, timecode, chan, prec);
    }
}

void OutputListeners::prepareVisuals()
{
    QMutexLocker locker(&m_visualsLock);
    for (ZorvTV::Visual *visual : m_visuals)
    {
        QMutexLocker vlocker(visual->mutex());
        visual->prepare();
    }
}
