#ifndef VIDEOCOLOURSPACE_H
#define VIDEOCOLOURSPACE_H

#include <QMap>

#include "videoouttypes.h"
#include "zorvtvexp.h"

// A 4 x 4 affine colour matrix, 16 floats row by row; rows 0 to 2 give
// R', G' and B' from (Y', Cb, Cr, 1) with samples in 0.0 to 1.0, row 3
// stays (0, 0, 0, 1) so a four-component product keeps an alpha of 1.
class ZTV_PUBLIC ColourMatrix
{
  public:
    ColourMatrix();
    // Rows 0 to 2, row by row.
    ColourMatrix(float m11, float m12, float m13, float m14,
                 float m21, float m22, float m23, float m24,
                 float m31, float m32, float m33, float m34);

    // this = this x other: other acts first on a vector.
    ColourMatrix &operator*=(const ColourMatrix &other);
    ColourMatrix &scale(float a, float b, float c);
    ColourMatrix &translate(float a, float b, float c);

    float at(int row, int column) const { return m[row][column]; }
    const float *data(void) const { return &m[0][0]; }
    void debug(void) const;

  private:
    float m[4][4];
};

// The viewer's picture attributes of one renderer, kept in this host's
// settings, and the colour matrix they make.
class ZTV_PUBLIC VideoColourSpace
{
  public:
    VideoColourSpace();

    uint GetSupportedAttributes(void) const { return m_supportedAttributes; }
    void SetSupportedAttributes(uint mask);
    // The stored value, whether or not the renderer supports it; -1 for
    // an attribute without one.
    int GetPictureAttribute(PictureAttribute attribute) const;
    // The value applied, clamped, or -1 when the renderer does not
    // support the attribute.
    int SetPictureAttribute(PictureAttribute attribute, int value);

    // Valid while this object lives.
    const float *GetColourMatrix(void) const { return m_matrix.data(); }

  private:
    void SetBrightness(int value);
    void SetContrast(int value);
    void SetSaturation(int value);
    void SetHue(int value);
    void SetStudioLevels(bool studio);
    void UpdateMatrix(void);
    void SaveAttributeSetting(PictureAttribute attribute, int value);
    void Debug(void) const;

    uint  m_supportedAttributes {kPictureAttributeMask_None};
    QMap<PictureAttribute, int> m_dbSettings;
    bool  m_studioLevels {false};
    float m_brightness {0.0F};
    float m_contrast {1.0F};
    float m_saturation {1.0F};
    float m_hue {0.0F};
    ColourMatrix m_matrix;
};

#endif // VIDEOCOLOURSPACE_H
