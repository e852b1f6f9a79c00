#ifndef WIDGETCOPY_P_H
#define WIDGETCOPY_P_H

#include <QString>

#include "logging/zorvlogging.h"
#include "zorvuitype.h"

// A widget definition is copied only into a widget of the same class;
// anything else is refused with a log line naming both.
template <class Widget>
Widget *CastForCopy(ZorvUIType *self, ZorvUIType *base)
{
    auto *widget = qobject_cast<Widget *>(base);
    if (widget == nullptr)
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("%1: cannot copy '%2', a %3, into a %4")
                .arg(self->objectName(),
                     base != nullptr ? base->objectName() : QString("(null)"),
                     base != nullptr ? base->metaObject()->className() : "nothing",
                     self->metaObject()->className()));
    }
    return widget;
}

// A new widget of the same class under the parent, with this one's name
// and definition.
template <class Widget>
void MakeCopy(Widget *self, ZorvUIType *parent)
{
    auto *copy = new Widget(parent, self->objectName());
    copy->CopyFrom(self);
}

#endif // WIDGETCOPY_P_H
