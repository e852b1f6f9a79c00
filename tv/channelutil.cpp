#include "channelutil.h"

#include <QReadWriteLock>
#include <QSet>

#include <algorithm>

#include "channelinfo.h"
#include "channelinsertinfo.h"
#include "dtvmultiplex.h"
#include "iptvtuningdata.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"
#include "mpeg/dvbdescriptors.h"
#include "mpeg/dvbtables.h"

#define LOC QString("ChanUtil: ")

namespace
{
// Multiplex, source and PID-cache channel ids live in small signed integer
// columns; the session's empty sql_mode would clamp larger ones silently.
const int kMaxSmallIntId = 32767;
// In a channel row, the multiplex id that means "no multiplex".
const uint32_t kNoMplex = 32767;

const QSet<QString> kChannelColumns {
    "chanid", "channum", "freqid", "sourceid", "callsign", "name", "icon",
    "finetune", "videofilters", "xmltvid", "recpriority", "contrast",
    "brightness", "colour", "hue", "tvformat", "visible", "outputfilters",
    "useonairguide", "mplexid", "serviceid", "tmoffset", "atsc_major_chan",
    "atsc_minor_chan", "last_record", "default_authority", "commmethod",
    "iptvid",
};

// The bare channel column that field names, or a null text (logged) when
// it names none: the name goes into statement text.
QString channelColumn(const char *function, const QString &field)
{
    QString bare = field;
    if (bare.startsWith("channel."))
        bare = bare.mid(8);
    if (kChannelColumns.contains(bare))
        return bare;
    LOG(VB_GENERAL, LOG_ERR, LOC + QString("%1: '%2' is not a column of channel")
        .arg(function, field));
    return QString();
}

QVariant charValue(signed char c)
{
    return QString(QChar(uchar(c)));
}

// The DVB key compares polarity null-safely, so a multiplex stored
// without one is found again.
uint get_dtv_multiplex(int db_source_id, const QString &sistandard,
                       uint64_t frequency, int transport_id, int network_id,
                       signed char polarity)
{
    const bool isDVB = sistandard.toLower() == "dvb";
    QString statement = "SELECT mplexid "
                        "FROM dtv_multiplex "
                        "WHERE sourceid   = :SOURCEID AND "
                        "      sistandard = :SISTANDARD ";
    if (isDVB)
    {
        statement += "AND transportid = :TRANSPORTID "
                     "AND networkid   = :NETWORKID "
                     "AND polarity  <=> :POLARITY";
    }
    else
    {
        statement += "AND frequency = :FREQUENCY";
    }

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(statement);
    query.bindValue(":SOURCEID", db_source_id);
    query.bindValue(":SISTANDARD", sistandard);
    if (isDVB)
    {
        query.bindValue(":TRANSPORTID", transport_id);
        query.bindValue(":NETWORKID", network_id);
        query.bindValue(":POLARITY", polarity >= 0 ? charValue(polarity)
                                                   : QVariant(QVariant::String));
    }
    else
    {
        query.bindValue(":FREQUENCY", QString::number(frequency));
    }

    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("get_dtv_multiplex", query);
        return 0;
    }
    return query.next() ? query.value(0).toUInt() : 0;
}

uint insert_dtv_multiplex(
    int db_source_id, const QString &sistandard, uint64_t frequency,
    const QString &modulation, int transport_id, int network_id,
    int symbol_rate, signed char bandwidth, signed char polarity,
    signed char inversion, signed char trans_mode,
    const QString &inner_FEC, const QString &constellation,
    signed char hierarchy, const QString &hp_code_rate,
    const QString &lp_code_rate, const QString &guard_interval,
    const QString &mod_sys, const QString &rolloff)
{
    if (db_source_id < 0 || db_source_id > kMaxSmallIntId)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("insert_dtv_multiplex: source "
                                               "id %1 does not fit the "
                                               "multiplex table").arg(db_source_id));
        return 0;
    }

    const bool isDVB = sistandard.toLower() == "dvb";
    uint mplex = get_dtv_multiplex(db_source_id, sistandard, frequency,
                                   transport_id, network_id, polarity);

    if (VERBOSE_LEVEL_CHECK(VB_CHANSCAN, LOG_INFO))
    {
        LOG(VB_CHANSCAN, LOG_INFO, LOC + QString(
                "insert_dtv_multiplex(db_source_id: %1, sistandard: '%2', "
                "frequency: %3, modulation: %4, transport_id: %5, "
                "network_id: %6, polarity: %7...) mplexid:%8")
            .arg(db_source_id).arg(sistandard).arg(frequency).arg(modulation)
            .arg(transport_id).arg(network_id).arg(int(polarity)).arg(mplex));
    }

    // (column, placeholder, given) for every optional parameter.
    struct Optional { const char *column; const char *placeholder; bool given; };
    const Optional optionals[] = {
        {"symbolrate",        ":SYMBOLRATE",     symbol_rate >= 0},
        {"bandwidth",         ":BANDWIDTH",      bandwidth >= 0},
        {"polarity",          ":POLARITY",       polarity >= 0},
        {"inversion",         ":INVERSION",      inversion >= 0},
        {"transmission_mode", ":TRANS_MODE",     trans_mode >= 0},
        {"fec",               ":INNER_FEC",      !inner_FEC.isNull()},
        {"constellation",     ":CONSTELLATION",  !constellation.isNull()},
        {"hierarchy",         ":HIERARCHY",      hierarchy >= 0},
        {"hp_code_rate",      ":HP_CODE_RATE",   !hp_code_rate.isNull()},
        {"lp_code_rate",      ":LP_CODE_RATE",   !lp_code_rate.isNull()},
        {"guard_interval",    ":GUARD_INTERVAL", !guard_interval.isNull()},
        {"mod_sys",           ":MOD_SYS",        !mod_sys.isNull()},
        {"rolloff",           ":ROLLOFF",        !rolloff.isNull()},
    };

    QString statement;
    if (mplex)
    {
        QStringList sets("frequency = :FREQUENCY");
        if (!modulation.isNull())
            sets << "modulation = :MODULATION";
        for (const Optional &o : optionals)
        {
            if (o.given)
                sets << QString("%1 = %2").arg(o.column, o.placeholder);
        }
        if (transport_id && !isDVB)
            sets << "transportid = :TRANSPORTID";
        statement = "UPDATE dtv_multiplex SET " + sets.join(", ") +
                    " WHERE sourceid = :SOURCEID AND sistandard = :SISTANDARD";
        statement += isDVB
            ? " AND polarity <=> :WHEREPOLARITY AND transportid = :WHERETRANSPORT"
              " AND networkid = :NETWORKID"
            : " AND frequency = :WHEREFREQUENCY";
    }
    else
    {
        QStringList columns {"sourceid", "sistandard", "frequency"};
        QStringList values {":SOURCEID", ":SISTANDARD", ":FREQUENCY"};
        if (!modulation.isNull())
        {
            columns << "modulation";
            values << ":MODULATION";
        }
        if (transport_id || isDVB)
        {
            columns << "transportid";
            values << ":TRANSPORTID";
        }
        if (isDVB)
        {
            columns << "networkid";
            values << ":NETWORKID";
        }
        for (const Optional &o : optionals)
        {
            if (o.given)
            {
                columns << o.column;
                values << o.placeholder;
            }
        }
        statement = "INSERT INTO dtv_multiplex (" + columns.join(", ") +
                    ") VALUES (" + values.join(", ") + ")";
    }

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(statement);
    query.bindValue(":SOURCEID", db_source_id);
    query.bindValue(":SISTANDARD", sistandard);
    query.bindValue(":FREQUENCY", QString::number(frequency));
    if (mplex)
    {
        if (isDVB)
        {
            query.bindValue(":WHEREPOLARITY",
                            polarity >= 0 ? charValue(polarity)
                                          : QVariant(QVariant::String));
            query.bindValue(":WHERETRANSPORT", transport_id);
            query.bindValue(":NETWORKID", network_id);
        }
        else
        {
            query.bindValue(":WHEREFREQUENCY", QString::number(frequency));
        }
    }
    else if (isDVB)
    {
        query.bindValue(":NETWORKID", network_id);
    }
    if (!modulation.isNull())
        query.bindValue(":MODULATION", modulation);
    if (transport_id || isDVB)
        query.bindValue(":TRANSPORTID", transport_id);
    if (symbol_rate >= 0)
        query.bindValue(":SYMBOLRATE", symbol_rate);
    if (bandwidth >= 0)
        query.bindValue(":BANDWIDTH", charValue(bandwidth));
    if (polarity >= 0)
        query.bindValue(":POLARITY", charValue(polarity));
    if (inversion >= 0)
        query.bindValue(":INVERSION", charValue(inversion));
    if (trans_mode >= 0)
        query.bindValue(":TRANS_MODE", charValue(trans_mode));
    if (!inner_FEC.isNull())
        query.bindValue(":INNER_FEC", inner_FEC);
    if (!constellation.isNull())
        query.bindValue(":CONSTELLATION", constellation);
    if (hierarchy >= 0)
        query.bindValue(":HIERARCHY", charValue(hierarchy));
    if (!hp_code_rate.isNull())
        query.bindValue(":HP_CODE_RATE", hp_code_rate);
    if (!lp_code_rate.isNull())
        query.bindValue(":LP_CODE_RATE", lp_code_rate);
    if (!guard_interval.isNull())
        query.bindValue(":GUARD_INTERVAL", guard_interval);
    if (!mod_sys.isNull())
        query.bindValue(":MOD_SYS", mod_sys);
    if (!rolloff.isNull())
        query.bindValue(":ROLLOFF", rolloff);

    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("Adding transport to Database.", query);
        return 0;
    }
    if (mplex)
        return mplex;

    mplex = get_dtv_multiplex(db_source_id, sistandard, frequency,
                              transport_id, network_id, polarity);
    LOG(VB_CHANSCAN, LOG_INFO, LOC + "insert_dtv_multiplex -- " +
        QString("inserted %1").arg(mplex));

    if (mplex == kNoMplex)
    {
        // A channel row reads 32767 as "no multiplex": the table is full.
        LOG(VB_GENERAL, LOG_ERR, LOC + "insert_dtv_multiplex: the multiplex "
            "table has no ids left; the new row is removed again");
        MSqlQuery undo(MSqlQuery::InitCon());
        undo.prepare("DELETE FROM dtv_multiplex WHERE mplexid = :MPLEXID");
        undo.bindValue(":MPLEXID", kNoMplex);
        if (!undo.exec())
            ZorvDB::DBError("insert_dtv_multiplex -- undo", undo);
        return 0;
    }
    return mplex;
}

