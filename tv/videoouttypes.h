#ifndef VIDEOOUTTYPES_H
#define VIDEOOUTTYPES_H

// Picture adjustments shared by the video output, the player and the
// recorders' channels.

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

// What a picture adjustment is aimed at.
enum PictureAdjustType
{
    kAdjustingPicture_None = 0,
    kAdjustingPicture_Playback,
    kAdjustingPicture_Channel,
    kAdjustingPicture_Recording,
};

#endif // VIDEOOUTTYPES_H
