#ifndef VIDEOMETADATAUTIL_H
#define VIDEOMETADATAUTIL_H

#include <QString>

#include "zorvtvexp.h"

class ZTV_PUBLIC VideoMetaDataUtil
{
  public:
    // The art of the kind ("Coverart", "Fanart", "Banners", "Screenshots")
    // stored for the video's base name; a relative one of a zorv:// video
    // becomes a URL on the video's host. Answers are kept for the life of
    // the process.
    static QString GetArtPath(const QString &pathname, const QString &type);
};

#endif // VIDEOMETADATAUTIL_H