QChar firstChar(const QString &text)
{
    return text.isEmpty() ? QChar(0) : text.at(0);
}

signed char charOf(const QString &text)
{
    return static_cast<signed char>(firstChar(text).toLatin1());
}

void add_delivery_system_multiplex(std::vector<uint32_t> &muxes,
                                   const unsigned char *d, int db_source_id,
                                   int tsid, int netid)
{
    const MPEGDescriptor desc(d, 300);
    if (!desc.IsValid())
        return;

    uint32_t mux = 0;
    const uint tag = desc.DescriptorTag();
    if (tag == DescriptorID::kTerrestrialDeliverySystem)
    {
        const TerrestrialDeliverySystemDescriptor cd(d, 300);
        if (!cd.IsValid())
            return;
        uint64_t freq = cd.FrequencyHz();

        // A stored frequency wins: descriptors often give the centre
        // frequency of a neighbouring transmitter.
        const int mplexid = ChannelUtil::GetMplexID(db_source_id, tsid, netid);
        if (mplexid > 0)
        {
            QString dummy_mod, dummy_sistd;
            uint32_t dummy_tsid = 0, dummy_netid = 0;
            ChannelUtil::GetTuningParams(mplexid, dummy_mod, freq,
                                         dummy_tsid, dummy_netid, dummy_sistd);
        }

        mux = ChannelUtil::CreateMultiplex(
            db_source_id, "dvb", freq, QString(), tsid, netid, -1,
            charOf(cd.BandwidthString()), -1, 'a',
            charOf(cd.TransmissionModeString()), QString(),
            cd.ConstellationString(), charOf(cd.HierarchyString()),
            cd.CodeRateHPString(), cd.CodeRateLPString(),
            cd.GuardIntervalString(), QString(), QString());
    }
    else if (tag == DescriptorID::kSatelliteDeliverySystem)
    {
        const SatelliteDeliverySystemDescriptor cd(d, 300);
        if (!cd.IsValid())
            return;
        mux = ChannelUtil::CreateMultiplex(
            db_source_id, "dvb", cd.FrequencykHz(), cd.ModulationString(),
            tsid, netid, int(cd.SymbolRateHz()), -1,
            charOf(cd.PolarizationString()), 'a', -1, cd.FECInnerString(),
            QString(), -1, QString(), QString(), QString(),
            cd.ModulationSystemString(), cd.RollOffString());
    }
    else if (tag == DescriptorID::kCableDeliverySystem)
    {
        const CableDeliverySystemDescriptor cd(d, 300);
        if (!cd.IsValid())
            return;
        mux = ChannelUtil::CreateMultiplex(
            db_source_id, "dvb", cd.FrequencyHz(), cd.ModulationString(),
            tsid, netid, int(cd.SymbolRateHz()), -1, -1, 'a', -1,
            cd.FECInnerString(), QString(), -1, QString(), QString(),
            QString(), QString(), QString());
    }

    if (mux)
        muxes.push_back(mux);
}

// The first row's first column as a signed id, or fallback.
int firstId(MSqlQuery &query, int fallback)
{
    return query.next() ? query.value(0).toInt() : fallback;
}
} // namespace

// ---------------------------------------------------------------------
// Multiplexes

uint32_t ChannelUtil::CreateMultiplex(int sourceid, const QString &sistandard,
                                      uint64_t frequency,
                                      const QString &modulation,
                                      int transport_id, int network_id)
{
    return CreateMultiplex(sourceid, sistandard, frequency, modulation,
                           transport_id, network_id, -1, -1, -1, -1, -1,
                           QString(), QString(), -1, QString(), QString(),
                           QString(), QString(), QString());
}

uint32_t ChannelUtil::CreateMultiplex(int sourceid, const QString &sistandard,
                                      uint64_t frequency,
                                      const QString &modulation,
                                      int transport_id, int network_id,
                                      int symbol_rate, signed char bandwidth,
                                      signed char polarity,
                                      signed char inversion,
                                      signed char trans_mode,
                                      const QString &inner_FEC,
                                      const QString &constellation,
                                      signed char hierarchy,
                                      const QString &hp_code_rate,
                                      const QString &lp_code_rate,
                                      const QString &guard_interval,
                                      const QString &mod_sys,
                                      const QString &rolloff)
{
    return insert_dtv_multiplex(sourceid, sistandard, frequency, modulation,
                                transport_id, network_id, symbol_rate,
                                bandwidth, polarity, inversion, trans_mode,
                                inner_FEC, constellation, hierarchy,
                                hp_code_rate, lp_code_rate, guard_interval,
                                mod_sys, rolloff);
}

uint32_t ChannelUtil::CreateMultiplex(uint32_t sourceid, const DTVMultiplex &mux,
                                      int transport_id, int network_id)
{
    const int source = sourceid > uint32_t(kMaxSmallIntId) ? -1 : int(sourceid);
    return insert_dtv_multiplex(
        source, mux.sistandard, mux.frequency, mux.modulation.toString(),
        transport_id, network_id, int(mux.symbolrate),
        charOf(mux.bandwidth.toString()), charOf(mux.polarity.toString()),
        charOf(mux.inversion.toString()),
        charOf(mux.transmission_mode.toString()), mux.fec.toString(),
        mux.modulation.toString(), charOf(mux.hierarchy.toString()),
        mux.hp_code_rate.toString(), mux.lp_code_rate.toString(),
        mux.guard_interval.toString(), mux.mod_sys.toString(),
        mux.rolloff.toString());
}

std::vector<uint32_t> ChannelUtil::CreateMultiplexes(
    int sourceid, const NetworkInformationTable *nit)
{
    std::vector<uint32_t> muxes;
    if (sourceid <= 0 || !nit)
        return muxes;

    for (uint32_t i = 0; i < nit->TransportStreamCount(); ++i)
    {
        const desc_list_t list = MPEGDescriptor::Parse(
            nit->TransportDescriptors(i), nit->TransportDescriptorsLength(i));
        const int tsid  = int(nit->TSID(i));
        const int netid = int(nit->OriginalNetworkID(i));
        for (const unsigned char *d : list)
            add_delivery_system_multiplex(muxes, d, sourceid, tsid, netid);
    }
    return muxes;
}

int ChannelUtil::GetMplexID(uint32_t sourceid, const QString &channum)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT mplexid "
                  "FROM channel "
                  "WHERE sourceid = :SOURCEID AND "
                  "      channum  = :CHANNUM");
    query.bindValue(":SOURCEID", sourceid);
    query.bindValue(":CHANNUM", channum);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("GetMplexID 0", query);
        return 0;
    }
    return firstId(query, 0);
}

int ChannelUtil::GetMplexID(uint32_t sourceid, uint64_t frequency)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT mplexid "
                  "FROM dtv_multiplex "
                  "WHERE sourceid  = :SOURCEID  AND "
                  "      frequency = :FREQUENCY");
    query.bindValue(":SOURCEID", sourceid);
    query.bindValue(":FREQUENCY", QString::number(frequency));
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("GetMplexID 1", query);
        return -1;
    }
    return firstId(query, -1);
}

int ChannelUtil::GetMplexID(uint32_t sourceid, uint64_t frequency,
                            uint32_t transport_id, uint32_t network_id)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT mplexid "
                  "FROM dtv_multiplex "
                  "WHERE networkid   = :NETWORKID   AND "
                  "      transportid = :TRANSPORTID AND "
                  "      frequency   = :FREQUENCY   AND "
                  "      sourceid    = :SOURCEID");
    query.bindValue(":SOURCEID", sourceid);
    query.bindValue(":NETWORKID", network_id);
    query.bindValue(":TRANSPORTID", transport_id);
    query.bindValue(":FREQUENCY", QString::number(frequency));
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("GetMplexID 2", query);
        return -1;
    }
    return firstId(query, -1);
}

int ChannelUtil::GetMplexID(uint32_t sourceid, uint32_t transport_id,
                            uint32_t network_id)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT mplexid "
                  "FROM dtv_multiplex "
                  "WHERE networkid   = :NETWORKID   AND "
                  "      transportid = :TRANSPORTID AND "
                  "      sourceid    = :SOURCEID");
    query.bindValue(":SOURCEID", sourceid);
    query.bindValue(":NETWORKID", network_id);
    query.bindValue(":TRANSPORTID", transport_id);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("GetMplexID 3", query);
        return -1;
    }
    return firstId(query, -1);
}

