#ifndef ZORVIMAGE_H
#define ZORVIMAGE_H

#include <QColor>
#include <QImage>
#include <QString>

#include "threads/referencecounter.h"
#include "zorvuiexp.h"

class QPixmap;
class ZorvImageReader;
class ZorvPainter;

// Which way a gradient runs.
enum FillDirection
{
    FillLeftToRight = 0,   // along x
    FillTopToBottom = 1,   // along y
};

// Where a reflection goes: to the right of the picture (mirrored
// left-right) or below it (mirrored upside down).
enum ReflectAxis
{
    ReflectHorizontal = 0,
    ReflectVertical   = 1,
};

// The picture a painter draws: pixels, shared by reference count among
// the widgets that show it and the UI helper's image cache, and made by a
// painter so that the painter can attach a copy of its own (a pixmap, a
// texture), which it frees when the image tells it that it dies.
//
// While the cache holds an image it counts the image's bytes against its
// limit only when nobody else holds it, and the image keeps that total
// right as references come and go.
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
    void Assign(const QPixmap &pix);

    // Scales in place; a gradient is redrawn at the new size instead.
    void Resize(const QSize &newSize, bool preserveAspect = false);
    // Adds a faded mirror image once. Shear, scale and length are
    // percentages, spacing is in pixels.
    void Reflect(ReflectAxis axis, int shear, int scale, int length,
                 int spacing = 0);
    void ToGreyscale(void);
    // Turns red, green and blue into Y, Cb and Cr in place, once.
    void ConvertToYUV(void);
    // Marks the pixels as already holding Y, Cb and Cr.
    void SetToYUV(void) { m_isYUV = true; }

    bool Load(ZorvImageReader *reader);
    // A local path, a theme-relative name (with scale), a "zorv://" file or
    // an http, https or ftp URL; with scale through the UI helper's scaled
    // loader. True when the image holds pixels afterwards.
    bool Load(const QString &filename, bool scale = true);

    static void MakeGradient(QImage &image, const QColor &begin,
                             const QColor &end, int alpha,
                             bool drawBoundary = true,
                             FillDirection direction = FillTopToBottom);
    // A new image of the painter's kind with the caller's one reference.
    static ZorvImage *Gradient(ZorvPainter *painter, const QSize &size,
                               const QColor &begin, const QColor &end,
                               uint alpha,
                               FillDirection direction = FillTopToBottom);

    ZorvPainter *GetParent(void) const { return m_parent; }
    void SetParent(ZorvPainter *parent) { m_parent = parent; }

    bool IsGradient(void) const { return m_isGradient; }
    bool IsReflected(void) const { return m_isReflected; }
    void setIsReflected(bool reflected) { m_isReflected = reflected; }

    // Painters that keep their own copy of the pixels rebuild it when
    // they see the change.
    bool IsChanged(void) const { return m_changed; }
    virtual void SetChanged(bool change = true) { m_changed = change; }

    uint GetID(void) const { return m_imageId; }
    void SetID(uint id) { m_imageId = id; }

    QString GetFileName(void) const { return m_fileName; }
    void SetFileName(const QString &fname) { m_fileName = fname; }

  protected:
    // Holders release their reference instead. Tells the painter.
    ~ZorvImage() override;

  private:
    int PixelBytes(void) const;

    bool          m_changed {false};
    ZorvPainter  *m_parent {nullptr};
    bool          m_isGradient {false};
    QColor        m_gradientBegin {0x00, 0x00, 0x00};
    QColor        m_gradientEnd {0xFF, 0xFF, 0xFF};
    int           m_gradientAlpha {255};
    FillDirection m_gradientDirection {FillTopToBottom};
    bool          m_isReflected {false};
    bool          m_isYUV {false};
    uint          m_imageId {0};
    QString       m_fileName;
    bool          m_cached {false};
};

#endif // ZORVIMAGE_H
