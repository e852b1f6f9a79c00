#ifndef ZORVUIBUTTONTREE_H
#define ZORVUIBUTTONTREE_H

#include "zorvuitype.h"

// A tree of button lists, one column per level; its nodes and columns arrive with the themed lists.
class ZUI_PUBLIC ZorvUIButtonTree : public ZorvUIType
{
    Q_OBJECT

  public:
    ZorvUIButtonTree(ZorvUIType *parent, const QString &name);

    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;
};

#endif // ZORVUIBUTTONTREE_H
