#ifndef ZORVUIVIDEO_H
#define ZORVUIVIDEO_H

#include "zorvuitype.h"

// A placeholder for video drawn by the player; its look arrives with the themed widgets.
class ZUI_PUBLIC ZorvUIVideo : public ZorvUIType
{
    Q_OBJECT

  public:
    ZorvUIVideo(ZorvUIType *parent, const QString &name);

    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;
};

#endif // ZORVUIVIDEO_H
