#include "videometadatautil.h"

#include <QMultiHash>
#include <QPair>
#include <QReadWriteLock>
#include <QUrl>

#include "database/msqlquery.h"
#include "logging/zorvlogging.h"

#define LOC QString("VideoMetaDataUtil: ")

namespace {

// Base name to (group, art path); only ever added to, so a video's art is
// looked up once per process.
using ArtPathCache = QMultiHash<QString, QPair<QString, QString>>;
ArtPathCache   s_artPathCache;
QReadWriteLock s_artPathLock;

QString ArtColumn(const QString &type)
{
    if (type == "Coverart")
        return "coverfile";
    if (type == "Fanart")
        return "fanart";
    if (type == "Banners")
        return "banner";
    if (type == "Screenshots")
        return "screenshot";
    return QString();
}

// LIKE treats these as patterns; a file name is matched literally. The
// escape is spelt out, as the server's default depends on its SQL mode.
QString EscapeLike(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
    {
        if (c == '!' || c == '%' || c == '_')
            out += '!';
        out += c;
    }
    return out;
}

} // namespace

QString VideoMetaDataUtil::GetArtPath(const QString &pathname,
                                      const QString &type)
{
    const QString basename = pathname.section('/', -1);
    if (basename == pathname)
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            "Programmer Error: Cannot determine art path\n\t\t\t"
            "until the ProgramInfo pathname has been fully resolved.");
        return QString();
    }

    QList<QPair<QString, QString>> cached;
    {
        QReadLocker locker(&s_artPathLock);
        cached = s_artPathCache.values(basename);
    }
    for (const auto &entry : cached)
    {
        if (entry.first == type)
            return entry.second;
    }

    const QString column = ArtColumn(type);
    if (column.isEmpty())
        return QString();

    QString artpath;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("SELECT %1 FROM videometadata WHERE "
                          "filename LIKE :FILENAME ESCAPE '!'").arg(column));
    query.bindValue(":FILENAME", "%" + EscapeLike(basename));
    if (query.exec() && query.next())
        artpath = query.value(0).toString();

    if (!artpath.startsWith('/') && pathname.startsWith("zorv://"))
    {
        QUrl url(pathname);
        url.setUserName(type);
        artpath = url.toString(QUrl::RemovePath) + "/" + artpath;
    }

    {
        QWriteLocker locker(&s_artPathLock);
        s_artPathCache.insert(basename, qMakePair(type, artpath));
    }
    return artpath;
}
