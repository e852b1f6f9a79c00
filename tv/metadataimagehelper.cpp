#include "metadataimagehelper.h"

#include <QUrl>
#include <QVector>

#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "storagegroupurl.h"

namespace {

struct Kind
{
    VideoArtworkType type;
    const char      *group;
};
// The kinds a series row holds, in column order.
const Kind kSeriesKinds[] {
    {kArtworkCoverart, "Coverart"},
    {kArtworkFanart,   "Fanart"},
    {kArtworkBanner,   "Banners"},
};

struct ArtworkRow
{
    QString host;
    QString files[3];
};

bool InsertRow(MSqlQuery &query, const QString &inetref, uint season,
               const ArtworkRow &row)
{
    query.prepare("INSERT INTO recordedartwork(inetref,season,host,coverart,"
                  "fanart,banner) VALUES( :INETREF, :SEASON, :HOST, "
                  ":COVERART, :FANART, :BANNER);");
    query.bindValue(":INETREF", inetref);
    query.bindValue(":SEASON", season);
    query.bindValue(":HOST", row.host);
    // Never NULL: an absent image is an empty name.
    query.bindValue(":COVERART", row.files[0].isNull() ? QString("") : row.files[0]);
    query.bindValue(":FANART", row.files[1].isNull() ? QString("") : row.files[1]);
    query.bindValue(":BANNER", row.files[2].isNull() ? QString("") : row.files[2]);
    return query.exec();
}

} // namespace

ArtworkMap GetArtwork(QString inetref, uint season, bool strict)
{
    ArtworkMap map;

    QString sql = "SELECT host, coverart, fanart, banner FROM recordedartwork "
                  "WHERE inetref = :INETREF ";
    if (strict)
        sql += "AND season = :SEASON;";
    else if (season > 0)
        sql += "ORDER BY season = :SEASON DESC, season DESC;";
    else
        sql += "ORDER BY season DESC;";

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(sql);
    query.bindValue(":INETREF", inetref);
    if (strict || season > 0)
        query.bindValue(":SEASON", season);

    if (!query.exec())
    {
        ZorvDB::DBError("GetArtwork SELECT", query);
        return map;
    }
    if (!query.next())
        return map;

    const QString host = query.value(0).toString();
    for (int i = 0; i < 3; ++i)
    {
        const QString file = query.value(i + 1).toString();
        if (file.isEmpty())
            continue;
        ArtworkInfo info;
        info.url = MakeStorageGroupURL(kSeriesKinds[i].group, host, file);
        map.insert(kSeriesKinds[i].type, info);
    }
    return map;
}

bool SetArtwork(const QString &inetref, uint season, const QString &host,
                const ArtworkMap &map)
{
    if (inetref.isEmpty())
        return false;

    ArtworkRow row;
    row.host = host;
    for (int i = 0; i < 3; ++i)
    {
        const QString path = QUrl(map.value(kSeriesKinds[i].type).url).path();
        row.files[i] = path.isEmpty() ? QString("") : path.mid(1);
    }

    // The table has no transactions: under a write lock the old row is
    // read first and put back if the new one cannot be stored, so a failed
    // store never loses the artwork, and no reader sees the gap.
    MSqlQuery query(MSqlQuery::InitCon());
    if (!query.exec("LOCK TABLES recordedartwork WRITE"))
    {
        ZorvDB::DBError("SetArtwork LOCK TABLES", query);
        return false;
    }

    QVector<ArtworkRow> old;
    query.prepare("SELECT host, coverart, fanart, banner FROM recordedartwork "
                  "WHERE inetref = :INETREF AND season = :SEASON;");
    query.bindValue(":INETREF", inetref);
    query.bindValue(":SEASON", season);
    if (query.exec())
    {
        while (query.next())
        {
            ArtworkRow r;
            r.host = query.value(0).toString();
            for (int i = 0; i < 3; ++i)
                r.files[i] = query.value(i + 1).toString();
            old << r;
        }
    }

    bool ok = true;
    query.prepare("DELETE FROM recordedartwork "
                  "WHERE inetref = :INETREF AND season = :SEASON;");
    query.bindValue(":INETREF", inetref);
    query.bindValue(":SEASON", season);
    if (!query.exec())
    {
        ZorvDB::DBError("SetArtwork DELETE FROM", query);
        ok = false;
    }
    else if (!InsertRow(query, inetref, season, row))
    {
        ZorvDB::DBError("SetArtwork INSERT INTO", query);
        ok = false;
        for (const ArtworkRow &r : old)
        {
            if (!InsertRow(query, inetref, season, r))
                ZorvDB::DBError("SetArtwork restoring the old row", query);
        }
    }

    if (!query.exec("UNLOCK TABLES"))
        ZorvDB::DBError("SetArtwork UNLOCK TABLES", query);
    return ok;
}

bool SetArtwork(const QString &inetref, uint season, const QString &host,
                const QString &coverart, const QString &fanart,
                const QString &banner)
{
    const QString files[3] {coverart, fanart, banner};
    ArtworkMap map;
    for (int i = 0; i < 3; ++i)
    {
        if (files[i].isEmpty())
            continue;
        ArtworkInfo info;
        info.url = MakeStorageGroupURL(kSeriesKinds[i].group, host, files[i]);
        map.insert(kSeriesKinds[i].type, info);
    }
    return SetArtwork(inetref, season, host, map);
}