int ChannelUtil::GetMplexID(uint32_t chanid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT mplexid FROM channel WHERE chanid = :CHANID");
    query.bindValue(":CHANID", chanid);
    if (!query.exec())
    {
        ZorvDB::DBError("GetMplexID 4", query);
        return 0;
    }
    return firstId(query, 0);
}

int ChannelUtil::GetBetterMplexID(int current_mplexid, int transport_id,
                                  int network_id)
{
    LOG(VB_CHANSCAN, LOG_INFO, LOC +
        QString("GetBetterMplexID(mplexId %1, tId %2, netId %3)")
        .arg(current_mplexid).arg(transport_id).arg(network_id));

    int q_networkid = 0;
    int q_transportid = 0;
    int qsize = 0;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT networkid, transportid "
                  "FROM dtv_multiplex "
                  "WHERE mplexid = :MPLEX_ID");
    query.bindValue(":MPLEX_ID", current_mplexid);
    if (!query.exec())
    {
        ZorvDB::DBError("Getting mplexid global search", query);
    }
    else
    {
        qsize = query.size();
        if (query.next())
        {
            q_networkid   = query.value(0).toInt();
            q_transportid = query.value(1).toInt();
        }
    }

    if (q_networkid == network_id && q_transportid == transport_id)
    {
        LOG(VB_CHANSCAN, LOG_INFO, LOC +
            QString("GetBetterMplexID(): Returning perfect match %1")
            .arg(current_mplexid));
        return current_mplexid;
    }

    if (!q_networkid && !q_transportid)
    {
        MSqlQuery update(MSqlQuery::InitCon());
        update.prepare("UPDATE dtv_multiplex "
                       "SET networkid = :NETWORK_ID, "
                       "    transportid = :TRANSPORT_ID "
                       "WHERE mplexid = :MPLEX_ID");
        update.bindValue(":NETWORK_ID", network_id);
        update.bindValue(":TRANSPORT_ID", transport_id);
        update.bindValue(":MPLEX_ID", current_mplexid);
        if (!update.exec())
            ZorvDB::DBError("Getting mplexid global search", update);

        LOG(VB_CHANSCAN, LOG_INFO, LOC +
            QString("GetBetterMplexID(): net id and transport id "
                    "are null, qsize(%1), Returning %2")
            .arg(qsize).arg(current_mplexid));
        return current_mplexid;
    }

    const char *const searches[] = {
        "SELECT a.mplexid "
        "FROM dtv_multiplex a, dtv_multiplex b "
        "WHERE a.networkid   = :NETWORK_ID   AND "
        "      a.transportid = :TRANSPORT_ID AND "
        "      a.sourceid    = b.sourceid    AND "
        "      b.mplexid     = :MPLEX_ID",

        "SELECT mplexid "
        "FROM dtv_multiplex "
        "WHERE networkid   = :NETWORK_ID   AND "
        "      transportid = :TRANSPORT_ID",
    };
    for (int i = 0; i < 2; ++i)
    {
        MSqlQuery search(MSqlQuery::InitCon());
        search.prepare(searches[i]);
        search.bindValue(":NETWORK_ID", network_id);
        search.bindValue(":TRANSPORT_ID", transport_id);
        if (i == 0)
            search.bindValue(":MPLEX_ID", current_mplexid);
        if (!search.exec())
        {
            ZorvDB::DBError("Finding matching mplexid", search);
            continue;
        }

        std::vector<int> ids;
        while (search.next())
            ids.push_back(search.value(0).toInt());
        if (ids.empty())
            continue;

        int result = ids[0];
        if (i == 0 && ids.size() > 1)
            result = current_mplexid;
        LOG(VB_CHANSCAN, LOG_INFO, LOC +
            QString("GetBetterMplexID(): query#%1 qsize(%2) Returning %3")
            .arg(i).arg(ids.size()).arg(result));
        return result;
    }

    LOG(VB_CHANSCAN, LOG_INFO, LOC + "GetBetterMplexID(): Returning -1");
    return -1;
}

bool ChannelUtil::GetTuningParams(uint32_t mplexid, QString &modulation,
                                  uint64_t &frequency,
                                  uint32_t &dvb_transportid,
                                  uint32_t &dvb_networkid, QString &si_std)
{
    if (!mplexid || mplexid == kNoMplex)
        return false;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT transportid, networkid, frequency, modulation, "
                  "       sistandard "
                  "FROM dtv_multiplex "
                  "WHERE mplexid = :MPLEXID");
    query.bindValue(":MPLEXID", mplexid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("GetTuningParams failed ", query);
        return false;
    }
    if (!query.next())
        return false;

    dvb_transportid = query.value(0).toUInt();
    dvb_networkid   = query.value(1).toUInt();
    frequency       = query.value(2).toULongLong();
    modulation      = query.value(3).toString();
    si_std          = query.value(4).toString();
    return true;
}

// ---------------------------------------------------------------------
// Channel fields

QString ChannelUtil::GetChannelStringField(int chanid, const QString &field)
{
    if (chanid < 0)
        return QString();
    const QString column = channelColumn("GetChannelStringField", field);
    if (column.isNull())
        return QString();

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("SELECT %1 FROM channel WHERE chanid = :CHANID")
                  .arg(column));
    query.bindValue(":CHANID", chanid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("Selecting channel/dtv_multiplex 1", query);
        return QString();
    }
    if (!query.next())
        return QString();
    return query.value(0).toString();
}

QString ChannelUtil::GetChanNum(int chanid)
{
    return GetChannelStringField(chanid, "channum");
}

QString ChannelUtil::GetCallsign(int chanid)
{
    return GetChannelStringField(chanid, "callsign");
}

QString ChannelUtil::GetServiceName(int chanid)
{
    return GetChannelStringField(chanid, "name");
}

int ChannelUtil::GetTimeOffset(int chanid)
{
    return GetChannelStringField(chanid, "tmoffset").toInt();
}

QString ChannelUtil::GetChannelValueStr(const QString &channel_field,
                                        uint32_t sourceid,
                                        const QString &channum)
{
    const QString column = channelColumn("GetChannelValueStr", channel_field);
    if (column.isNull())
        return QString();

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("SELECT channel.%1 "
                          "FROM channel "
                          "WHERE channum  = :CHANNUM AND "
                          "      sourceid = :SOURCEID").arg(column));
    query.bindValue(":SOURCEID", sourceid);
    query.bindValue(":CHANNUM", channum);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("getchannelvalue", query);
        return QString();
    }
    return query.next() ? query.value(0).toString() : QString();
}

QString ChannelUtil::GetChannelValueStr(const QString &channel_field,
                                        uint32_t cardid,
                                        const QString &input,
                                        const QString &channum)
{
    const QString column = channelColumn("GetChannelValueStr", channel_field);
    if (column.isNull())
        return QString();

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("SELECT channel.%1 "
                          "FROM channel, capturecard, cardinput "
                          "WHERE channel.channum      = :CHANNUM           AND "
                          "      channel.sourceid     = cardinput.sourceid AND "
                          "      cardinput.inputname  = :INPUT             AND "
                          "      cardinput.cardid     = capturecard.cardid AND "
                          "      capturecard.cardid   = :CARDID").arg(column));
    query.bindValue(":CHANNUM", channum);
    query.bindValue(":INPUT", input);
    query.bindValue(":CARDID", cardid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("getchannelvalue", query);
        return QString();
    }
    return query.next() ? query.value(0).toString() : QString();
}

namespace
{
int valueInt(const QString &text)
{
    if (text.isEmpty())
        return -1;
    const int value = text.toInt();
    return value ? value : -1;
}
} // namespace

int ChannelUtil::GetChannelValueInt(const QString &channel_field,
                                    uint32_t sourceid, const QString &channum)
{
    return valueInt(GetChannelValueStr(channel_field, sourceid, channum));
}

int ChannelUtil::GetChannelValueInt(const QString &channel_field,
                                    uint32_t cardid, const QString &input,
                                    const QString &channum)
{
    return valueInt(GetChannelValueStr(channel_field, cardid, input, channum));
}

bool ChannelUtil::SetChannelValue(const QString &field_name, QString value,
                                  uint32_t sourceid, const QString &channum)
{
    const QString column = channelColumn("SetChannelValue", field_name);
    if (column.isNull())
        return false;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("UPDATE channel SET channel.%1 = :VALUE "
                          "WHERE channel.channum  = :CHANNUM AND "
                          "      channel.sourceid = :SOURCEID").arg(column));
    query.bindValue(":VALUE", value);
    query.bindValue(":CHANNUM", channum);
    query.bindValue(":SOURCEID", sourceid);
    return query.exec();
}

bool ChannelUtil::SetChannelValue(const QString &field_name, QString value,
                                  int chanid)
{
    const QString column = channelColumn("SetChannelValue", field_name);
    if (column.isNull())
        return false;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("UPDATE channel SET channel.%1 = :VALUE "
                          "WHERE channel.chanid = :CHANID").arg(column));
    query.bindValue(":VALUE", value);
    query.bindValue(":CHANID", chanid);
    return query.exec();
}

