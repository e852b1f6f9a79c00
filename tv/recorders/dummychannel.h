#ifndef DUMMYCHANNEL_H
#define DUMMYCHANNEL_H

// The channel of an input that needs no tuning: every channel number is
// accepted as it is.

#include "recorders/channelbase.h"

class ZTV_PUBLIC DummyChannel : public ChannelBase
{
  public:
    explicit DummyChannel(TVRec *parent) : ChannelBase(parent)
    {
        m_curchannelname.clear();
    }
    ~DummyChannel() override = default;

    bool IsTunable(const QString &/*input*/,
                   const QString &/*channum*/) const override { return true; }
    bool Open(void) override { return InitializeInputs(); }
    void Close(void) override {}
    bool IsOpen(void) const override { return true; }
    bool SetChannelByString(const QString &chan) override
    {
        m_curchannelname = chan;
        return true;
    }

    // Never set: the input of a dummy channel has no name of its own.
    QString GetCurrentInput(void) const override { return m_currentInput; }
    uint GetCurrentSourceID(void) const override { return 0; }
    QString GetDevice(void) const override { return "/dev/dummy"; }

  private:
    QString m_currentInput;
};

#endif // DUMMYCHANNEL_H
