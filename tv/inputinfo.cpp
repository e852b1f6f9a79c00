#include "inputinfo.h"

#include "deepcopy_p.h"

namespace
{
const QString kEmptyName = "<EMPTY>";

// A list that ends where an item is due ends the read.
bool NextUInt(QStringList::const_iterator &it,
              QStringList::const_iterator end, uint &value)
{
    if (it == end)
        return false;
    value = (*it).toUInt();
    ++it;
    return true;
}
} // namespace

InputInfo::InputInfo(const QString &_name, uint _sourceid, uint _inputid,
                     uint _cardid, uint _mplexid, uint _livetvorder)
    : name(DeepCopy(_name)), sourceid(_sourceid), inputid(_inputid),
      cardid(_cardid), mplexid(_mplexid), livetvorder(_livetvorder)
{
}

InputInfo::InputInfo(const InputInfo &other)
    : name(DeepCopy(other.name)), sourceid(other.sourceid),
      inputid(other.inputid), cardid(other.cardid), mplexid(other.mplexid),
      livetvorder(other.livetvorder)
{
}

InputInfo &InputInfo::operator=(const InputInfo &other)
{
    name        = DeepCopy(other.name);
    sourceid    = other.sourceid;
    inputid     = other.inputid;
    cardid      = other.cardid;
    mplexid     = other.mplexid;
    livetvorder = other.livetvorder;
    return *this;
}

void InputInfo::Clear(void)
{
    InputInfo::operator=(InputInfo());
}

bool InputInfo::FromStringList(QStringList::const_iterator &it,
                               QStringList::const_iterator end)
{
    if (it == end)
        return false;
    name = (*it == kEmptyName) ? QString() : DeepCopy(*it);
    ++it;

    return NextUInt(it, end, sourceid) && NextUInt(it, end, inputid) &&
           NextUInt(it, end, cardid) && NextUInt(it, end, mplexid) &&
           NextUInt(it, end, livetvorder);
}

void InputInfo::ToStringList(QStringList &list) const
{
    list.push_back(name.isEmpty() ? kEmptyName : name);
    list.push_back(QString::number(sourceid));
    list.push_back(QString::number(inputid));
    list.push_back(QString::number(cardid));
    list.push_back(QString::number(mplexid));
    list.push_back(QString::number(livetvorder));
}

TunedInputInfo::TunedInputInfo(const QString &_name, uint _sourceid,
                               uint _inputid, uint _cardid, uint _mplexid,
                               uint _livetvorder, uint _chanid)
    : InputInfo(_name, _sourceid, _inputid, _cardid, _mplexid, _livetvorder),
      chanid(_chanid)
{
}

bool TunedInputInfo::FromStringList(QStringList::const_iterator &it,
                                    QStringList::const_iterator end)
{
    return InputInfo::FromStringList(it, end) && NextUInt(it, end, chanid);
}

void TunedInputInfo::ToStringList(QStringList &list) const
{
    InputInfo::ToStringList(list);
    list.push_back(QString::number(chanid));
}

void TunedInputInfo::Clear(void)
{
    InputInfo::Clear();
    chanid = 0;
}

ChannelInputInfo::ChannelInputInfo(
    const QString &_name, const QString &_startchan, const QString &_tunechan,
    const QString &_externalcommand, uint _sourceid, uint _cardid,
    uint _inputid, uint _mplexid, uint _livetvorder,
    const ChannelInfoList &_channels)
    : InputInfo(_name, _sourceid, _inputid, _cardid, _mplexid, _livetvorder),
      startchan(DeepCopy(_startchan)), tunechan(DeepCopy(_tunechan)),
      externalcommand(DeepCopy(_externalcommand)), channels(_channels)
{
}

ChannelInputInfo::ChannelInputInfo(const ChannelInputInfo &other)
    : InputInfo(other), startchan(DeepCopy(other.startchan)),
      tunechan(DeepCopy(other.tunechan)),
      externalcommand(DeepCopy(other.externalcommand)),
      channels(other.channels), groups(other.groups)
{
}

ChannelInputInfo &ChannelInputInfo::operator=(const ChannelInputInfo &other)
{
    InputInfo::operator=(other);
    startchan       = DeepCopy(other.startchan);
    tunechan        = DeepCopy(other.tunechan);
    externalcommand = DeepCopy(other.externalcommand);
    channels        = other.channels;
    groups          = other.groups;
    return *this;
}

void ChannelInputInfo::Clear(void)
{
    ChannelInputInfo::operator=(ChannelInputInfo());
}
