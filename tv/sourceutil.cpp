#include "sourceutil.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include "cardutil.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "logging/verbosecontrol.h"
#include "logging/zorvlogging.h"
#include "system/zorvdirs.h"
#include "system/zorvsystemlegacy.h"

#define LOC QString("SourceUtil: ")

namespace
{
// A channel row's multiplex 32767 means "none".
uint realMplex(uint mplexid)
{
    return mplexid == 32767 ? 0 : mplexid;
}

// One entry per input on the source: the card type, with an analog input
// of a DVB card counted as V4L.
QStringList get_cardtypes(uint sourceid)
{
    QStringList list;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardtype, inputname "
                  "FROM capturecard, cardinput "
                  "WHERE capturecard.cardid = cardinput.cardid AND "
                  "      cardinput.sourceid = :SOURCEID");
    query.bindValue(":SOURCEID", sourceid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("get_cardtypes()", query);
        return list;
    }
    while (query.next())
    {
        const QString cardtype = query.value(0).toString().toUpper();
        const QString inputname = query.value(1).toString().toUpper();
        if (cardtype == "DVB" && !inputname.startsWith("DVB"))
            list << "V4L";
        else
            list << cardtype;
    }
    return list;
}

QString plural(uint count)
{
    return count == 1 ? QString("") : QString("s");
}

// The type texts a card can carry; anything else is not handed to the
// listings loader.
bool isKnownCardType(const QString &cardtype)
{
    static const QStringList kTypes {
        "ERROR_OPEN", "ERROR_UNKNOWN", "ERROR_PROBE", "QPSK", "QAM", "OFDM",
        "ATSC", "V4L", "MPEG", "FIREWIRE", "HDHOMERUN", "FREEBOX", "HDPVR",
        "DVB_S2", "IMPORT", "DEMO", "ASI", "CETON", "DVB", "GO7007", "MJPEG",
    };
    return kTypes.contains(cardtype);
}
} // namespace

bool SourceUtil::HasDigitalChannel(uint sourceid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT mplexid, atsc_minor_chan, serviceid "
                  "FROM channel "
                  "WHERE sourceid = :SOURCEID");
    query.bindValue(":SOURCEID", sourceid);
    if (!query.exec())
    {
        ZorvDB::DBError("SourceUtil::HasDigitalChannel()", query);
        return false;
    }
    while (query.next())
    {
        const uint mplexid = realMplex(query.value(0).toUInt());
        const uint minor = query.value(1).toUInt();
        const uint prognum = query.value(2).toUInt();
        if (mplexid && (minor || prognum))
            return true;
    }
    return false;
}

QString SourceUtil::GetSourceName(uint sourceid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT name FROM videosource WHERE sourceid = :SOURCEID");
    query.bindValue(":SOURCEID", sourceid);
    if (!query.exec())
    {
        ZorvDB::DBError("SourceUtil::GetSourceName()", query);
        return QString();
    }
    if (!query.next())
        return QString();
    const QString name = query.value(0).toString();
    return name.isNull() ? QString("") : name;
}

QString SourceUtil::GetChannelSeparator(uint sourceid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT channum FROM channel WHERE sourceid = :SOURCEID");
    query.bindValue(":SOURCEID", sourceid);
    if (!query.exec() || !query.isActive())
        return "_";

    static const QRegularExpression kSeparators("(_|-|#|\\.)");
    QMap<QString, uint> counts;
    bool any = false;
    while (query.next())
    {
        any = true;
        const QString channum = query.value(0).toString();
        if (channum.right(2).startsWith("0"))
        {
            ++counts["0"];
            continue;
        }
        const QRegularExpressionMatch match = kSeparators.match(channum);
        ++counts[match.hasMatch() ? match.captured(1) : QString("")];
    }
    if (!any)
        return "_";

    QString sep = "_";
    uint max = counts.value("_", 0);
    for (const char *candidate : {"", "-", "#", ".", "0"})
    {
        const uint count = counts.value(candidate, 0);
        if (count > max)
        {
            sep = candidate;
            max = count;
        }
    }
    return sep;
}

