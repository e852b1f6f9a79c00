#include "zorvuiimage.h"

#include "widgetcopy_p.h"

ZorvUIImage::ZorvUIImage(ZorvUIType *parent, const QString &name)
    : ZorvUIType(parent, name)
{
    // Pictures shrink their group around them unless the theme says no.
    m_enableInitiator = true;
}

ZorvUIImage::ZorvUIImage(const QString &filename, ZorvUIType *parent,
                         const QString &name)
    : ZorvUIImage(parent, name)
{
    m_filename = filename;
}

void ZorvUIImage::SetSize(int width, int height)
{
    ZorvUIType::SetSize(QSize(width, height));
}

bool ZorvUIImage::Load(bool /*allowLoadInBackground*/, bool /*forceStat*/)
{
    QImage image;
    if (!m_filename.isEmpty())
        image.load(m_filename);
    bool loaded = !image.isNull();
    m_image = image;
    ContentChanged();
    return loaded;
}

void ZorvUIImage::Reset(void)
{
    if (!m_image.isNull())
    {
        m_image = QImage();
        ContentChanged();
    }
    ZorvUIType::Reset();
}

void ZorvUIImage::ContentChanged(void)
{
    SetRedraw();
    m_initiator = m_enableInitiator;

    QRect need;
    if (!m_image.isNull())
    {
        need = QRect(QPoint(0, 0), m_image.size());
        need.moveCenter(m_area.toQRect().center());
    }
    SetMinArea(ZorvRect(need));

    emit DependChanged(m_image.isNull());
}

void ZorvUIImage::CopyFrom(ZorvUIType *base)
{
    auto *image = CastForCopy<ZorvUIImage>(this, base);
    if (image == nullptr)
        return;
    m_filename = image->m_filename;
    ZorvUIType::CopyFrom(base);
}

void ZorvUIImage::CreateCopy(ZorvUIType *parent)
{
    MakeCopy(this, parent);
}
