#ifndef CHANNELBASE_H
#define CHANNELBASE_H

// The tuning side of one capture card: its inputs, the channels on each,
// the current input and channel, the choice of a start channel, the test
// whether an input is free while cards sharing its input groups record,
// and the external channel-change command of an input.

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "channelinfo.h"
#include "channelutil.h"
#include "inputinfo.h"
#include "videoouttypes.h"
#include "zorvtvexp.h"

class DVBDBOptions;
class FireWireDBOptions;
class GeneralDBOptions;
class TVRec;
class ZorvSystemLegacy;

// Input id to the input's record; the channel owns the records.
using InputMap = QMap<uint, ChannelInputInfo *>;

class ZTV_PUBLIC ChannelBase
{
  public:
    explicit ChannelBase(TVRec *parent);
    virtual ~ChannelBase();

    ChannelBase(const ChannelBase &) = delete;
    ChannelBase &operator=(const ChannelBase &) = delete;

    // The opened channel of a card by its card type, tuned to its start
    // channel; null, with the reason logged, for a card type without a
    // channel class or a device that does not open. rbFileExt gets the
    // extension of the card's recordings.
    static ChannelBase *CreateChannel(TVRec *tvrec,
                                      const GeneralDBOptions &genOpt,
                                      const DVBDBOptions &dvbOpt,
                                      const FireWireDBOptions &fwOpt,
                                      const QString &startchannel,
                                      bool enter_power_save_mode,
                                      QString &rbFileExt);
    // Test seam: makes the channel object in place of the card type's own
    // class, before it is opened and initialised like any other; a maker
    // that answers null, or none, leaves the choice to the card type.
    using ChannelMaker =
        std::function<ChannelBase *(TVRec *, const GeneralDBOptions &)>;
    static void SetChannelMakerForTesting(const ChannelMaker &maker);

    // Chooses the start channel, looking on the other inputs when the one
    // asked for fails; inputname and startchannel give the choice back.
    virtual bool Init(QString &inputname, QString &startchannel, bool setchan);
    virtual bool IsTunable(const QString &input, const QString &channum) const;

    virtual bool Open(void) = 0;
    virtual void Close(void) = 0;
    virtual bool IsOpen(void) const = 0;
    virtual bool SetChannelByString(const QString &chan) = 0;

    virtual void SetFormat(const QString &/*format*/) {}
    virtual int  SetFreqTable(const QString &/*tablename*/) { return 0; }
    // The controller hands over the new recorder's video descriptor.
    virtual void SetFd(int /*fd*/) {}
    virtual int  GetFd(void) const { return -1; }
    virtual bool Tune(const QString &/*freqid*/, int /*finetune*/) { return true; }
    virtual bool IsExternalChannelChangeSupported(void) { return false; }

    virtual uint GetNextChannel(uint chanid, ChannelChangeDirection direction);
    virtual uint GetNextChannel(const QString &channum,
                                ChannelChangeDirection direction);
    virtual int     GetInputByName(const QString &input) const;
    virtual QString GetInputByNum(int capchannel) const;
    virtual QString GetCurrentName(void) const { return m_curchannelname; }
    virtual int     GetChanID(void) const;
    virtual int     GetCurrentInputNum(void) const { return m_currentInputID; }
    virtual QString GetCurrentInput(void) const;
    virtual int     GetNextInputNum(void) const;
    virtual QString GetNextInput(void) const;
    virtual QString GetNextInputStartChan(void);
    virtual uint    GetCurrentSourceID(void) const;
    virtual uint    GetSourceID(int inputID) const;
    virtual uint    GetInputCardID(int inputNum) const;
    // An id of 0 or less, or a name that is unknown or empty, means the
    // current input.
    virtual ChannelInfoList GetChannels(int inputNum) const;
    virtual ChannelInfoList GetChannels(const QString &inputname) const;
    // The connected inputs that are in the live-TV order and not blocked
    // by a busy card of their input groups.
    virtual std::vector<InputInfo> GetFreeInputs(
        const std::vector<uint> &excluded_cardids) const;
    virtual QStringList GetConnectedInputs(void) const;
    virtual QString GetDevice(void) const { return ""; }

    virtual void Renumber(uint sourceid, const QString &oldChanNum,
                          const QString &newChanNum);
    virtual bool SwitchToInput(const QString &input);
    virtual bool SwitchToInput(const QString &input, const QString &chan);

    virtual bool InitializeInputs(void);
    virtual void StoreInputChannels(void);

    virtual bool InitPictureAttributes(void) { return false; }
    // The controller divides a non-negative answer by 655.
    virtual int  GetPictureAttribute(PictureAttribute /*attr*/) const { return -1; }
    virtual int  ChangePictureAttribute(PictureAdjustType /*type*/,
                                        PictureAttribute /*attr*/,
                                        bool /*up*/) { return -1; }

    virtual uint GetCardID(void) const;
    // Makes the input current once it is known, has a start channel and is
    // free; then tunes its start channel when setstarting is given.
    virtual bool SwitchToInput(int newInputNum, bool setstarting);
    virtual bool IsInputAvailable(int inputid,
                                  uint &mplexid_restriction) const;
    // End of a channel-change command; success stores the current channel
    // as the input's start channel.
    virtual void HandleScriptEnd(bool ok);

    void SetCardID(uint cardid) { m_cardid = cardid; }
    // Whether the channel number is on the current input, or else on
    // another input of the card (named in inputName).
    bool CheckChannel(const QString &channum, QString &inputName) const;

    // 1 pending, 2 failed, 3 success; the stored status (0 before any
    // change) while no command is held.
    uint GetScriptStatus(bool holding_lock = false);

    static void StoreInputChannels(const InputMap &inputs);

  protected:
    // The record of an input of the map, or null.
    ChannelInputInfo *FindInput(int inputid) const;
    int  GetStartInput(uint cardid);
    void ClearInputMap(void);

    // Runs the current input's channel-change command for freqid, or
    // records that none is needed.
    void HandleScript(const QString &freqid);
    bool ChangeExternalChannel(const QString &command, const QString &freqid);
    bool ChangeInternalChannel(const QString &freqid, uint cardinputid);
    bool TerminateScript(void);

    TVRec            *m_pParent        {nullptr};
    QString           m_curchannelname;
    int               m_currentInputID {-1};
    bool              m_commfree       {false};
    uint              m_cardid         {0};
    InputMap          m_inputs;
    ChannelInfoList   m_allchannels;

    QMutex            m_system_lock;
    ZorvSystemLegacy *m_system         {nullptr};
    uint              m_system_status  {0};
};

// Drops the process-wide input-group map, so the next busy test reads the
// groups afresh; for tests that change the groups between cases.
ZTV_PUBLIC void ResetInputGroupMapForTesting(void);

#endif // CHANNELBASE_H
