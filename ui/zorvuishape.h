#ifndef ZORVUISHAPE_H
#define ZORVUISHAPE_H

#include "zorvuitype.h"

// A filled or outlined shape; its look arrives with the themed widgets.
class ZUI_PUBLIC ZorvUIShape : public ZorvUIType
{
    Q_OBJECT

  public:
    ZorvUIShape(ZorvUIType *parent, const QString &name);

    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;
};

#endif // ZORVUISHAPE_H
