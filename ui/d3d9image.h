#ifndef D3D9IMAGE_H
#define D3D9IMAGE_H

#include <QRect>
#include <QSize>

#include "d3d9layer.h"
#include "zorvuiexp.h"

class ZorvImage;
class ZorvRenderD3D9;

// One picture on a Direct3D 9 render device: the texture that is drawn,
// the quad that places it and the off-screen surface pixels are uploaded
// through. It takes no reference on the device: whoever makes images keeps
// the device alive for as long as they live.
class ZUI_PUBLIC D3D9Image
{
  public:
    D3D9Image(ZorvRenderD3D9 *render, QSize size, bool video = false);
    ~D3D9Image();
    D3D9Image(const D3D9Image &) = delete;
    D3D9Image &operator=(const D3D9Image &) = delete;

    bool IsValid(void) const { return m_valid; }
    QSize GetSize(void) const { return m_size; }
    int GetDataSize(void) const { return m_size.width() * m_size.height() * 4; }

    bool SetAsRenderTarget(void);
    // From a surface made elsewhere (a decoder's).
    bool UpdateImage(d3d9::IDirect3DSurface9 *surface);
    bool UpdateImage(const ZorvImage *img);
    bool UpdateVertices(const QRect &dvr, const QRect &vr, int alpha = 255,
                        bool video = false);
    bool Draw(void);
    // The surface's memory; the device stays locked until ReleaseBuffer,
    // which also copies the surface into the texture.
    uint8_t *GetBuffer(bool &hardwareConv, uint &pitch);
    void ReleaseBuffer(void);
    QRect GetRect(void);

  private:
    QSize                         m_size;
    bool                          m_valid {false};
    ZorvRenderD3D9               *m_render {nullptr};
    d3d9::IDirect3DVertexBuffer9 *m_vertexbuffer {nullptr};
    d3d9::IDirect3DTexture9      *m_texture {nullptr};
    d3d9::IDirect3DSurface9      *m_surface {nullptr};
};

#endif // D3D9IMAGE_H
