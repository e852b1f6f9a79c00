#ifndef DISHDESCRIPTORS_H
#define DISHDESCRIPTORS_H

// Dish Network's private event descriptors: compressed names, descriptions
// and property texts, MPAA and V-chip ratings, series and programme ids with
// the original air date, and the operator's own reading of the content
// descriptor. The compressed texts use one of the operator's two code
// tables; the guide collector says which, by the EIT table id.

#include <cstdint>

#include <QDate>
#include <QString>

#include "mpeg/dvbdescriptors.h"
#include "mpeg/mpegdescriptors.h"
#include "zorvtvexp.h"

class ZTV_PUBLIC DishEventNameDescriptor : public MPEGDescriptor
{
  public:
    explicit DishEventNameDescriptor(const unsigned char *data, int len = 300);

    bool HasName(void) const { return DescriptorLength() > 1; }
    // Null when there is no name.
    QString Name(uint32_t compressionTable) const;
};

class ZTV_PUBLIC DishEventDescriptionDescriptor : public MPEGDescriptor
{
  public:
    explicit DishEventDescriptionDescriptor(const unsigned char *data,
                                            int len = 300);

    const unsigned char *DescriptionRaw(void) const;
    uint32_t DescriptionRawLength(void) const;
    bool HasDescription(void) const { return DescriptionRawLength() != 0; }
    // Null when there is no description.
    QString Description(uint32_t compressionTable) const;
};

class ZTV_PUBLIC DishEventPropertiesDescriptor : public MPEGDescriptor
{
  public:
    explicit DishEventPropertiesDescriptor(const unsigned char *data,
                                           int len = 300);

    // Bits of the guide's subtitle and audio property sets.
    enum : uint32_t
    {
        kSubtitleHardHear = 0x01,
        kAudioStereo      = 0x01,
    };

    bool HasProperties(void) const { return DescriptorLength() > 1; }
    uint32_t SubtitleProperties(uint32_t compressionTable) const;
    uint32_t AudioProperties(uint32_t compressionTable) const;

  private:
    QString PropertyText(uint32_t compressionTable) const;
};

class ZTV_PUBLIC DishEventMPAADescriptor : public MPEGDescriptor
{
  public:
    explicit DishEventMPAADescriptor(const unsigned char *data, int len = 300);

    uint32_t stars_raw(void) const { return Bytes().Bits(2, 5, 0x07); }
    uint32_t rating_raw(void) const { return Bytes().Bits(2, 2, 0x07); }
    uint32_t advisory_raw(void) const { return Bytes().U8(3); }

    float stars(void) const;
    QString rating(void) const;
    QString advisory(void) const;
};

class ZTV_PUBLIC DishEventVCHIPDescriptor : public MPEGDescriptor
{
  public:
    explicit DishEventVCHIPDescriptor(const unsigned char *data,
                                      int len = 300);

    uint32_t rating_raw(void) const { return Bytes().U8(2); }
    uint32_t advisory_raw(void) const { return Bytes().U8(3); }

    QString rating(void) const;
    QString advisory(void) const;
};

class ZTV_PUBLIC DishEventTagsDescriptor : public MPEGDescriptor
{
  public:
    explicit DishEventTagsDescriptor(const unsigned char *data, int len = 300);

    // Null unless the descriptor has its 8 bytes; empty for an unknown
    // identifier type.
    QString seriesid(void) const;
    QString programid(void) const;
    // Null before 1940 and unless the descriptor has its 8 bytes.
    QDate originalairdate(void) const;

  private:
    bool HasTags(void) const { return DescriptorLength() == 8; }
    QString Prefix(void) const;
    uint32_t SeriesNumber(void) const;
    uint32_t EpisodeNumber(void) const;
};

class ZTV_PUBLIC DishContentDescriptor : public ContentDescriptor
{
  public:
    explicit DishContentDescriptor(const unsigned char *data, int len = 300);

    // 1 to 8 the operator's themes, 9 off-air, 0 none.
    uint32_t GetTheme(void) const;
    QString GetCategory(void) const;
    QString toString(void) const override;
};

#endif // DISHDESCRIPTORS_H
