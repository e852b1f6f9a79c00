#ifndef INPUTINFO_H
#define INPUTINFO_H

// One input of a capture card, as the card helpers read it. The tuning
// layer will grow it; these six values are what the database side fills.

#include <QString>

#include "zorvtvexp.h"

class ZTV_PUBLIC InputInfo
{
  public:
    InputInfo(void) = default;
    InputInfo(const QString &_name, uint _sourceid, uint _inputid,
              uint _cardid, uint _mplexid, uint _livetvorder)
        : name(_name), sourceid(_sourceid), inputid(_inputid),
          cardid(_cardid), mplexid(_mplexid), livetvorder(_livetvorder)
    {
    }

    QString name;
    uint    sourceid    {0};
    uint    inputid     {0};
    uint    cardid      {0};
    uint    mplexid     {0};
    uint    livetvorder {0};
};

#endif // INPUTINFO_H
