#ifndef OUTPUTEVENT_H
#define OUTPUTEVENT_H

#include <QString>

#include "events/zorvevent.h"
#include "zorvexp.h"

// What an audio output tells its listeners: playing, paused, stopped,
// a status report (Info) or an error with its text.
class ZORV_PUBLIC OutputEvent : public ZorvEvent
{
  public:
    explicit OutputEvent(Type type);
    OutputEvent(long s, unsigned long w, int b, int f, int p, int c);
    explicit OutputEvent(const QString &e);
    OutputEvent(const OutputEvent &o);
    OutputEvent &operator=(const OutputEvent &) = delete;
    ~OutputEvent() override;

    // Null outside Error events.
    const QString *errorMessage() const { return m_errorMsg; }
    long elapsedSeconds() const { return m_elasp; }
    unsigned long writtenBytes() const { return m_writtenBytes; }
    int bitrate() const { return m_brate; }
    int frequency() const { return m_freq; }
    int precision() const { return m_prec; }
    int channels() const { return m_chan; }

    ZorvEvent *clone() const override { return new OutputEvent(*this); }

    static Type Playing;
    static Type Buffering;
    static Type Info;
    static Type Paused;
    static Type Stopped;
    static Type Error;

  private:
    QString      *m_errorMsg {nullptr};
    long          m_elasp {0};
    unsigned long m_writtenBytes {0};
    int           m_brate {0};
    int           m_freq {0};
    int           m_prec {0};
    int           m_chan {0};
};

#endif // OUTPUTEVENT_H
