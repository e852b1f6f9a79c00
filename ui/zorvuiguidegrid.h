#ifndef ZORVUIGUIDEGRID_H
#define ZORVUIGUIDEGRID_H

#include "zorvuitype.h"

// The programme guide grid; its rows, cells and colours arrive with the guide.
class ZUI_PUBLIC ZorvUIGuideGrid : public ZorvUIType
{
    Q_OBJECT

  public:
    ZorvUIGuideGrid(ZorvUIType *parent, const QString &name);

    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;
};

#endif // ZORVUIGUIDEGRID_H
