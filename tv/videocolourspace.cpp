#include "videocolourspace.h"

#include <QString>

#include <algorithm>
#include <cmath>

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"

#define LOC QString("ColourSpace: ")

ColourMatrix::ColourMatrix()
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            m[row][column] = row == column ? 1.0F : 0.0F;
}

ColourMatrix::ColourMatrix(float m11, float m12, float m13, float m14,
                           float m21, float m22, float m23, float m24,
                           float m31, float m32, float m33, float m34)
    : m{{m11, m12, m13, m14}, {m21, m22, m23, m24}, {m31, m32, m33, m34},
        {0.0F, 0.0F, 0.0F, 1.0F}}
{
}

ColourMatrix &ColourMatrix::operator*=(const ColourMatrix &other)
{
    // Both are affine: the implied last row (0, 0, 0, 1) keeps the
    // constant column a sum of this row's constants and other's.
    float result[3][4];
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            float sum = 0.0F;
            for (int k = 0; k < 3; ++k)
                sum += m[row][k] * other.m[k][column];
            if (column == 3)
                sum += m[row][3];
            result[row][column] = sum;
        }
    }
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            m[row][column] = result[row][column];
    return *this;
}

ColourMatrix &ColourMatrix::scale(float a, float b, float c)
{
    return *this *= ColourMatrix(a, 0, 0, 0,  0, b, 0, 0,  0, 0, c, 0);
}

ColourMatrix &ColourMatrix::translate(float a, float b, float c)
{
    return *this *= ColourMatrix(1, 0, 0, a,  0, 1, 0, b,  0, 0, 1, c);
}

void ColourMatrix::debug(void) const
{
    for (int row = 0; row < 3; ++row)
    {
        LOG(VB_PLAYBACK, LOG_DEBUG, LOC + QString("%1 %2 %3 %4")
            .arg(static_cast<double>(m[row][0]), 4, 'f', 4, QChar('0'))
            .arg(static_cast<double>(m[row][1]), 4, 'f', 4, QChar('0'))
            .arg(static_cast<double>(m[row][2]), 4, 'f', 4, QChar('0'))
            .arg(static_cast<double>(m[row][3]), 4, 'f', 4, QChar('0')));
    }
}

namespace {

struct AttributeSetting
{
    PictureAttribute attribute;
    const char      *key;
    int              defaultValue;
};

const AttributeSetting kSettings[] = {
    {kPictureAttribute_Brightness,   "PlaybackBrightness",   50},
    {kPictureAttribute_Contrast,     "PlaybackContrast",     50},
    {kPictureAttribute_Colour,       "PlaybackColour",       50},
    {kPictureAttribute_Hue,          "PlaybackHue",          0},
    {kPictureAttribute_StudioLevels, "PlaybackStudioLevels", 0},
};

} // namespace

VideoColourSpace::VideoColourSpace()
{
    for (const auto &setting : kSettings)
    {
        m_dbSettings[setting.attribute] =
            gCoreContext->GetNumSetting(setting.key, setting.defaultValue);
    }

    SetBrightness(m_dbSettings[kPictureAttribute_Brightness]);
    SetContrast(m_dbSettings[kPictureAttribute_Contrast]);
    SetSaturation(m_dbSettings[kPictureAttribute_Colour]);
    SetHue(m_dbSettings[kPictureAttribute_Hue]);
    SetStudioLevels(m_dbSettings[kPictureAttribute_StudioLevels] != 0);
}

void VideoColourSpace::SetSupportedAttributes(uint mask)
{
    m_supportedAttributes = mask;
    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("PictureAttributes: %1")
        .arg(PictureAttributeMaskText(mask)));
}

int VideoColourSpace::GetPictureAttribute(PictureAttribute attribute) const
{
    return m_dbSettings.value(attribute, -1);
}