int ChannelUtil::GetSourceID(int mplexid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT sourceid FROM dtv_multiplex WHERE mplexid = :MPLEXID");
    query.bindValue(":MPLEXID", mplexid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("Selecting channel/dtv_multiplex", query);
        return -1;
    }
    return firstId(query, -1);
}

uint32_t ChannelUtil::GetSourceIDForChannel(uint32_t chanid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT sourceid FROM channel WHERE chanid = :CHANID");
    query.bindValue(":CHANID", chanid);
    if (!query.exec())
    {
        ZorvDB::DBError("Selecting channel/dtv_multiplex", query);
        return 0;
    }
    return query.next() ? query.value(0).toUInt() : 0;
}

int ChannelUtil::GetInputID(int sourceid, int cardid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardinputid "
                  "FROM cardinput "
                  "WHERE sourceid = :SOURCEID AND "
                  "      cardid   = :CARDID");
    query.bindValue(":SOURCEID", sourceid);
    query.bindValue(":CARDID", cardid);
    if (query.exec() && query.isActive() && query.next())
        return query.value(0).toInt();
    return -1;
}

QStringList ChannelUtil::GetCardTypes(uint32_t chanid)
{
    QStringList list;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardtype "
                  "FROM capturecard, cardinput, channel "
                  "WHERE channel.chanid   = :CHANID            AND "
                  "      channel.sourceid = cardinput.sourceid AND "
                  "      cardinput.cardid = capturecard.cardid "
                  "GROUP BY cardtype");
    query.bindValue(":CHANID", chanid);
    if (!query.exec())
    {
        ZorvDB::DBError("ChannelUtil::GetCardTypes", query);
        return list;
    }
    while (query.next())
        list << query.value(0).toString();
    return list;
}

// ---------------------------------------------------------------------
// PID cache

namespace
{
bool lessByPid(const pid_cache_item_t &a, const pid_cache_item_t &b)
{
    return a.GetPID() < b.GetPID();
}

// Holds a write lock on pidcache; every statement in between must run on
// the query that took it.
class PidCacheLock
{
  public:
    explicit PidCacheLock(MSqlQuery &query)
        : m_query(query), m_locked(query.exec("LOCK TABLES pidcache WRITE")) {}
    ~PidCacheLock()
    {
        if (m_locked)
            m_query.exec("UNLOCK TABLES");
    }
    PidCacheLock(const PidCacheLock &) = delete;
    PidCacheLock &operator=(const PidCacheLock &) = delete;
    bool Locked(void) const { return m_locked; }

  private:
    MSqlQuery &m_query;
    bool       m_locked;
};

// Removes one row of each (pid, tableid) pair; rows have no key.
bool deleteRowsByValue(MSqlQuery &query, uint32_t chanid,
                       const std::vector<std::pair<int, int>> &rows)
{
    bool ok = true;
    for (const auto &row : rows)
    {
        query.prepare("DELETE FROM pidcache "
                      "WHERE chanid = :CHANID AND pid = :PID AND "
                      "      tableid = :TABLEID "
                      "LIMIT 1");
        query.bindValue(":CHANID", chanid);
        query.bindValue(":PID", row.first);
        query.bindValue(":TABLEID", row.second);
        if (!query.exec())
        {
            ZorvDB::DBError("GetCachedPids -- delete", query);
            ok = false;
        }
    }
    return ok;
}
} // namespace

bool ChannelUtil::GetCachedPids(uint32_t chanid, pid_cache_t &pid_cache)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT pid, tableid FROM pidcache WHERE chanid = :CHANID");
    query.bindValue(":CHANID", chanid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("GetCachedPids: fetching pids", query);
        return false;
    }

    while (query.next())
    {
        const int pid = query.value(0).toInt();
        const int tid = query.value(1).toInt();
        if (pid >= 0 && tid >= 0)
            pid_cache.emplace_back(uint(pid), uint(tid));
    }
    std::stable_sort(pid_cache.begin(), pid_cache.end(), lessByPid);
    return true;
}

bool ChannelUtil::SaveCachedPids(uint32_t chanid, const pid_cache_t &_pid_cache,
                                 bool delete_all)
{
    if (chanid > uint32_t(kMaxSmallIntId))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("SaveCachedPids: channel id %1 "
                                               "does not fit the PID cache")
            .arg(chanid));
        return false;
    }

    MSqlQuery query(MSqlQuery::InitCon());
    PidCacheLock lock(query);
    if (!lock.Locked())
    {
        ZorvDB::DBError("GetCachedPids -- lock", query);
        return false;
    }

    // What is there now: the rows to replace, and the permanent ones that
    // stay (unless everything goes) and win over given entries.
    query.prepare("SELECT pid, tableid FROM pidcache WHERE chanid = :CHANID");
    query.bindValue(":CHANID", chanid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("GetCachedPids: fetching pids", query);
        return false;
    }
    std::vector<std::pair<int, int>> replaced;
    pid_cache_t remaining;
    while (query.next())
    {
        const int pid = query.value(0).toInt();
        const int tid = query.value(1).toInt();
        if (delete_all || tid < 0x10000)
            replaced.emplace_back(pid, tid);
        else if (pid >= 0)
            remaining.emplace_back(uint(pid), uint(tid));
    }
    std::stable_sort(remaining.begin(), remaining.end(), lessByPid);

    pid_cache_t pid_cache = _pid_cache;
    std::stable_sort(pid_cache.begin(), pid_cache.end(), lessByPid);

    // New rows first: a failure leaves the old ones in place.
    std::vector<std::pair<int, int>> added;
    auto rem = remaining.cbegin();
    for (const pid_cache_item_t &item : pid_cache)
    {
        while (rem != remaining.cend() && rem->GetPID() < item.GetPID())
            ++rem;
        if (rem != remaining.cend() && rem->GetPID() == item.GetPID())
            continue;

        query.prepare("INSERT INTO pidcache (chanid, pid, tableid) "
                      "VALUES (:CHANID, :PID, :TABLEID)");
        query.bindValue(":CHANID", chanid);
        query.bindValue(":PID", item.GetPID());
        query.bindValue(":TABLEID", item.GetComposite());
        if (!query.exec())
        {
            ZorvDB::DBError("GetCachedPids -- insert", query);
            deleteRowsByValue(query, chanid, added);
            return false;
        }
        added.emplace_back(int(item.GetPID()), int(item.GetComposite()));
    }

    return deleteRowsByValue(query, chanid, replaced);
}

// ---------------------------------------------------------------------
// Multiplex, recorder and conflict queries

bool ChannelUtil::IsOnSameMultiplex(uint32_t sourceid,
                                    const QString &new_channum,
                                    const QString &old_channum)
{
    if (new_channum.isEmpty() || old_channum.isEmpty())
        return false;
    if (new_channum == old_channum)
        return true;

    const uint32_t old_mplexid = GetMplexID(sourceid, old_channum);
    if (!old_mplexid)
        return false;
    const uint32_t new_mplexid = GetMplexID(sourceid, new_channum);
    if (!new_mplexid)
        return false;

    LOG(VB_CHANNEL, LOG_INFO, LOC + QString("IsOnSameMultiplex? %1==%2 -> %3")
        .arg(old_mplexid).arg(new_mplexid).arg(old_mplexid == new_mplexid));
    return old_mplexid == new_mplexid;
}

namespace
{
QStringList get_valid_recorder_list(const char *condition, const QVariant &value,
                                    const char *label)
{
    QStringList reclist;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("SELECT cardinput.cardid "
                          "FROM channel "
                          "LEFT JOIN cardinput "
                          "       ON channel.sourceid = cardinput.sourceid "
                          "WHERE %1 = :VALUE AND "
                          "      cardinput.livetvorder > 0 "
                          "ORDER BY cardinput.livetvorder, "
                          "         cardinput.cardinputid").arg(condition));
    query.bindValue(":VALUE", value);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError(label, query);
        return reclist;
    }
    while (query.next())
        reclist << query.value(0).toString();
    return reclist;
}
} // namespace

QStringList ChannelUtil::GetValidRecorderList(uint32_t chanid,
                                              const QString &channum)
{
    if (chanid)
        return get_valid_recorder_list("channel.chanid", chanid,
                                       "get_valid_recorder_list ChanID");
    if (!channum.isEmpty())
        return get_valid_recorder_list("channel.channum", channum,
                                       "get_valid_recorder_list ChanNum");
    return QStringList();
}

std::vector<uint32_t> ChannelUtil::GetConflicting(const QString &channum,
                                                  uint32_t sourceid)
{
    std::vector<uint32_t> conflicting;
    MSqlQuery query(MSqlQuery::InitCon());
    if (sourceid)
    {
        query.prepare("SELECT chanid FROM channel "
                      "WHERE sourceid = :SOURCEID AND channum = :CHANNUM");
        query.bindValue(":SOURCEID", sourceid);
    }
    else
    {
        query.prepare("SELECT chanid FROM channel WHERE channum = :CHANNUM");
    }
    query.bindValue(":CHANNUM", channum);
    if (!query.exec())
    {
        ZorvDB::DBError("IsConflicting", query);
        conflicting.push_back(0);
        return conflicting;
    }
    while (query.next())
        conflicting.push_back(query.value(0).toUInt());
    return conflicting;
}

// ---------------------------------------------------------------------
// Channel rows

