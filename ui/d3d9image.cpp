#include "d3d9image.h"

#include "zorvrender_d3d9.h"

D3D9Image::D3D9Image(ZorvRenderD3D9 *render, QSize size, bool video)
    : m_size(size), m_render(render)
{
    if (!m_render)
        return;

    m_texture = m_render->CreateTexture(m_size);
    m_vertexbuffer = m_render->CreateVertexBuffer(m_texture);
    m_surface = m_render->CreateSurface(m_size, video);

    m_valid = m_texture && m_vertexbuffer && m_surface;
}

D3D9Image::~D3D9Image()
{
    if (!m_render)
        return;

    if (m_texture)
        m_render->DeleteTexture(m_texture);
    if (m_vertexbuffer)
        m_render->DeleteVertexBuffer(m_vertexbuffer);
    if (m_surface)
        m_render->DeleteSurface(m_surface);
}

bool D3D9Image::SetAsRenderTarget(void)
{
    if (!m_valid)
        return false;
    return m_render->SetRenderTarget(m_texture);
}

bool D3D9Image::UpdateImage(d3d9::IDirect3DSurface9 *surface)
{
    if (!m_valid)
        return false;
    return m_render->StretchRect(m_texture, surface, false);
}

bool D3D9Image::UpdateImage(const ZorvImage *img)
{
    if (!m_valid)
        return false;

    // Both steps run even when the first fails, as the upload always has.
    bool result = m_render->UpdateSurface(m_surface, img);
    result &= m_render->StretchRect(m_texture, m_surface);
    return result;
}

bool D3D9Image::UpdateVertices(const QRect &dvr, const QRect &vr, int alpha,
                               bool video)
{
    if (!m_valid)
        return false;
    return m_render->UpdateVertexBuffer(m_vertexbuffer, dvr, vr, alpha, video);
}

bool D3D9Image::Draw(void)
{
    if (!m_valid)
        return false;
    return m_render->DrawTexturedQuad(m_vertexbuffer);
}

uint8_t *D3D9Image::GetBuffer(bool &hardwareConv, uint &pitch)
{
    if (!m_valid)
        return nullptr;

    hardwareConv = m_render->HardwareYUVConversion();
    return m_render->GetBuffer(m_surface, pitch);
}

void D3D9Image::ReleaseBuffer(void)
{
    if (!m_valid)
        return;

    m_render->ReleaseBuffer(m_surface);
    m_render->StretchRect(m_texture, m_surface);
}

QRect D3D9Image::GetRect(void)
{
    if (!m_valid)
        return {};
    return m_render->GetRect(m_vertexbuffer);
}
