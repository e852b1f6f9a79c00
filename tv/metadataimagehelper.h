#ifndef METADATAIMAGEHELPER_H
#define METADATAIMAGEHELPER_H

#include <QMultiMap>
#include <QString>

#include "zorvtvexp.h"

// The kind of an image; each kind lives in the storage group named in
// ArtworkTypeToGroup.
enum VideoArtworkType
{
    kArtworkCoverart    = 0,
    kArtworkFanart      = 1,
    kArtworkBanner      = 2,
    kArtworkScreenshot  = 3,
};

struct ArtworkInfo
{
    QString label;
    QString thumbnail;
    QString url;
    uint    width  {0};
    uint    height {0};
};

using ArtworkMap = QMultiMap<VideoArtworkType, ArtworkInfo>;

// The artwork stored for a series and season as zorv:// URLs. Not strict:
// the asked season if there is one, else the highest; season 0 asks for
// the highest.
ZTV_PUBLIC ArtworkMap GetArtwork(QString inetref, uint season,
                                 bool strict = false);
// Replaces the row of the reference and season with the paths of the
// map's cover art, fan art and banner URLs.
ZTV_PUBLIC bool SetArtwork(const QString &inetref, uint season,
                           const QString &host, const ArtworkMap &map);
ZTV_PUBLIC bool SetArtwork(const QString &inetref, uint season,
                           const QString &host, const QString &coverart,
                           const QString &fanart, const QString &banner);

#endif // METADATAIMAGEHELPER_H