namespace
{
// The program-number column is an unsigned 24-bit integer.
const uint32_t kMaxServiceId = 16777215;

QString notNull(const QString &text)
{
    return text.isNull() ? QString("") : text;
}

// Refuses values the session's empty sql_mode would clamp silently.
bool fitsChannelRow(const char *function, uint32_t mplexid, uint32_t serviceid)
{
    if (mplexid <= kNoMplex && serviceid <= kMaxServiceId)
        return true;
    LOG(VB_GENERAL, LOG_ERR, LOC + QString("%1: multiplex id %2 or service "
                                           "id %3 does not fit the channel row")
        .arg(function).arg(mplexid).arg(serviceid));
    return false;
}

bool is_chan_id_available(uint32_t chanid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT chanid FROM channel WHERE chanid = :CHANID");
    query.bindValue(":CHANID", chanid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("is_chan_id_available", query);
        return false;
    }
    return !query.next();
}

uint32_t get_max_chanid(uint32_t sourceid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    if (sourceid)
    {
        query.prepare("SELECT MAX(chanid) FROM channel WHERE sourceid = :SOURCEID");
        query.bindValue(":SOURCEID", sourceid);
    }
    else
    {
        query.prepare("SELECT MAX(chanid) FROM channel");
    }
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("Getting chanid for new channel (2)", query);
        return 0;
    }
    if (!query.next())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Error getting chanid for new channel.");
        return 0;
    }
    return query.value(0).toUInt();
}

// The position of an iptv_channel type in its set, 1 for "data" to 7 for
// "smpte2022-2"; 0 for a row without type.
const char kIPTVTypes[] =
    "data,rfc2733-1,rfc2733-2,rfc5109-1,rfc5109-2,smpte2022-1,smpte2022-2";
} // namespace

QString ChannelUtil::GetDefaultAuthority(uint32_t chanid)
{
    static QReadWriteLock s_lock;
    static QMap<uint32_t, QString> s_authorities;
    static bool s_fill = true;

    s_lock.lockForRead();
    if (s_fill)
    {
        s_lock.unlock();
        s_lock.lockForWrite();
    }
    if (s_fill)
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT channel.chanid, dtv_multiplex.default_authority "
                      "FROM channel "
                      "LEFT JOIN dtv_multiplex "
                      "       ON channel.mplexid = dtv_multiplex.mplexid");
        if (query.exec())
        {
            s_fill = false;
            while (query.next())
            {
                const QString authority = query.value(1).toString();
                if (!authority.isEmpty())
                    s_authorities[query.value(0).toUInt()] = authority;
            }
        }
        else
        {
            ZorvDB::DBError("GetDefaultAuthority 1", query);
        }

        query.prepare("SELECT chanid, default_authority FROM channel");
        if (query.exec())
        {
            s_fill = false;
            while (query.next())
            {
                const QString authority = query.value(1).toString();
                if (!authority.isEmpty())
                    s_authorities[query.value(0).toUInt()] = authority;
            }
        }
        else
        {
            ZorvDB::DBError("GetDefaultAuthority 2", query);
        }
    }

    const QString result = s_authorities.value(chanid);
    s_lock.unlock();
    return result;
}

QString ChannelUtil::GetIcon(uint32_t chanid)
{
    static QReadWriteLock s_lock;
    static QHash<uint32_t, QString> s_icons;
    static bool s_fill = true;

    {
        QReadLocker locker(&s_lock);
        const QString cached = s_icons.value(chanid, "_cold_");
        if (cached != "_cold_")
            return cached;
    }

    QWriteLocker locker(&s_lock);
    MSqlQuery query(MSqlQuery::InitCon());
    if (s_fill)
    {
        query.prepare("SELECT chanid, icon FROM channel WHERE visible = 1");
        if (query.exec())
        {
            if (query.size() > 0)
                s_icons.reserve(query.size());
            while (query.next())
                s_icons[query.value(0).toUInt()] = query.value(1).toString();
            s_fill = false;
        }
        else
        {
            ZorvDB::DBError("GetIcon", query);
        }
    }
    else
    {
        query.prepare("SELECT icon FROM channel WHERE chanid = :CHANID");
        query.bindValue(":CHANID", chanid);
        if (query.exec())
            s_icons[chanid] = query.next() ? query.value(0).toString()
                                           : QString("");
        else
            ZorvDB::DBError("GetIcon", query);
    }
    return s_icons.value(chanid, QString(""));
}

QString ChannelUtil::GetUnknownCallsign(void)
{
    return tr("UNKNOWN", "Synthesized callsign");
}

int ChannelUtil::GetChanID(int mplexid, int service_transport_id,
                           int major_channel, int minor_channel,
                           int program_number)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT sourceid FROM dtv_multiplex WHERE mplexid = :MPLEXID");
    query.bindValue(":MPLEXID", mplexid);
    if (!query.exec())
    {
        ZorvDB::DBError("Selecting channel/dtv_multiplex 2", query);
        return -1;
    }
    if (!query.next())
        return -1;
    const uint32_t source_id = query.value(0).toUInt();

    const char *const statements[] = {
        // ATSC numbers on the very transport
        "SELECT chanid FROM channel, dtv_multiplex "
        "WHERE channel.sourceid          = :SOURCEID  AND "
        "      atsc_major_chan           = :MAJOR     AND "
        "      atsc_minor_chan           = :MINOR     AND "
        "      dtv_multiplex.transportid = :TRANSPORT AND "
        "      dtv_multiplex.mplexid     = :MPLEXID   AND "
        "      dtv_multiplex.sourceid    = channel.sourceid AND "
        "      dtv_multiplex.mplexid     = channel.mplexid",
        // ATSC numbers anywhere on the source
        "SELECT chanid FROM channel "
        "WHERE sourceid        = :SOURCEID AND "
        "      atsc_major_chan = :MAJOR    AND "
        "      atsc_minor_chan = :MINOR",
        // program number on the multiplex
        "SELECT chanid FROM channel "
        "WHERE sourceid  = :SOURCEID AND "
        "      serviceid = :SERVICEID AND "
        "      mplexid   = :MPLEXID",
    };
    for (int i = 0; i < 3; ++i)
    {
        MSqlQuery find(MSqlQuery::InitCon());
        find.prepare(statements[i]);
        find.bindValue(":SOURCEID", source_id);
        if (i < 2)
        {
            find.bindValue(":MAJOR", major_channel);
            find.bindValue(":MINOR", minor_channel);
        }
        if (i == 0)
            find.bindValue(":TRANSPORT", service_transport_id);
        if (i == 2)
            find.bindValue(":SERVICEID", program_number);
        if (i != 1)
            find.bindValue(":MPLEXID", mplexid);
        if (!find.exec())
        {
            ZorvDB::DBError("Selecting channel/dtv_multiplex 3", find);
            continue;
        }
        if (find.next())
            return find.value(0).toInt();
    }
    return -1;
}

int ChannelUtil::GetChanID(uint32_t sourceid, const QString &channum)
{
    return GetChannelValueInt("chanid", sourceid, channum);
}

uint32_t ChannelUtil::FindChannel(uint32_t sourceid, const QString &freqid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT chanid FROM channel "
                  "WHERE sourceid = :SOURCEID AND freqid = :FREQID");
    query.bindValue(":SOURCEID", sourceid);
    query.bindValue(":FREQID", freqid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("FindChannel", query);
        return 0;
    }
    return query.next() ? query.value(0).toUInt() : 0;
}

int ChannelUtil::CreateChanID(uint32_t sourceid, const QString &chan_num)
{
    int pos = -1;
    for (int i = 0; i < chan_num.size(); ++i)
    {
        if (!chan_num.at(i).isDigit())
        {
            pos = i;
            break;
        }
    }

    const uint32_t base = sourceid * 1000;
    uint32_t chanid = 0;
    if (pos <= 0)
    {
        chanid = base + uint32_t(chan_num.toInt());
    }
    else
    {
        chanid = base + 10 * chan_num.left(pos).toUInt() +
                 chan_num.mid(pos + 1).toUInt();
    }
    if (base < chanid && is_chan_id_available(chanid))
        return int(chanid);

    chanid = std::max(get_max_chanid(sourceid) + 1, base);
    if (is_chan_id_available(chanid))
        return int(chanid);

    chanid = get_max_chanid(0) + 1;
    if (is_chan_id_available(chanid))
        return int(chanid);
    return -1;
}

