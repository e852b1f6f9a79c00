#include "tv.h"

#include <QCoreApplication>

#include <array>
#include <cstdint>

namespace
{
// Empty texts are not looked up: a translator could map "" to anything.
QString Translated(const char *text)
{
    if (!text[0])
        return QString();
    return QCoreApplication::translate("QObject", text);
}
}

QString StateToString(TVState state)
{
    switch (state)
    {
        case kState_Error:               return "Error";
        case kState_None:                return "None";
        case kState_WatchingLiveTV:      return "WatchingLiveTV";
        case kState_WatchingPreRecorded: return "WatchingPreRecorded";
        case kState_WatchingVideo:       return "WatchingVideo";
        case kState_WatchingDVD:         return "WatchingDVD";
        case kState_WatchingBD:          return "WatchingBD";
        case kState_WatchingRecording:   return "WatchingRecording";
        case kState_RecordingOnly:       return "RecordingOnly";
        case kState_ChangingState:       return "ChangingState";
    }
    return QString("Unknown(%1)").arg(static_cast<int>(state));
}

QString PictureAdjustTypeSuffix(PictureAdjustType type)
{
    static const std::array<const char *, 4> kSuffix {
        "", "", QT_TRANSLATE_NOOP("QObject", "(CH)"),
        QT_TRANSLATE_NOOP("QObject", "(REC)")};
    return Translated(kSuffix[static_cast<uint>(type) & 0x3]);
}

QString PictureAdjustTypeTitle(PictureAdjustType type)
{
    static const std::array<const char *, 4> kTitle {
        "", QT_TRANSLATE_NOOP("QObject", "Adjust Playback"),
        QT_TRANSLATE_NOOP("QObject", "Adjust Recorder"),
        QT_TRANSLATE_NOOP("QObject", "Adjust Recorder")};
    return Translated(kTitle[static_cast<uint>(type) & 0x3]);
}

QString CommSkipModeToString(CommSkipMode mode)
{
    static const std::array<const char *, 3> kMode {
        QT_TRANSLATE_NOOP("QObject", "Auto-Skip OFF"),
        QT_TRANSLATE_NOOP("QObject", "Auto-Skip ON"),
        QT_TRANSLATE_NOOP("QObject", "Auto-Skip Notify")};
    return Translated(kMode[static_cast<uint32_t>(mode) % 3]);
}
