#ifndef OUTPUTLISTENERS_H
#define OUTPUTLISTENERS_H

#include <cstdint>
#include <vector>

#include <QMutex>

#include "events/zorvobservable.h"
#include "zorvexp.h"

namespace ZorvTV
{
class Visual;
}

// The subscribers of an audio output: event listeners, which get posted
// copies of its OutputEvents, and visuals, which it feeds with every
// buffer of samples it accepts.
class ZORV_PUBLIC OutputListeners : public ZorvObservable
{
  public:
    OutputListeners() = default;
    ~OutputListeners() override;
    OutputListeners(const OutputListeners &) = delete;
    OutputListeners &operator=(const OutputListeners &) = delete;

    // Visuals are not owned: whoever adds one removes it before it goes.
    void addVisual(ZorvTV::Visual *v);
    void removeVisual(ZorvTV::Visual *v);
    bool hasVisual() const;

    QMutex *mutex() { return &m_mtx; }

    void setBufferSize(unsigned int sz) { m_bufsize = sz; }
    unsigned int bufferSize() const { return m_bufsize; }

    // Posts an Error OutputEvent with the text to every listener.
    void error(const QString &e);
    void dispatchVisual(uint8_t *b, unsigned long b_len, int64_t timecode,
                        int chan, int prec);
    void prepareVisuals();

  private:
    // For clients that serialise against the output; nothing here takes it.
    QMutex                        m_mtx;
    // Guards the list while a dispatch walks it on the adding thread.
    mutable QMutex                m_visualsLock;
    std::vector<ZorvTV::Visual *> m_visuals;
    unsigned int                  m_bufsize {0};
};

#endif // OUTPUTLISTENERS_H
