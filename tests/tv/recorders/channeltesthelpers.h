#ifndef CHANNELTESTHELPERS_H
#define CHANNELTESTHELPERS_H

// A channel that tunes nothing, with the two-input behaviour of the
// digital channel, and a recorder controller whose business the test sets.

#include <QStringList>

#include "channeldbtest.h"
#include "inputinfo.h"
#include "recorders/channelbase.h"
#include "tvrec.h"

class TestChannel : public ChannelBase
{
  public:
    explicit TestChannel(TVRec *parent = nullptr, bool scripts = false)
        : ChannelBase(parent), m_scripts(scripts) {}

    bool Open(void) override { return InitializeInputs(); }
    void Close(void) override {}
    bool IsOpen(void) const override { return true; }
    bool IsExternalChannelChangeSupported(void) override { return m_scripts; }

    // A channel on another input of the card is handed to that input, as
    // the digital channel does; a refusal ends the change.
    bool SetChannelByString(const QString &chan) override
    {
        m_tuned << chan;
        if (m_tuned.size() > 10)
            return false;
        if (m_inputs.size() > 1)
        {
            QString inputName;
            if (!CheckChannel(chan, inputName))
                return false;
            if (!inputName.isEmpty())
            {
                ++m_switches;
                return SwitchToInput(inputName, chan);
            }
        }
        if (m_failTune)
            return false;
        m_curchannelname = chan;
        return true;
    }

    using ChannelBase::ChangeExternalChannel;
    using ChannelBase::GetStartInput;
    using ChannelBase::HandleScript;
    using ChannelBase::SwitchToInput;

    ChannelInputInfo *Input(uint inputid) { return m_inputs.value(inputid); }
    const InputMap &Inputs(void) const { return m_inputs; }
    void SetCurrentInput(int inputid) { m_currentInputID = inputid; }
    void SetCurrentName(const QString &chan) { m_curchannelname = chan; }
    void AddInput(ChannelInputInfo *input) { m_inputs[input->inputid] = input; }

    QStringList m_tuned;
    int         m_switches {0};
    bool        m_failTune {false};

  private:
    bool m_scripts {false};
};

class FakeTVRec : public TVRec
{
  public:
    explicit FakeTVRec(uint cardid) : TVRec(cardid) {}

    bool IsBusy(TunedInputInfo *busy_input, int time_buffer) const override
    {
        ++m_asked;
        m_lastBuffer = time_buffer;
        if (busy_input)
            *busy_input = m_tuned;
        return m_busy;
    }

    bool            m_busy {false};
    TunedInputInfo  m_tuned;
    mutable int     m_asked {0};
    mutable int     m_lastBuffer {0};
};

#endif // CHANNELTESTHELPERS_H