QString SourceUtil::GetChannelFormat(uint sourceid)
{
    return QString("%1") + GetChannelSeparator(sourceid) + QString("%2");
}

uint SourceUtil::GetChannelCount(uint sourceid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT COALESCE(SUM(1), 0) FROM channel "
                  "WHERE sourceid = :SOURCEID");
    query.bindValue(":SOURCEID", sourceid);
    if (query.exec() && query.isActive() && query.next())
        return query.value(0).toUInt();
    return 0;
}

std::vector<uint> SourceUtil::GetMplexIDs(uint sourceid)
{
    std::vector<uint> list;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT mplexid FROM dtv_multiplex "
                  "WHERE sourceid = :SOURCEID");
    query.bindValue(":SOURCEID", sourceid);
    if (!query.exec())
    {
        ZorvDB::DBError("SourceUtil::GetMplexIDs()", query);
        return list;
    }
    while (query.next())
        list.push_back(query.value(0).toUInt());
    return list;
}

bool SourceUtil::GetListingsLoginData(uint sourceid,
                                      QString &grabber, QString &userid,
                                      QString &passwd, QString &lineupid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT xmltvgrabber, userid, password, lineupid "
                  "FROM videosource "
                  "WHERE sourceid = :SOURCEID");
    query.bindValue(":SOURCEID", sourceid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("SourceUtil::GetListingsLoginData()", query);
        return false;
    }
    if (!query.next())
        return false;

    auto text = [&](int i)
    {
        const QString v = query.value(i).toString();
        return v.isNull() ? QString("") : v;
    };
    grabber  = text(0);
    userid   = text(1);
    passwd   = text(2);
    lineupid = text(3);
    return true;
}

uint SourceUtil::GetConnectionCount(uint sourceid)
{
    return uint(get_cardtypes(sourceid).size());
}

bool SourceUtil::IsProperlyConnected(uint sourceid, bool strict)
{
    const QStringList types = get_cardtypes(sourceid);

    uint encoders = 0, nonencoders = 0;
    uint scanable = 0, unscanable = 0;
    uint analog = 0, digital = 0, virtual_tuners = 0;
    for (const QString &type : types)
    {
        if (CardUtil::IsEncoder(type))
            ++encoders;
        else
            ++nonencoders;

        if (CardUtil::IsUnscanable(type))
            ++unscanable;
        else
            ++scanable;

        if (CardUtil::IsTuningAnalog(type))
            ++analog;
        else if (CardUtil::IsTuningDigital(type))
            ++digital;
        else if (CardUtil::IsTuningVirtual(type))
            ++virtual_tuners;
    }

    const bool tuning_mismatch = (analog && digital) || (virtual_tuners && digital);
    const bool enc_mismatch = encoders && nonencoders;
    const bool scan_mismatch = scanable && unscanable;

    const QString prefix = "SourceUtil::IsProperlyConnected(): ";
    if (tuning_mismatch)
    {
        LOG(VB_GENERAL, LOG_NOTICE, prefix +
            QString("Connected to %1 analog, %2 digital and %3 virtual "
                    "tuners\n\t\t\t").arg(analog).arg(digital).arg(virtual_tuners) +
            "Can not mix digital with other tuning information.");
    }
    if (enc_mismatch)
    {
        LOG(VB_GENERAL, LOG_NOTICE, prefix +
            QString("Source ID %1 ").arg(sourceid) +
            QString("appears to be connected\n\t\t\tto %1 encoder%2, ")
                .arg(encoders).arg(plural(encoders)) +
            QString("and %1 non-encoder%2. ")
                .arg(nonencoders).arg(plural(nonencoders)) +
            "This is probably a bad idea.");
    }
    if (scan_mismatch)
    {
        LOG(VB_GENERAL, LOG_NOTICE, prefix +
            QString("Source ID %1 ").arg(sourceid) +
            QString("appears to be connected\n\t\t\tto %1 scanable input%2, ")
                .arg(scanable).arg(plural(scanable)) +
            QString("and %1 non-scanable input%2. ")
                .arg(unscanable).arg(plural(unscanable)) +
            "This may be a problem.");
    }

    if (strict)
        return !tuning_mismatch && !enc_mismatch && !scan_mismatch;
    return !tuning_mismatch;
}

