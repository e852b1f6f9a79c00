#ifndef QTFRAME_P_H
#define QTFRAME_P_H

class QPaintDevice;
class QPainter;

// The frame of the painters that draw with QPainter: one QPainter on the
// device from Begin to End.

// Opens the frame's QPainter on the device, replacing one left open;
// without a device it logs, starts nothing and returns false.
bool OpenQtFrame(QPaintDevice *parent, QPainter *&qpainter);
// Ends and deletes the frame's QPainter, if there is one.
void CloseQtFrame(QPainter *&qpainter);

#endif // QTFRAME_P_H
