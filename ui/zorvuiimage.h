#ifndef ZORVUIIMAGE_H
#define ZORVUIIMAGE_H

#include <QImage>

#include "zorvuitype.h"

// A themed picture. Loading reads the file named by the widget; once it
// has pixels, or loses them, the widget tells its dependants and reports
// the room the picture needs.
class ZUI_PUBLIC ZorvUIImage : public ZorvUIType
{
    Q_OBJECT

  public:
    ZorvUIImage(ZorvUIType *parent, const QString &name);
    ZorvUIImage(const QString &filename, ZorvUIType *parent, const QString &name);

    void SetFilename(const QString &filename) { m_filename = filename; }
    QString GetFilename(void) const { return m_filename; }
    void SetSize(int width, int height);
    using ZorvUIType::SetSize;
    bool Load(bool allowLoadInBackground = true, bool forceStat = false);
    bool IsEmpty(void) const { return m_image.isNull(); }

    void Reset(void) override;
    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;

  private:
    void ContentChanged(void);

    QString m_filename;
    QImage m_image;
};

#endif // ZORVUIIMAGE_H