bool ChannelUtil::CreateChannel(uint32_t db_mplexid, uint32_t db_sourceid,
                                uint32_t new_channel_id,
                                const QString &callsign,
                                const QString &service_name,
                                const QString &chan_num,
                                uint32_t service_id,
                                uint32_t atsc_major_channel,
                                uint32_t atsc_minor_channel,
                                bool use_on_air_guide, bool hidden,
                                bool /*hidden_in_guide*/,
                                const QString &freqid,
                                QString icon, QString format,
                                QString xmltvid, QString default_authority)
{
    if (!fitsChannelRow("CreateChannel", db_mplexid, service_id))
        return false;

    const QString chanNum = (chan_num == "-1")
        ? QString::number(service_id) : chan_num;
    const QString tvformat = atsc_minor_channel ? QString("ATSC") : format;

    QStringList columns {"chanid", "channum", "sourceid", "callsign", "name",
                         "serviceid"};
    QStringList values {":CHANID", ":CHANNUM", ":SOURCEID", ":CALLSIGN",
                        ":NAME", ":SERVICEID"};
    if (db_mplexid)
    {
        columns << "mplexid";
        values << ":MPLEXID";
    }
    if (!freqid.isEmpty())
    {
        columns << "freqid";
        values << ":FREQID";
    }
    columns << "atsc_major_chan" << "atsc_minor_chan" << "useonairguide"
            << "visible" << "tvformat" << "icon" << "xmltvid"
            << "default_authority";
    values << ":MAJORCHAN" << ":MINORCHAN" << ":USEOAG" << ":VISIBLE"
           << ":TVFORMAT" << ":ICON" << ":XMLTVID" << ":AUTHORITY";

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("INSERT INTO channel (" + columns.join(", ") + ") VALUES (" +
                  values.join(", ") + ")");
    query.bindValue(":CHANID", new_channel_id);
    query.bindValue(":CHANNUM", notNull(chanNum));
    query.bindValue(":SOURCEID", db_sourceid);
    query.bindValue(":CALLSIGN", notNull(callsign));
    query.bindValue(":NAME", notNull(service_name));
    if (db_mplexid)
        query.bindValue(":MPLEXID", db_mplexid);
    query.bindValue(":SERVICEID", service_id);
    query.bindValue(":MAJORCHAN", atsc_major_channel);
    query.bindValue(":MINORCHAN", atsc_minor_channel);
    query.bindValue(":USEOAG", use_on_air_guide);
    query.bindValue(":VISIBLE", !hidden);
    if (!freqid.isEmpty())
        query.bindValue(":FREQID", freqid);
    query.bindValue(":TVFORMAT", notNull(tvformat));
    query.bindValue(":ICON", notNull(icon));
    query.bindValue(":XMLTVID", notNull(xmltvid));
    query.bindValue(":AUTHORITY", notNull(default_authority));

    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("Adding Service", query);
        return false;
    }
    return true;
}

bool ChannelUtil::UpdateChannel(uint32_t db_mplexid, uint32_t source_id,
                                uint32_t channel_id,
                                const QString &callsign,
                                const QString &service_name,
                                const QString &chan_num,
                                uint32_t service_id,
                                uint32_t atsc_major_channel,
                                uint32_t atsc_minor_channel,
                                bool use_on_air_guide, bool hidden,
                                bool /*hidden_in_guide*/,
                                QString freqid, QString icon, QString format,
                                QString xmltvid, QString default_authority)
{
    if (!channel_id)
        return false;
    if (!fitsChannelRow("UpdateChannel", db_mplexid, service_id))
        return false;

    const QString tvformat = atsc_minor_channel ? QString("ATSC") : format;
    const bool set_channum = !chan_num.isEmpty() && chan_num != "-1";

    QStringList sets {"mplexid = :MPLEXID", "serviceid = :SERVICEID",
                      "atsc_major_chan = :MAJORCHAN",
                      "atsc_minor_chan = :MINORCHAN", "callsign = :CALLSIGN",
                      "name = :NAME", "sourceid = :SOURCEID",
                      "useonairguide = :USEOAG", "visible = :VISIBLE"};
    if (set_channum)
        sets << "channum = :CHANNUM";
    if (!freqid.isEmpty())
        sets << "freqid = :FREQID";
    if (!icon.isEmpty())
        sets << "icon = :ICON";
    if (!tvformat.isEmpty())
        sets << "tvformat = :TVFORMAT";
    if (!xmltvid.isEmpty())
        sets << "xmltvid = :XMLTVID";
    if (!default_authority.isEmpty())
        sets << "default_authority = :AUTHORITY";

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE channel SET " + sets.join(", ") +
                  " WHERE chanid = :CHANID");
    query.bindValue(":CHANID", channel_id);
    query.bindValue(":MPLEXID", db_mplexid);
    query.bindValue(":SERVICEID", service_id);
    query.bindValue(":MAJORCHAN", atsc_major_channel);
    query.bindValue(":MINORCHAN", atsc_minor_channel);
    query.bindValue(":CALLSIGN", notNull(callsign));
    query.bindValue(":NAME", notNull(service_name));
    query.bindValue(":SOURCEID", source_id);
    query.bindValue(":USEOAG", use_on_air_guide);
    query.bindValue(":VISIBLE", !hidden);
    if (set_channum)
        query.bindValue(":CHANNUM", chan_num);
    if (!freqid.isEmpty())
        query.bindValue(":FREQID", freqid);
    if (!icon.isEmpty())
        query.bindValue(":ICON", icon);
    if (!tvformat.isEmpty())
        query.bindValue(":TVFORMAT", tvformat);
    if (!xmltvid.isEmpty())
        query.bindValue(":XMLTVID", xmltvid);
    if (!default_authority.isEmpty())
        query.bindValue(":AUTHORITY", default_authority);

    if (!query.exec())
    {
        ZorvDB::DBError("Updating Service", query);
        return false;
    }
    return true;
}

void ChannelUtil::UpdateInsertInfoFromDB(ChannelInsertInfo &chan)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT xmltvid, useonairguide FROM channel "
                  "WHERE chanid = :CHANID");
    query.bindValue(":CHANID", chan.channel_id);
    if (!query.exec())
    {
        ZorvDB::DBError("UpdateInsertInfoFromDB", query);
        return;
    }
    if (!query.next())
        return;

    const QString xmltvid = query.value(0).toString();
    const bool useeit = query.value(1).toInt() != 0;
    if (xmltvid.isEmpty())
        return;
    if (useeit)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Using EIT and xmltv for the same "
            "channel is a unsupported configuration.");
    }
    chan.xmltvid = xmltvid;
    chan.use_on_air_guide = useeit;
}

bool ChannelUtil::CreateIPTVTuningData(uint32_t channel_id,
                                       const IPTVTuningData &tuning)
{
    return UpdateIPTVTuningData(channel_id, tuning);
}

bool ChannelUtil::UpdateIPTVTuningData(uint32_t channel_id,
                                       const IPTVTuningData &tuning)
{
    // New rows first, the earlier ones after: a failure in between must not
    // leave the channel without its URLs.
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT iptvid FROM iptv_channel WHERE chanid = :CHANID");
    query.bindValue(":CHANID", channel_id);
    if (!query.exec())
    {
        ZorvDB::DBError("UpdateIPTVTuningData -- delete", query);
        return false;
    }
    std::vector<uint32_t> earlier;
    while (query.next())
        earlier.push_back(query.value(0).toUInt());

    auto deleteRows = [&](const std::vector<uint32_t> &ids)
    {
        bool ok = true;
        for (uint32_t id : ids)
        {
            query.prepare("DELETE FROM iptv_channel WHERE iptvid = :IPTVID");
            query.bindValue(":IPTVID", id);
            if (!query.exec())
            {
                ZorvDB::DBError("UpdateIPTVTuningData -- delete", query);
                ok = false;
            }
        }
        return ok;
    };

    struct Row { QUrl url; uint index; const char *label; };
    std::vector<Row> rows {{tuning.GetDataURL(), 0,
                            "UpdateIPTVTuningData -- data"}};
    if (tuning.GetFECURL0().port() >= 0)
        rows.push_back({tuning.GetFECURL0(), 1, "UpdateIPTVTuningData -- fec 0"});
    if (tuning.GetFECURL1().port() >= 0)
        rows.push_back({tuning.GetFECURL1(), 2, "UpdateIPTVTuningData -- fec 1"});

    std::vector<uint32_t> added;
    for (const Row &row : rows)
    {
        query.prepare("INSERT INTO iptv_channel (chanid, url, type, bitrate) "
                      "VALUES (:CHANID, :URL, :TYPE, :BITRATE)");
        query.bindValue(":CHANID", channel_id);
        query.bindValue(":URL", row.url.toString());
        query.bindValue(":TYPE", tuning.GetFECTypeString(row.index));
        query.bindValue(":BITRATE", tuning.GetBitrate(row.index));
        if (!query.exec())
        {
            ZorvDB::DBError(row.label, query);
            deleteRows(added);
            return false;
        }
        added.push_back(query.lastInsertId().toUInt());
    }

    return deleteRows(earlier);
}

IPTVTuningData ChannelUtil::GetIPTVTuningData(uint32_t chanid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("SELECT COALESCE(FIND_IN_SET(type, '%1'), 0) AS pos, "
                          "       url, bitrate "
                          "FROM iptv_channel "
                          "WHERE chanid = :CHANID "
                          "ORDER BY pos").arg(kIPTVTypes));
    query.bindValue(":CHANID", chanid);
    if (!query.exec())
    {
        ZorvDB::DBError("GetChannelData -- iptv", query);
        return IPTVTuningData();
    }

    QString data_url, fec_url0, fec_url1;
    IPTVTuningData::FECType fec_type = IPTVTuningData::FECNone;
    uint bitrate[3] = {0, 0, 0};
    while (query.next())
    {
        const int pos = query.value(0).toInt();
        const QString url = query.value(1).toString();
        const uint rate = query.value(2).toUInt();
        switch (pos)
        {
            case 1:
                data_url = url;
                bitrate[0] = rate;
                break;
            case 2: case 4: case 6:
                fec_url0 = url;
                bitrate[1] = rate;
                fec_type = pos == 2 ? IPTVTuningData::FECRFC2733
                         : pos == 4 ? IPTVTuningData::FECRFC5109
                                    : IPTVTuningData::FECSMPTE2022;
                break;
            case 3: case 5: case 7:
                fec_url1 = url;
                bitrate[2] = rate;
                break;
            default:
                break;
        }
    }

    IPTVTuningData tuning(data_url, bitrate[0], fec_type, fec_url0, bitrate[1],
                          fec_url1, bitrate[2]);
    LOG(VB_GENERAL, LOG_INFO, LOC + QString("Loaded %1 for %2")
        .arg(tuning.GetDeviceName()).arg(chanid));
    return tuning;
}

