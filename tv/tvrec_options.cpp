// The recorder controller's card options, start channel and the database
// questions of its guide-data scans.

#include "tvrec.h"

#include <QRandomGenerator>

#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"
#include "tvrec_p.h"

bool TVRec::GetDevices(uint cardid, GeneralDBOptions &gen_opts,
                       DVBDBOptions &dvb_opts, FireWireDBOptions &firewire_opts)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(
        "SELECT videodevice,      vbidevice,           audiodevice,     "
        "       audioratelimit,   cardtype,            skipbtaudio,     "
        "       signal_timeout,   channel_timeout,     "
        "       dvb_wait_for_seqstart, "
        "       dvb_on_demand,    dvb_tuning_delay,    dvb_eitscan,     "
        "       firewire_speed,   firewire_model,      firewire_connection "
        "FROM capturecard "
        "WHERE cardid = :CARDID");
    query.bindValue(":CARDID", cardid);

    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("getdevices", query);
        return false;
    }
    if (!query.next())
        return false;

    // A NULL text keeps what the record held; an empty one replaces it.
    auto text = [&query](int col, QString &field)
    {
        if (!query.value(col).isNull())
            field = query.value(col).toString();
    };
    text(0, gen_opts.videoDevice);
    text(1, gen_opts.vbiDevice);
    text(2, gen_opts.audioDevice);
    text(4, gen_opts.cardType);

    gen_opts.audioSampleRate = std::max(0, query.value(3).toInt());
    gen_opts.skipBtAudio = query.value(5).toUInt() != 0;

    const int signal_timeout = std::max(0, query.value(6).toInt());
    const int channel_timeout = std::max(0, query.value(7).toInt());
    gen_opts.signalTimeout = static_cast<uint>(signal_timeout);
    gen_opts.channelTimeout = static_cast<uint>(channel_timeout);
    // The channel time-out has to leave the signal wait room.
    if (channel_timeout - signal_timeout < 100)
        gen_opts.channelTimeout = gen_opts.signalTimeout + 2500;

    gen_opts.waitForSeqStart = query.value(8).toUInt() != 0;

    dvb_opts.onDemand = query.value(9).toUInt() != 0;
    dvb_opts.tuningDelay = query.value(10).toUInt();
    dvb_opts.eitScan = query.value(11).toUInt() != 0;

    firewire_opts.speed = static_cast<int>(query.value(12).toUInt());
    text(13, firewire_opts.model);
    firewire_opts.connection = static_cast<int>(query.value(14).toUInt());

    return true;
}

QString TVRec::GetStartChannel(uint cardid, const QString &startinput)
{
    const QString loc = QString("TVRec[%1]: ").arg(cardid);

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT startchan "
                  "FROM cardinput "
                  "WHERE cardid    = :CARDID    AND "
                  "      inputname = :INPUTNAME");
    query.bindValue(":CARDID", cardid);
    query.bindValue(":INPUTNAME", startinput);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("getstartchan", query);
    }
    else if (query.next())
    {
        const QString startchan = query.value(0).toString();
        if (!startchan.isEmpty())
        {
            LOG(VB_CHANNEL, LOG_INFO, loc + QString("Start channel: %1.")
                                                .arg(startchan));
            return startchan;
        }
    }

    // The channels of the input's source.
    query.prepare("SELECT channum "
                  "FROM capturecard, cardinput, channel "
                  "WHERE capturecard.cardid = cardinput.cardid   AND "
                  "      channel.sourceid   = cardinput.sourceid AND "
                  "      capturecard.cardid = :CARDID AND "
                  "      inputname          = :INPUTNAME");
    query.bindValue(":CARDID", cardid);
    query.bindValue(":INPUTNAME", startinput);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("getstartchan2", query);
    }
    while (query.isActive() && query.next())
    {
        const QString test = query.value(0).toString();
        if (!test.isEmpty())
        {
            LOG(VB_GENERAL, LOG_ERR, loc +
                QString("Start channel from DB is empty, setting to '%1' "
                        "instead.").arg(test));
            return test;
        }
    }

    // The channels of any input of the card.
    query.prepare("SELECT channum, inputname "
                  "FROM capturecard, cardinput, channel "
                  "WHERE capturecard.cardid = cardinput.cardid   AND "
                  "      channel.sourceid   = cardinput.sourceid AND "
                  "      capturecard.cardid = :CARDID");
    query.bindValue(":CARDID", cardid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("getstartchan3", query);
    }
    while (query.isActive() && query.next())
    {
        const QString test = query.value(0).toString();
        if (!test.isEmpty())
        {
            LOG(VB_GENERAL, LOG_ERR, loc +
                QString("Start channel invalid, setting to '%1' on input %2 "
                        "instead.").arg(test, query.value(1).toString()));
            return test;
        }
    }

    const QString defaultchan = "3";
    LOG(VB_GENERAL, LOG_ERR, loc +
        QString("Problem finding starting channel, setting to default of "
                "'%1'.").arg(defaultchan));
    return defaultchan;
}

int no_capturecards(uint cardid)
{
    MSqlQuery query(MSqlQuery::InitCon());

    QString str = "SELECT COUNT(cardid) FROM capturecard ";
    if (cardid)
        str += "WHERE cardid < :CARDID";
    query.prepare(str);
    if (cardid)
        query.bindValue(":CARDID", cardid);

    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("no_capturecards", query);
        return -1;
    }
    if (query.next())
        return query.value(0).toInt();
    return -1;
}

namespace
{

bool sum_of_sources(uint cardid, const char *column, const char *label)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString(
        "SELECT SUM(%1) FROM videosource, cardinput WHERE "
        "videosource.sourceid = cardinput.sourceid AND "
        "     cardinput.cardid     = :CARDID").arg(column));
    query.bindValue(":CARDID", cardid);

    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError(label, query);
        return false;
    }
    if (query.next())
        return query.value(0).toBool();
    return false;
}

} // namespace

bool get_use_eit(uint cardid)
{
    return sum_of_sources(cardid, "useeit", "get_use_eit");
}

bool is_dishnet_eit(uint cardid)
{
    return sum_of_sources(cardid, "dishnet_eit", "is_dishnet_eit");
}

int eit_scan_start_offset(uint cardid, int timeout)
{
    int result = static_cast<int>(QRandomGenerator::global()->bounded(
        static_cast<quint32>(INT_MAX)));
    const int before = no_capturecards(cardid);
    result = result % std::max(1, timeout / 3);

    const int all = no_capturecards(0);
    if (all > 0 && before >= 0)
        result += timeout * before / all;

    return result;
}