bool SourceUtil::IsEncoder(uint sourceid, bool strict)
{
    const QStringList types = get_cardtypes(sourceid);
    if (!types.isEmpty())
    {
        for (const QString &type : types)
        {
            if (!CardUtil::IsEncoder(type))
                return false;
        }
        return true;
    }

    // Without inputs the channels tell: analog ones carry no digital ids.
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT atsc_minor_chan, serviceid "
                  "FROM channel "
                  "WHERE sourceid = :SOURCEID");
    query.bindValue(":SOURCEID", sourceid);

    bool has_any = false;
    bool encoder = true;
    if (query.exec() && query.isActive())
    {
        while (query.next())
        {
            has_any = true;
            if (query.value(0).toUInt() || query.value(1).toUInt())
                encoder = false;
        }
    }
    else
    {
        ZorvDB::DBError("SourceUtil::IsEncoder", query);
    }

    if (!has_any)
        return !strict;
    return encoder;
}

bool SourceUtil::IsUnscanable(uint sourceid)
{
    const QStringList types = get_cardtypes(sourceid);
    for (const QString &type : types)
    {
        if (!CardUtil::IsUnscanable(type))
            return false;
    }
    return true;
}

bool SourceUtil::IsCableCardPresent(uint sourceid)
{
    bool present = false;
    for (uint cardid : CardUtil::GetCardIDs(sourceid))
    {
        if (CardUtil::IsCableCardPresent(cardid, CardUtil::GetRawCardType(cardid)))
            present = true;
    }
    return present;
}

bool SourceUtil::IsAnySourceScanable(void)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT sourceid FROM videosource");
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("SourceUtil::IsAnySourceScanable", query);
        return false;
    }
    std::vector<uint> sources;
    while (query.next())
        sources.push_back(query.value(0).toUInt());
    for (uint sourceid : sources)
    {
        if (!IsUnscanable(sourceid))
            return true;
    }
    return false;
}

bool SourceUtil::UpdateChannelsFromListings(uint sourceid,
                                            const QString &cardtype,
                                            bool argumentList)
{
    // The card type becomes an argument of another program: only a type
    // the system knows goes there.
    if (!cardtype.isEmpty() && !isKnownCardType(cardtype))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Not running the listings loader for the unknown card "
                    "type '%1'").arg(cardtype));
        return false;
    }

    const QString program = GetProgramPath("zorvfilldatabase");
    QStringList args("--only-update-channels");
    if (sourceid)
        args << "--sourceid" << QString::number(sourceid);
    if (!cardtype.isEmpty())
        args << "--cardtype" << cardtype;
    if (!argumentList)
    {
        for (const QString &arg : qAsConst(logPropagateArgList))
        {
            if (!arg.isEmpty())
                args << arg;
        }
    }

    ZorvSystemLegacy loader(program, args, kSysFlagAutoCleanup);
    loader.Run();
    const uint status = loader.Wait();
    if (status != 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("The listings loader ended with status %1").arg(status));
        return false;
    }
    LOG(VB_GENERAL, LOG_INFO, LOC + "The listings loader ended with status 0");
    return true;
}

