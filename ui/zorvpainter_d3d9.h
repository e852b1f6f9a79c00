#ifndef ZORVPAINTER_D3D9_H
#define ZORVPAINTER_D3D9_H

#include <QList>
#include <QMap>
#include <QMutex>

#include "zorvpainter.h"
#include "zorvuiexp.h"

class D3D9Image;
class ZorvRenderD3D9;

// Draws the user interface, or an OSD over video, through a Direct3D 9
// render device. Every image drawn is uploaded once into a texture image
// and redrawn from it until it changes; texture images are freed on the
// drawing thread only, at the next frame, whichever thread released the
// image last, and the least recently drawn are expired when the cache
// passes m_hardwareCacheLimit.
class ZUI_PUBLIC ZorvD3D9Painter : public ZorvPainter
{
  public:
    // Without a render device, one is made on the paint widget at the
    // first Begin; a given one is shared and kept alive while painting.
    explicit ZorvD3D9Painter(ZorvRenderD3D9 *render = nullptr);
    ~ZorvD3D9Painter() override;

    QString GetName(void) override { return "D3D9"; }
    bool SupportsAnimation(void) override { return true; }
    bool SupportsAlpha(void) override { return true; }
    bool SupportsClipping(void) override { return false; }
    void FreeResources(void) override;
    void Begin(QPaintDevice *parent) override;
    void End(void) override;

    using ZorvPainter::DrawImage;
    void DrawImage(const QRect &dest, ZorvImage *im, const QRect &src,
                   int alpha) override;
    void DrawRect(const QRect &area, const QBrush &fillBrush,
                  const QPen &linePen, int alpha) override;

    void Teardown(void) override;

    // Off: whoever owns the device begins and presents the scene (the
    // video renderer drawing its OSD).
    void SetSwapControl(bool swap) { m_swapControl = swap; }
    // Every following frame draws into the target; none: the back buffer.
    void SetTarget(D3D9Image *target) { m_target = target; }

  protected:
    ZorvImage *GetFormatImagePriv(void) override;
    void DeleteFormatImagePriv(ZorvImage *im) override;

    bool InitD3D9(QPaintDevice *parent);
    void ClearCache(void);
    void DeleteBitmaps(void);
    D3D9Image *GetImageFromCache(ZorvImage *im);

    ZorvRenderD3D9                 *m_render {nullptr};
    D3D9Image                      *m_target {nullptr};
    bool                            m_swapControl {true};
    QMap<ZorvImage *, D3D9Image *>  m_imageToTextureMap;
    QList<ZorvImage *>              m_imageExpireList;
    QList<D3D9Image *>              m_textureDeleteList;
    // Guards the three containers against releases on other threads; not
    // recursive, and always taken before the render device's lock.
    QMutex                          m_textureDeleteLock;
};

#endif // ZORVPAINTER_D3D9_H
