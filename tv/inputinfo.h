#ifndef INPUTINFO_H
#define INPUTINFO_H

// Value records of one capture-card input. Free and busy inputs travel in
// backend replies in the string-list form; copies carry no text storage of
// the original, so a record can be handed to another thread.

#include <QString>
#include <QStringList>

#include <vector>

#include "channelinfo.h"
#include "zorvtvexp.h"

class ZTV_PUBLIC InputInfo
{
  public:
    InputInfo(void) = default;
    InputInfo(const QString &_name, uint _sourceid, uint _inputid,
              uint _cardid, uint _mplexid, uint _livetvorder);
    InputInfo(const InputInfo &other);
    InputInfo &operator=(const InputInfo &other);
    virtual ~InputInfo() = default;

    // Reads the six items ToStringList writes, advancing it past each one;
    // false when the list ends early (the fields read so far stay set).
    virtual bool FromStringList(QStringList::const_iterator &it,
                                QStringList::const_iterator end);
    virtual void ToStringList(QStringList &list) const;
    virtual void Clear(void);
    virtual bool IsEmpty(void) const { return name.isEmpty(); }

    bool operator==(uint _inputid) const { return inputid == _inputid; }
    bool operator==(const QString &_name) const { return name == _name; }

  public:
    QString name;
    uint    sourceid    {0};
    uint    inputid     {0};
    uint    cardid      {0};
    uint    mplexid     {0};  // 0: not tuned to a multiplex
    uint    livetvorder {0};
};

// An input together with the channel it is tuned to.
class ZTV_PUBLIC TunedInputInfo : public InputInfo
{
  public:
    TunedInputInfo(void) = default;
    TunedInputInfo(const QString &_name, uint _sourceid, uint _inputid,
                   uint _cardid, uint _mplexid, uint _livetvorder,
                   uint _chanid);
    TunedInputInfo(const TunedInputInfo &other) = default;
    TunedInputInfo &operator=(const TunedInputInfo &other) = default;
    ~TunedInputInfo() override = default;

    bool FromStringList(QStringList::const_iterator &it,
                        QStringList::const_iterator end) override;
    void ToStringList(QStringList &list) const override;
    void Clear(void) override;

  public:
    uint chanid {0};
};

// What a channel object keeps per input. Only the InputInfo part ever
// travels in a string list.
class ZTV_PUBLIC ChannelInputInfo : public InputInfo
{
  public:
    ChannelInputInfo(void) = default;
    // Note the id order: source, card, input.
    ChannelInputInfo(const QString &_name, const QString &_startchan,
                     const QString &_tunechan,
                     const QString &_externalcommand, uint _sourceid,
                     uint _cardid, uint _inputid, uint _mplexid,
                     uint _livetvorder, const ChannelInfoList &_channels);
    ChannelInputInfo(const ChannelInputInfo &other);
    ChannelInputInfo &operator=(const ChannelInputInfo &other);
    ~ChannelInputInfo() override = default;

    void Clear(void) override;

  public:
    QString           startchan;
    QString           tunechan;
    QString           externalcommand;
    ChannelInfoList   channels;
    std::vector<uint> groups;
};

#endif // INPUTINFO_H