int VideoColourSpace::SetPictureAttribute(PictureAttribute attribute, int value)
{
    if ((m_supportedAttributes & PictureAttributeMaskOf(attribute)) == 0U)
        return -1;

    value = std::clamp(value, 0, 100);

    switch (attribute)
    {
        case kPictureAttribute_Brightness:
            SetBrightness(value);
            break;
        case kPictureAttribute_Contrast:
            SetContrast(value);
            break;
        case kPictureAttribute_Colour:
            SetSaturation(value);
            break;
        case kPictureAttribute_Hue:
            SetHue(value);
            break;
        case kPictureAttribute_StudioLevels:
            value = std::clamp(value, 0, 1);
            SetStudioLevels(value > 0);
            break;
        default:
            value = -1;
            break;
    }

    if (value >= 0)
        SaveAttributeSetting(attribute, value);

    return value;
}

void VideoColourSpace::SetBrightness(int value)
{
    m_brightness = value * 0.02F - 1.0F;
    UpdateMatrix();
}

void VideoColourSpace::SetContrast(int value)
{
    m_contrast = value * 0.02F;
    UpdateMatrix();
}

void VideoColourSpace::SetSaturation(int value)
{
    m_saturation = value * 0.02F;
    UpdateMatrix();
}

void VideoColourSpace::SetHue(int value)
{
    // 3.6 degrees a step, the 3.6 in single precision as stored matrices
    // were made with.
    m_hue = static_cast<float>(value * -0.06283185140732019);
    UpdateMatrix();
}

void VideoColourSpace::SetStudioLevels(bool studio)
{
    m_studioLevels = studio;
    UpdateMatrix();
}

void VideoColourSpace::UpdateMatrix(void)
{
    float luma_range    = m_studioLevels ? 255.0F : 219.0F;
    float chroma_range  = m_studioLevels ? 255.0F : 224.0F;
    float luma_offset   = m_studioLevels ? 0.0F : -16.0F / 255.0F;
    float chroma_offset = -128.0F / 255.0F;

    float uvcos = m_saturation * std::cos(m_hue);
    float uvsin = m_saturation * std::sin(m_hue);
    float brightness   = m_brightness * 255.0F / luma_range;
    float luma_scale   = 255.0F / luma_range;
    float chroma_scale = 255.0F / chroma_range;

    ColourMatrix conversion(
        1.0F, 1.403F * uvsin, 1.403F * uvcos, 0.0F,
        1.0F, -0.344F * uvcos - 0.714F * uvsin, -0.714F * uvcos + 0.344F * uvsin, 0.0F,
        1.0F, 1.773F * uvcos, -1.773F * uvsin, 0.0F);

    m_matrix = ColourMatrix();
    m_matrix.translate(brightness, brightness, brightness);
    m_matrix.scale(m_contrast, m_contrast, m_contrast);
    m_matrix *= conversion;
    m_matrix.scale(luma_scale, chroma_scale, chroma_scale);
    m_matrix.translate(luma_offset, chroma_offset, chroma_offset);
    Debug();
}

void VideoColourSpace::SaveAttributeSetting(PictureAttribute attribute,
                                            int value)
{
    for (const auto &setting : kSettings)
    {
        if (setting.attribute == attribute)
        {
            gCoreContext->SaveSetting(setting.key, value);
            break;
        }
    }
    m_dbSettings[attribute] = value;
}

void VideoColourSpace::Debug(void) const
{
    if (!VERBOSE_LEVEL_CHECK(VB_PLAYBACK, LOG_DEBUG))
        return;

    LOG(VB_PLAYBACK, LOG_DEBUG, LOC +
        QString("Brightness: %1 Contrast: %2 Saturation: %3 Hue: %4 "
                "StudioLevels: %5")
            .arg(static_cast<double>(m_brightness), 2, 'f', 4, QChar('0'))
            .arg(static_cast<double>(m_contrast), 2, 'f', 4, QChar('0'))
            .arg(static_cast<double>(m_saturation), 2, 'f', 4, QChar('0'))
            .arg(static_cast<double>(m_hue), 2, 'f', 4, QChar('0'))
            .arg(static_cast<int>(m_studioLevels)));
    m_matrix.debug();
}
