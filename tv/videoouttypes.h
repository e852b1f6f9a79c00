#ifndef VIDEOOUTTYPES_H
#define VIDEOOUTTYPES_H

#include <QString>

#include "zorvtvexp.h"

// Picture modes shared by the video output, the player, the TV controller
// and the recorders' channels.

enum PIPState
{
    kPIPOff = 0,
    kPIPonTV,
    kPIPStandAlone,      // placed by the caller's embedding rectangle
    kPBPLeft,
    kPBPRight,
};

enum PIPLocation
{
    kPIPTopLeft = 0,
    kPIPBottomLeft,
    kPIPTopRight,
    kPIPBottomRight,
    kPIP_END,
};

enum FrameScanType
{
    kScan_Ignore      = -1,
    kScan_Detect      =  0,
    kScan_Interlaced  =  1,  // top field first
    kScan_Intr2ndField = 2,  // bottom field first
    kScan_Progressive =  3,
};

enum AspectOverrideMode
{
    kAspect_Toggle = -1,
    kAspect_Off = 0,
    kAspect_4_3,
    kAspect_16_9,
    kAspect_14_9,
    kAspect_2_35_1,
    kAspect_END,
};

enum AdjustFillMode
{
    kAdjustFill_Toggle = -1,
    kAdjustFill_Off = 0,
    kAdjustFill_Half,
    kAdjustFill_Full,
    kAdjustFill_HorizontalStretch,
    kAdjustFill_VerticalStretch,
    kAdjustFill_HorizontalFill,
    kAdjustFill_VerticalFill,
    kAdjustFill_END,
    kAdjustFill_AutoDetect_DefaultOff,
    kAdjustFill_AutoDetect_DefaultHalf,
};

enum PictureAttribute
{
    kPictureAttribute_None = 0,
    kPictureAttribute_MIN = 0,
    kPictureAttribute_Brightness = 1,
    kPictureAttribute_Contrast,
    kPictureAttribute_Colour,
    kPictureAttribute_Hue,
    kPictureAttribute_StudioLevels,
    kPictureAttribute_Volume,
    kPictureAttribute_MAX,
};

// Bits of a renderer's supported-attributes mask (PictureAttributeMaskOf).
enum : uint
{
    kPictureAttributeMask_None         = 0x00,
    kPictureAttributeMask_Brightness   = 0x01,
    kPictureAttributeMask_Contrast     = 0x02,
    kPictureAttributeMask_Colour       = 0x04,
    kPictureAttributeMask_Hue          = 0x08,
    kPictureAttributeMask_StudioLevels = 0x10,
    kPictureAttributeMask_Volume       = 0x20,
};

// What a picture adjustment is aimed at.
enum PictureAdjustType
{
    kAdjustingPicture_None = 0,
    kAdjustingPicture_Playback,
    kAdjustingPicture_Channel,
    kAdjustingPicture_Recording,
};

enum ZoomDirection
{
    kZoomHome = 0,
    kZoomIn,
    kZoomOut,
    kZoomUp,
    kZoomDown,
    kZoomLeft,
    kZoomRight,
    kZoomAspectUp,
    kZoomAspectDown,
    kZoom_END,
};

// Viewer texts, translated; values outside an enumeration read as its
// neutral text ("Off", "Unknown").
ZTV_PUBLIC QString toString(PIPLocation location);
ZTV_PUBLIC QString toString(FrameScanType scan, bool brief = false);
ZTV_PUBLIC QString toString(AspectOverrideMode mode);
ZTV_PUBLIC QString toString(AdjustFillMode mode);
ZTV_PUBLIC QString toString(PictureAttribute attribute);

// The aspect an override stands for; the video's own for Off and any
// value that is not an override.
ZTV_PUBLIC float AspectOverrideValue(AspectOverrideMode mode, float videoAspect);

// The attribute's bit in a supported-attributes mask, 0 for none.
ZTV_PUBLIC uint PictureAttributeMaskOf(PictureAttribute attribute);
// The names of the mask's attributes in bit order, each followed by ", ".
ZTV_PUBLIC QString PictureAttributeMaskText(uint mask);

#endif // VIDEOOUTTYPES_H
