#ifndef ZORVIMAGE_H
#define ZORVIMAGE_H

#include <QImage>
#include <QString>

#include "threads/referencecounter.h"
#include "zorvuiexp.h"

class ZorvPainter;

// The picture a painter draws: pixels, shared by reference count among
// the widgets that show it and the UI helper's image cache. While the
// cache holds an image it counts the image's bytes against its limit
// only when nobody else holds it, and the image keeps that total right
// as references come and go.
class ZUI_PUBLIC ZorvImage : public QImage, public ReferenceCounter
{
  public:
    explicit ZorvImage(ZorvPainter *parent, const char *name = "ZorvImage");

    int IncrRef(void) override;
    int DecrRef(void) override;

    // Set and cleared by the image cache only.
    void SetIsInCache(bool cached);
    bool IsInCache(void) const { return m_cached; }
    // Bytes of pixel data while the image is cached, else 0.
    int GetCacheSize(void) const;

    void Assign(const QImage &img);

    // A theme-relative name, path or URL; with scale, through the UI
    // helper's scaled loader. True when a picture was read, even an
    // empty one.
    bool Load(const QString &filename, bool scale = true);

    ZorvPainter *GetParent(void) const { return m_parent; }
    void SetParent(ZorvPainter *parent) { m_parent = parent; }

    // Painters that keep their own copy of the pixels rebuild it when
    // they see the change.
    bool IsChanged(void) const { return m_changed; }
    virtual void SetChanged(bool change = true) { m_changed = change; }

    QString GetFileName(void) const { return m_fileName; }
    void SetFileName(const QString &fname) { m_fileName = fname; }

  protected:
    // Holders release their reference instead.
    ~ZorvImage() override = default;

  private:
    int PixelBytes(void) const;

    bool         m_changed {false};
    ZorvPainter *m_parent {nullptr};
    QString      m_fileName;
    bool         m_cached {false};
};

#endif // ZORVIMAGE_H
