#ifndef TVREC_H
#define TVREC_H

// The recorder controller of one capture card, as far as the channels, the
// signal monitors and the recorders call it, and the per-card option
// records it hands to their factories. Controllers register themselves by
// card id, so code in the same process can reach a card's controller.

#include <QMutex>
#include <QString>

#include <map>

#include "recorders/signalmonitorlistener.h"
#include "tv.h"
#include "zorvtvexp.h"

class ProgramInfo;
class RecordingInfo;
class RecordingQuality;
class RingBuffer;
class TunedInputInfo;

// Card options from the capturecard row.
class ZTV_PUBLIC GeneralDBOptions
{
  public:
    QString videoDevice;
    QString vbiDevice;
    QString audioDevice;
    QString cardType        {"V4L"};
    int     audioSampleRate {-1};
    bool    skipBtAudio     {false};
    uint    signalTimeout   {1000};   // ms
    uint    channelTimeout  {3000};   // ms
    bool    waitForSeqStart {false};
};

class ZTV_PUBLIC DVBDBOptions
{
  public:
    bool onDemand    {false};
    uint tuningDelay {0};
    bool eitScan     {true};
};

class ZTV_PUBLIC FireWireDBOptions
{
  public:
    int     speed      {-1};
    int     connection {-1};
    QString model;
};

class ZTV_PUBLIC TVRec : public SignalMonitorListener
{
  public:
    // Registers the controller under its card id; a second controller of
    // the same card takes the first one's place.
    explicit TVRec(uint cardid);
    ~TVRec() override;

    TVRec(const TVRec &) = delete;
    TVRec &operator=(const TVRec &) = delete;

    // The controller registered for the card in this process, or null.
    static TVRec *GetTVRec(uint cardid);

    virtual uint GetCaptureCardNum(void) const { return m_cardid; }
    // Busy now or with a recording due within time_buffer seconds; fills
    // busy_input (when given) with what the card is tuned to.
    virtual bool IsBusy(TunedInputInfo *busy_input = nullptr,
                        int time_buffer = 5) const;
    // Called by a recorder that has just paused, with its pause lock held.
    virtual void RecorderPaused(void);
    virtual void PauseRecorder(void);
    virtual void RingBufferChanged(RingBuffer *rb, RecordingInfo *pginfo,
                                   RecordingQuality *recq);
    virtual bool SetVideoFiltersForChannel(uint sourceid,
                                           const QString &channum);

    // What the remote recorder queries ask of a controller in their own
    // backend process.
    // ChangingState while a requested change is still pending.
    virtual TVState GetState(void) const;
    virtual uint GetFlags(void) const;
    // A negative secsleft revokes the pending recording.
    virtual void RecordPending(const ProgramInfo *rcinfo, int secsleft,
                               bool hasLater);
    virtual void StopLiveTV(void);
    // killFile marks the recording failed instead of ending it normally.
    virtual void StopRecording(bool killFile = false);

    // SignalMonitorListener
    void AllGood(void) override {}
    void StatusChannelTuned(const SignalMonitorValue &/*val*/) override {}
    void StatusSignalLock(const SignalMonitorValue &/*val*/) override {}
    void StatusSignalStrength(const SignalMonitorValue &/*val*/) override {}

    // Normal update interval of the controller's signal monitors, in ms.
    static constexpr int kSignalMonitoringRate = 50;

  protected:
    uint m_cardid {0};

  private:
    static QMutex                 cardsLock;
    static std::map<uint, TVRec*> cards;
};

#endif // TVREC_H