bool SourceUtil::UpdateSource(uint sourceid, const QString &sourcename,
                              const QString &grabber, const QString &userid,
                              const QString &freqtable, const QString &lineupid,
                              const QString &password, bool useeit,
                              const QString &configpath, int nitid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE videosource SET name = :NAME, xmltvgrabber = :XMLTV, "
                  "userid = :USERID, freqtable = :FREQTABLE, "
                  "lineupid = :LINEUPID, password = :PASSWORD, "
                  "useeit = :USEEIT, configpath = :CONFIGPATH, "
                  "dvb_nit_id = :NITID "
                  "WHERE sourceid = :SOURCEID");
    query.bindValue(":NAME", sourcename);
    query.bindValue(":XMLTV", grabber);
    query.bindValue(":USERID", userid);
    query.bindValue(":FREQTABLE", freqtable);
    query.bindValue(":LINEUPID", lineupid);
    query.bindValue(":PASSWORD", password);
    query.bindValue(":USEEIT", useeit);
    query.bindValue(":CONFIGPATH", configpath);
    query.bindValue(":NITID", nitid);
    query.bindValue(":SOURCEID", sourceid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("Updating Video Source", query);
        return false;
    }
    return true;
}

int SourceUtil::CreateSource(const QString &sourcename,
                             const QString &grabber, const QString &userid,
                             const QString &freqtable, const QString &lineupid,
                             const QString &password, bool useeit,
                             const QString &configpath, int nitid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("INSERT INTO videosource (name, xmltvgrabber, userid, "
                  "freqtable, lineupid, password, useeit, configpath, "
                  "dvb_nit_id) "
                  "VALUES (:NAME, :XMLTV, :USERID, :FREQTABLE, :LINEUPID, "
                  ":PASSWORD, :USEEIT, :CONFIGPATH, :NITID)");
    query.bindValue(":NAME", sourcename);
    query.bindValue(":XMLTV", grabber);
    query.bindValue(":USERID", userid);
    query.bindValue(":FREQTABLE", freqtable);
    query.bindValue(":LINEUPID", lineupid);
    query.bindValue(":PASSWORD", password);
    query.bindValue(":USEEIT", useeit);
    query.bindValue(":CONFIGPATH", configpath);
    query.bindValue(":NITID", nitid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("Adding Video Source", query);
        return -1;
    }

    bool ok = false;
    const int sourceid = query.lastInsertId().toInt(&ok);
    if (!ok || sourceid <= 0)
    {
        ZorvDB::DBError("CreateSource maxsource", query);
        return -1;
    }
    return sourceid;
}

bool SourceUtil::DeleteSource(uint sourceid)
{
    static const struct
    {
        const char *statement;
        const char *label;
    } kDeletes[] = {
        {"DELETE FROM channel WHERE sourceid = :SOURCEID", "Deleting Channels"},
        {"DELETE FROM dtv_multiplex WHERE sourceid = :SOURCEID",
         "Deleting Multiplexes"},
        {"DELETE FROM cardinput WHERE sourceid = :SOURCEID",
         "Deleting cardinputs"},
        {"DELETE FROM videosource WHERE sourceid = :SOURCEID",
         "Deleting VideoSource"},
    };

    MSqlQuery query(MSqlQuery::InitCon());
    for (const auto &del : kDeletes)
    {
        query.prepare(del.statement);
        query.bindValue(":SOURCEID", sourceid);
        if (!query.exec() || !query.isActive())
        {
            ZorvDB::DBError(del.label, query);
            return false;
        }
    }

    CardUtil::DeleteOrphanInputs();
    CardUtil::UnlinkInputGroup(0, 0);
    return true;
}

bool SourceUtil::DeleteAllSources(void)
{
    MSqlQuery query(MSqlQuery::InitCon());
    for (const char *table : {"channel", "program", "videosource", "credits",
                              "programrating", "programgenres",
                              "dtv_multiplex", "inputgroup", "diseqc_config",
                              "diseqc_tree", "eit_cache", "channelgroup",
                              "channelgroupnames", "cardinput"})
    {
        if (!query.exec(QString("TRUNCATE TABLE %1").arg(table)))
            return false;
    }
    return true;
}
