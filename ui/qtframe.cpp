#include "qtframe_p.h"

#include <QPainter>

#include "logging/zorvlogging.h"

bool OpenQtFrame(QPaintDevice *parent, QPainter *&qpainter)
{
    if (!parent)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "FATAL ERROR: No parent widget defined for QT Painter, bailing");
        return false;
    }
    delete qpainter;
    qpainter = new QPainter(parent);
    return true;
}

void CloseQtFrame(QPainter *&qpainter)
{
    if (!qpainter)
        return;
    qpainter->end();
    delete qpainter;
    qpainter = nullptr;
}