bool ChannelUtil::DeleteChannel(uint32_t channel_id)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("DELETE FROM channel WHERE chanid = :ID");
    query.bindValue(":ID", channel_id);
    if (!query.exec())
    {
        ZorvDB::DBError("Delete Channel", query);
        return false;
    }

    query.prepare("DELETE FROM iptv_channel WHERE chanid = :ID");
    query.bindValue(":ID", channel_id);
    if (!query.exec())
    {
        ZorvDB::DBError("Delete Channel 2", query);
        return false;
    }
    return true;
}

bool ChannelUtil::SetVisible(uint32_t channel_id, bool visible)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE channel SET visible = :VISIBLE WHERE chanid = :ID");
    query.bindValue(":ID", channel_id);
    query.bindValue(":VISIBLE", visible);
    if (!query.exec())
    {
        ZorvDB::DBError("ChannelUtil::SetVisible", query);
        return false;
    }
    return true;
}

bool ChannelUtil::SetServiceVersion(int mplexid, int version)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE dtv_multiplex SET serviceversion = :VERSION "
                  "WHERE mplexid = :MPLEXID");
    query.bindValue(":VERSION", version);
    query.bindValue(":MPLEXID", mplexid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("ChannelUtil::SetServiceVersion", query);
        return false;
    }
    return true;
}

int ChannelUtil::GetServiceVersion(int mplexid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT serviceversion FROM dtv_multiplex "
                  "WHERE mplexid = :MPLEXID");
    query.bindValue(":MPLEXID", mplexid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("Selecting channel/dtv_multiplex", query);
        return 0;
    }
    return query.next() ? query.value(0).toInt() : -1;
}

bool ChannelUtil::GetATSCChannel(uint32_t sourceid, const QString &channum,
                                 uint32_t &major, uint32_t &minor)
{
    major = 0;
    minor = 0;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT atsc_major_chan, atsc_minor_chan FROM channel "
                  "WHERE channum = :CHANNUM AND sourceid = :SOURCEID");
    query.bindValue(":SOURCEID", sourceid);
    query.bindValue(":CHANNUM", channum);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("getatscchannel", query);
        return false;
    }
    if (!query.next())
        return false;
    major = query.value(0).toUInt();
    minor = query.value(1).toUInt();
    return true;
}

bool ChannelUtil::IsATSCChannel(uint32_t sourceid, const QString &channum)
{
    uint32_t major = 0, minor = 0;
    GetATSCChannel(sourceid, channum, major, minor);
    return minor != 0;
}

namespace
{
// The common part of the two channel-data readers; extended adds the
// guide and display columns and reads a NULL program number as 0.
bool readChannelData(const char *function, bool extended,
                     uint32_t sourceid, const QString &channum,
                     QString &tvformat, QString &modulation,
                     QString &freqtable, QString &freqid,
                     int &finetune, uint64_t &frequency,
                     QString &dtv_si_std, int &mpeg_prog_num,
                     uint32_t &atsc_major, uint32_t &atsc_minor,
                     uint32_t &dvb_transportid, uint32_t &dvb_networkid,
                     uint32_t &mplexid, bool &commfree,
                     bool *use_on_air_guide, bool *visible, QString *xmltvid,
                     QString *default_authority, QString *icon)
{
    tvformat = modulation = freqtable = freqid = dtv_si_std = QString();
    finetune = 0;
    frequency = 0;
    mpeg_prog_num = -1;
    atsc_major = atsc_minor = dvb_transportid = dvb_networkid = mplexid = 0;
    commfree = false;
    if (extended)
    {
        *use_on_air_guide = false;
        *visible = true;
        *xmltvid = *default_authority = *icon = QString();
    }

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString(
        "SELECT finetune, freqid, tvformat, freqtable, commmethod, mplexid, "
        "       atsc_major_chan, atsc_minor_chan, serviceid%1 "
        "FROM channel, videosource "
        "WHERE videosource.sourceid = channel.sourceid AND "
        "      channum              = :CHANNUM         AND "
        "      channel.sourceid     = :SOURCEID")
        .arg(extended ? ", useonairguide, visible, xmltvid, "
                        "  default_authority, icon" : ""));
    query.bindValue(":CHANNUM", channum);
    query.bindValue(":SOURCEID", sourceid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError(function, query);
        return false;
    }
    if (!query.next())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString(
                "%1() failed because it could not\n"
                "\t\t\tfind channel number '%2' in DB for source '%3'.")
            .arg(function, channum).arg(sourceid));
        return false;
    }

    finetune   = query.value(0).toInt();
    freqid     = query.value(1).toString();
    tvformat   = query.value(2).toString();
    freqtable  = query.value(3).toString();
    commfree   = query.value(4).toInt() == -2;
    mplexid    = query.value(5).toUInt();
    atsc_major = query.value(6).toUInt();
    atsc_minor = query.value(7).toUInt();
    if (extended)
    {
        mpeg_prog_num = int(query.value(8).toUInt());
        *use_on_air_guide  = query.value(9).toBool();
        *visible           = query.value(10).toBool();
        *xmltvid           = query.value(11).toString();
        *default_authority = query.value(12).toString();
        *icon              = query.value(13).toString();
    }
    else
    {
        mpeg_prog_num = query.value(8).isNull() ? -1 : query.value(8).toInt();
    }

    if (!mplexid || mplexid == kNoMplex)
        return true;
    return ChannelUtil::GetTuningParams(mplexid, modulation, frequency,
                                        dvb_transportid, dvb_networkid,
                                        dtv_si_std);
}
} // namespace

bool ChannelUtil::GetChannelData(uint32_t sourceid, const QString &channum,
                                 QString &tvformat, QString &modulation,
                                 QString &freqtable, QString &freqid,
                                 int &finetune, uint64_t &frequency,
                                 QString &dtv_si_std, int &mpeg_prog_num,
                                 uint32_t &atsc_major, uint32_t &atsc_minor,
                                 uint32_t &dvb_transportid,
                                 uint32_t &dvb_networkid,
                                 uint32_t &mplexid, bool &commfree)
{
    return readChannelData("GetChannelData", false, sourceid, channum,
                           tvformat, modulation, freqtable, freqid, finetune,
                           frequency, dtv_si_std, mpeg_prog_num, atsc_major,
                           atsc_minor, dvb_transportid, dvb_networkid,
                           mplexid, commfree, nullptr, nullptr, nullptr,
                           nullptr, nullptr);
}

bool ChannelUtil::GetExtendedChannelData(uint32_t sourceid,
                                         const QString &channum,
                                         QString &tvformat,
                                         QString &modulation,
                                         QString &freqtable, QString &freqid,
                                         int &finetune, uint64_t &frequency,
                                         QString &dtv_si_std,
                                         int &mpeg_prog_num,
                                         uint32_t &atsc_major,
                                         uint32_t &atsc_minor,
                                         uint32_t &dvb_transportid,
                                         uint32_t &dvb_networkid,
                                         uint32_t &mplexid, bool &commfree,
                                         bool &use_on_air_guide,
                                         bool &visible, QString &xmltvid,
                                         QString &default_authority,
                                         QString &icon)
{
    return readChannelData("GetExtendedChannelData", true, sourceid, channum,
                           tvformat, modulation, freqtable, freqid, finetune,
                           frequency, dtv_si_std, mpeg_prog_num, atsc_major,
                           atsc_minor, dvb_transportid, dvb_networkid,
                           mplexid, commfree, &use_on_air_guide, &visible,
                           &xmltvid, &default_authority, &icon);
}

QString ChannelUtil::GetVideoFilters(uint32_t sourceid, const QString &channum)
{
    return GetChannelValueStr("videofilters", sourceid, channum);
}

int ChannelUtil::GetProgramNumber(uint32_t sourceid, const QString &channum)
{
    return GetChannelValueInt("serviceid", sourceid, channum);
}

// ---------------------------------------------------------------------
// Channel lists

const QString ChannelUtil::kATSCSeparators = "(_|-|#|\\.)";

