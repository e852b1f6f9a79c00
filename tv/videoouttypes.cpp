#include "videoouttypes.h"

#include <QCoreApplication>

// One translation context for every picture-mode text, so menus and the
// OSD show the same words.
static QString Tr(const char *text)
{
    return QCoreApplication::translate("VideoOutput", text);
}

QString toString(PIPLocation location)
{
    switch (location)
    {
        case kPIPTopLeft:     return Tr("Top Left");
        case kPIPBottomLeft:  return Tr("Bottom Left");
        case kPIPTopRight:    return Tr("Top Right");
        case kPIPBottomRight: return Tr("Bottom Right");
        case kPIP_END:        break;
    }
    return QString();
}

QString toString(FrameScanType scan, bool brief)
{
    switch (scan)
    {
        case kScan_Ignore:       return Tr("Ignore");
        case kScan_Detect:       return Tr("Detect");
        case kScan_Interlaced:
            return brief ? Tr("Interlaced") : Tr("Interlaced (Normal)");
        case kScan_Intr2ndField:
            return brief ? Tr("Interlaced") : Tr("Interlaced (Reversed)");
        case kScan_Progressive:  return Tr("Progressive");
    }
    return Tr("Unknown");
}

QString toString(AspectOverrideMode mode)
{
    switch (mode)
    {
        case kAspect_4_3:    return Tr("4:3");
        case kAspect_16_9:   return Tr("16:9");
        case kAspect_14_9:   return Tr("14:9");
        case kAspect_2_35_1: return Tr("2.35:1");
        default:             break;
    }
    return Tr("Off");
}

QString toString(AdjustFillMode mode)
{
    switch (mode)
    {
        case kAdjustFill_Half:              return Tr("Half");
        case kAdjustFill_Full:              return Tr("Full");
        case kAdjustFill_HorizontalStretch: return Tr("H.Stretch");
        case kAdjustFill_VerticalStretch:   return Tr("V.Stretch");
        case kAdjustFill_HorizontalFill:    return Tr("H.Fill");
        case kAdjustFill_VerticalFill:      return Tr("V.Fill");
        case kAdjustFill_AutoDetect_DefaultOff:
            return Tr("Auto Detect (Default Off)");
        case kAdjustFill_AutoDetect_DefaultHalf:
            return Tr("Auto Detect (Default Half)");
        default:                            break;
    }
    return Tr("Off");
}

QString toString(PictureAttribute attribute)
{
    switch (attribute)
    {
        case kPictureAttribute_None:         return Tr("None");
        case kPictureAttribute_Brightness:   return Tr("Brightness");
        case kPictureAttribute_Contrast:     return Tr("Contrast");
        case kPictureAttribute_Colour:       return Tr("Color");
        case kPictureAttribute_Hue:          return Tr("Hue");
        case kPictureAttribute_StudioLevels: return Tr("Studio Levels");
        case kPictureAttribute_Volume:       return Tr("Volume");
        case kPictureAttribute_MAX:          return "MAX";
    }
    return QString();
}

float AspectOverrideValue(AspectOverrideMode mode, float videoAspect)
{
    switch (mode)
    {
        case kAspect_4_3:    return 4.0F / 3.0F;
        case kAspect_16_9:   return 16.0F / 9.0F;
        case kAspect_14_9:   return 14.0F / 9.0F;
        case kAspect_2_35_1: return 2.35F;
        default:             break;
    }
    return videoAspect;
}

uint PictureAttributeMaskOf(PictureAttribute attribute)
{
    switch (attribute)
    {
        case kPictureAttribute_Brightness:   return kPictureAttributeMask_Brightness;
        case kPictureAttribute_Contrast:     return kPictureAttributeMask_Contrast;
        case kPictureAttribute_Colour:       return kPictureAttributeMask_Colour;
        case kPictureAttribute_Hue:          return kPictureAttributeMask_Hue;
        case kPictureAttribute_StudioLevels: return kPictureAttributeMask_StudioLevels;
        case kPictureAttribute_Volume:       return kPictureAttributeMask_Volume;
        default:                             break;
    }
    return kPictureAttributeMask_None;
}

QString PictureAttributeMaskText(uint mask)
{
    static const struct { uint bit; const char *name; } kNames[] = {
        {kPictureAttributeMask_Brightness,   "Brightness, "},
        {kPictureAttributeMask_Contrast,     "Contrast, "},
        {kPictureAttributeMask_Colour,       "Colour, "},
        {kPictureAttributeMask_Hue,          "Hue, "},
        {kPictureAttributeMask_StudioLevels, "Studio Levels, "},
        {kPictureAttributeMask_Volume,       "Volume, "},
    };
    QString text;
    for (const auto &entry : kNames)
        if (mask & entry.bit)
            text += entry.name;
    return text;
}
