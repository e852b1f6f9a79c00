#ifndef CARDINPUT_H
#define CARDINPUT_H

// The values the input setup screen edits for one row of cardinput,
// without the screen: the card helpers make one per input a card offers.

#include <QString>

#include "zorvtvexp.h"

class ZTV_PUBLIC CardInput
{
  public:
    // The per-input DiSEqC settings join the group when the card's device
    // tree needs them.
    CardInput(const QString &cardtype, bool isNewInput, uint cardid);

    // The card's input of that name when there is one, else a new input
    // preset with the card and the name.
    void LoadByCardAndName(uint cardid, const QString &inputname);

    // The name of the video source the input is set to; empty for none.
    QString GetSelectedSourceName(void) const { return m_sourceName; }

    QString GetCardType(void) const { return m_cardType; }
    uint    GetCardID(void) const { return m_cardId; }
    uint    GetInputID(void) const { return m_inputId; }
    QString GetInputName(void) const { return m_inputName; }
    uint    GetSourceID(void) const { return m_sourceId; }
    bool    HasDiSEqCSettings(void) const { return m_hasDiSEqC; }
    bool    IsNewInput(void) const { return m_isNewInput; }

  private:
    QString m_cardType;
    bool    m_isNewInput;
    bool    m_hasDiSEqC  {false};
    uint    m_cardId;
    uint    m_inputId    {0};
    uint    m_sourceId   {0};
    QString m_inputName;
    QString m_sourceName {""};
};

#endif // CARDINPUT_H