ChannelInfoList ChannelUtil::GetChannelsInternal(uint32_t sourceid,
                                                 bool visible_only,
                                                 bool include_disconnected,
                                                 const QString &group_by,
                                                 uint32_t channel_groupid)
{
    ChannelInfoList list;

    // The grouping text goes into the statement: channel columns only.
    QStringList groupColumns;
    if (!group_by.trimmed().isEmpty())
    {
        for (const QString &part : group_by.split(','))
        {
            const QString column = channelColumn("GetChannels", part.trimmed());
            if (column.isNull())
                return list;
            groupColumns << "channel." + column;
        }
    }

    // The card and group ids are gathered per source and per channel first,
    // so the channel rows meet one row of each: neither cardinput.sourceid
    // nor channelgroup.chanid has an index to join the raw rows on.
    const QString cardJoin = include_disconnected ? "LEFT JOIN" : "JOIN";
    const QString groupJoin = channel_groupid ? "JOIN" : "LEFT JOIN";
    QString statement =
        "SELECT channum, callsign, channel.chanid, atsc_major_chan, "
        "       atsc_minor_chan, name, icon, mplexid, visible, "
        "       channel.sourceid, source_cards.ids, chan_groups.ids, xmltvid "
        "FROM channel " +
        groupJoin + " (SELECT chanid, GROUP_CONCAT(DISTINCT grpid) AS ids "
        "            FROM channelgroup " +
        QString(channel_groupid ? "WHERE grpid = :GROUPID " : "") +
        "            GROUP BY chanid) AS chan_groups "
        "       ON chan_groups.chanid = channel.chanid " +
        cardJoin + " (SELECT cardinput.sourceid, "
        "                    GROUP_CONCAT(DISTINCT capturecard.cardid) AS ids "
        "             FROM cardinput " + cardJoin + " capturecard "
        "                  ON cardinput.cardid = capturecard.cardid "
        "             GROUP BY cardinput.sourceid) AS source_cards "
        "       ON source_cards.sourceid = channel.sourceid ";

    QStringList conditions;
    if (sourceid)
        conditions << "channel.sourceid = :SOURCEID";
    if (visible_only)
        conditions << "visible = 1";
    if (!conditions.isEmpty())
        statement += "WHERE " + conditions.join(" AND ") + " ";
    // Each channel meets one row of each gathered table, so the grouping
    // by channel id is already done; a grouping text still applies.
    if (!groupColumns.isEmpty())
        statement += "GROUP BY channel.chanid, " + groupColumns.join(", ");

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(statement);
    if (sourceid)
        query.bindValue(":SOURCEID", sourceid);
    if (channel_groupid)
        query.bindValue(":GROUPID", channel_groupid);
    if (!query.exec())
    {
        ZorvDB::DBError("ChannelUtil::GetChannels()", query);
        return list;
    }

    while (query.next())
    {
        const QString channum = query.value(0).toString();
        const uint32_t chanid = query.value(2).toUInt();
        if (channum.isEmpty() || !chanid)
            continue;

        ChannelInfo chan(channum, query.value(1).toString(), chanid,
                         query.value(3).toUInt(), query.value(4).toUInt(),
                         query.value(7).toUInt(), query.value(8).toBool(),
                         query.value(5).toString(), query.value(6).toString(),
                         query.value(9).toUInt());
        chan.xmltvid = query.value(12).toString();

        for (const QString &id : query.value(11).toString().split(','))
            chan.AddGroupId(id.toUInt());
        for (const QString &id : query.value(10).toString().split(','))
            chan.AddCardId(id.toUInt());
        list.push_back(chan);
    }
    return list;
}

ChannelInfoList ChannelUtil::GetChannels(uint32_t sourceid, bool visible_only,
                                         const QString &group_by,
                                         uint32_t channel_groupid)
{
    return GetChannelsInternal(sourceid, visible_only, false, group_by,
                               channel_groupid);
}

ChannelInfoList ChannelUtil::GetAllChannels(uint32_t sourceid)
{
    return GetChannelsInternal(sourceid, false, true, QString(), 0);
}

std::vector<uint32_t> ChannelUtil::GetChanIDs(int sourceid)
{
    std::vector<uint32_t> list;
    MSqlQuery query(MSqlQuery::InitCon());
    if (sourceid > 0)
    {
        query.prepare("SELECT chanid FROM channel WHERE sourceid = :SOURCEID");
        query.bindValue(":SOURCEID", sourceid);
    }
    else
    {
        query.prepare("SELECT chanid FROM channel");
    }
    if (!query.exec())
    {
        ZorvDB::DBError("ChannelUtil::GetChanIDs()", query);
        return list;
    }
    while (query.next())
        list.push_back(query.value(0).toUInt());
    return list;
}

int ChannelUtil::GetChannelCount(int sourceid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    if (sourceid >= 0)
    {
        query.prepare("SELECT COUNT(*) FROM channel WHERE sourceid = :SOURCEID");
        query.bindValue(":SOURCEID", sourceid);
    }
    else
    {
        query.prepare("SELECT COUNT(*) FROM channel");
    }
    if (!query.exec() || !query.isActive() || !query.next())
        return 0;
    return query.value(0).toInt();
}

namespace
{
bool less_by_callsign(const ChannelInfo &a, const ChannelInfo &b)
{
    return QString::localeAwareCompare(a.callsign, b.callsign) < 0;
}

// Major and minor numbers of a channel number with a separator; false
// when it has none or either side is no number. The separator is the first
// character that kATSCSeparators matches; a plain scan finds it without a
// shared expression, so sorts on several threads do not wait on each other.
bool splitChannelNumber(const QString &channum, uint32_t &major, uint32_t &minor)
{
    int idx = -1;
    for (int i = 0; i < channum.size(); ++i)
    {
        const QChar c = channum.at(i);
        if (c == '_' || c == '-' || c == '#' || c == '.')
        {
            idx = i;
            break;
        }
    }
    if (idx < 0)
        return false;
    bool ok_major = false, ok_minor = false;
    const uint32_t maj = channum.leftRef(idx).toUInt(&ok_major);
    const uint32_t min = channum.midRef(idx + 1).toUInt(&ok_minor);
    if (!ok_major || !ok_minor)
        return false;
    major = maj;
    minor = min;
    return true;
}

// Whether the decimal digits of major followed by those of minor read as
// number, without building the text.
bool isConcatenation(uint32_t major, uint32_t minor, uint32_t number)
{
    uint64_t scale = 10;
    while (scale <= minor)
        scale *= 10;
    return uint64_t(major) * scale + minor == number;
}

bool less_by_channel_number(const ChannelInfo &a, const ChannelInfo &b)
{
    bool isIntA = false, isIntB = false;
    const uint32_t a_int = a.channum.toUInt(&isIntA);
    const uint32_t b_int = b.channum.toUInt(&isIntB);
    uint32_t a_major = a.atsc_major_chan, b_major = b.atsc_major_chan;
    uint32_t a_minor = a.atsc_minor_chan, b_minor = b.atsc_minor_chan;

    if (splitChannelNumber(a.channum, a_major, a_minor))
        isIntA = false;
    if (splitChannelNumber(b.channum, b_major, b_minor))
        isIntB = false;

    // Stored ATSC numbers count only when the plain number is made of them.
    if (a_minor && isIntA && !isConcatenation(a_major, a_minor, a_int))
        a_minor = 0;
    if (b_minor && isIntB && !isConcatenation(b_major, b_minor, b_int))
        b_minor = 0;

    if ((a_minor || b_minor) && (a_minor || isIntA) && (b_minor || isIntB))
    {
        const uint32_t a_key = a_minor ? a_major : a_int;
        const uint32_t b_key = b_minor ? b_major : b_int;
        if (const int cmp = int(a_key - b_key))
            return cmp < 0;
        if (const int cmp = int(a_minor - b_minor))
            return cmp < 0;
    }

    if (isIntA && isIntB)
    {
        if (const int cmp = int(a_int - b_int))
            return cmp < 0;
    }
    else if (isIntA ^ isIntB)
    {
        return isIntA;
    }
    else if (const int cmp = QString::localeAwareCompare(a.channum, b.channum))
    {
        return cmp < 0;
    }

    return less_by_callsign(a, b);
}
} // namespace

void ChannelUtil::SortChannels(ChannelInfoList &list, const QString &order,
                               bool eliminate_duplicates)
{
    const bool cs = order.toLower() == "callsign";
    auto less = cs ? less_by_callsign : less_by_channel_number;
    std::stable_sort(list.begin(), list.end(), less);

    if (!eliminate_duplicates || list.empty())
        return;

    ChannelInfoList unique;
    unique.push_back(list.front());
    for (size_t i = 1; i < list.size(); ++i)
    {
        if (less(unique.back(), list[i]))
            unique.push_back(list[i]);
    }
    list.swap(unique);
}

uint32_t ChannelUtil::GetNextChannel(const ChannelInfoList &sorted,
                                     uint32_t old_chanid,
                                     uint32_t mplexid_restriction,
                                     ChannelChangeDirection direction,
                                     bool skip_non_visible,
                                     bool skip_same_channum_and_callsign)
{
    auto it = std::find(sorted.cbegin(), sorted.cend(), old_chanid);
    if (it == sorted.cend())
        it = sorted.cbegin();
    if (it == sorted.cend())
        return 0;

    const auto start = it;
    auto skip = [&](const ChannelInfo &c)
    {
        return (skip_non_visible && !c.visible) ||
               (skip_same_channum_and_callsign &&
                c.channum == start->channum && c.callsign == start->callsign) ||
               (mplexid_restriction && mplexid_restriction != c.mplexid);
    };

    if (direction == kChannelDirectionDown)
    {
        do
        {
            if (it == sorted.cbegin())
                it = std::find(sorted.cbegin(), sorted.cend(),
                               sorted.back().chanid);
            else
                --it;
        } while (it != start && skip(*it));
    }
    else if (direction == kChannelDirectionUp ||
             direction == kChannelDirectionFavorite)
    {
        do
        {
            ++it;
            if (it == sorted.cend())
                it = sorted.cbegin();
        } while (it != start && skip(*it));
    }
    return it->chanid;
}

bool ChannelUtil::IsConflicting(const QString &channum, uint32_t sourceid,
                                uint32_t excluded_chanid)
{
    const std::vector<uint32_t> conflicting = GetConflicting(channum, sourceid);
    return conflicting.size() > 1 ||
           (conflicting.size() == 1 && conflicting[0] != excluded_chanid);
}
