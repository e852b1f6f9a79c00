#include "cardutil.h"

#include <QDir>
#include <QObject>
#include <QSet>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include "cardinput.h"
#include "diseqc.h"
#include "inputinfo.h"
#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"

#define LOC QString("CardUtil: ")

const char CardUtil::kDefaultDVBRoot[] = "/dev/dvb";

namespace
{
// The columns the generic accessors may name; they go into statement text.
const QSet<QString> kCaptureCardColumns {
    "cardid", "videodevice", "audiodevice", "vbidevice", "cardtype",
    "defaultinput", "audioratelimit", "hostname", "dvb_swfilter",
    "dvb_sat_type", "dvb_wait_for_seqstart", "skipbtaudio", "dvb_on_demand",
    "dvb_diseqc_type", "firewire_speed", "firewire_model",
    "firewire_connection", "signal_timeout", "channel_timeout",
    "dvb_tuning_delay", "contrast", "brightness", "colour", "hue",
    "diseqcid", "dvb_eitscan",
};

const QSet<QString> kCardInputColumns {
    "cardinputid", "cardid", "sourceid", "inputname", "externalcommand",
    "changer_device", "changer_model", "tunechan", "startchan",
    "displayname", "dishnet_eit", "recpriority", "quicktune", "schedorder",
    "livetvorder",
};

bool isColumnOf(const QString &column, const QString &table,
                const QSet<QString> &columns)
{
    QString bare = column;
    if (bare.startsWith(table + "."))
        bare = bare.mid(table.size() + 1);
    return columns.contains(bare);
}

bool refuseColumn(const char *function, const QString &column,
                  const QString &table, const QSet<QString> &columns)
{
    if (isColumnOf(column, table, columns))
        return false;
    LOG(VB_GENERAL, LOG_ERR, LOC + QString("%1: '%2' is not a column of %3")
        .arg(function, column, table));
    return true;
}

// A NULL column reads as an empty text, a missing row as a null one.
QString nonNull(const QVariant &value)
{
    QString text = value.toString();
    return text.isNull() ? QString("") : text;
}

QString hostOrLocal(const QString &hostname)
{
    return hostname.isEmpty() ? gCoreContext->GetHostName() : hostname;
}

// Every row's first column, fetched before any caller walks them and runs
// further statements on the same connection.
bool readIds(MSqlQuery &query, std::vector<uint> &ids)
{
    if (!query.exec() || !query.isActive())
        return false;
    while (query.next())
        ids.push_back(query.value(0).toUInt());
    return true;
}

// Keeps the inputgroup table locked for the life of the object, so that
// reading the highest id and writing the new name row are one step.
class InputGroupLock
{
  public:
    explicit InputGroupLock(MSqlQuery &query)
        : m_query(query), m_locked(query.exec("LOCK TABLES inputgroup WRITE"))
    {
    }
    ~InputGroupLock()
    {
        if (m_locked)
            m_query.exec("UNLOCK TABLES");
    }
    InputGroupLock(const InputGroupLock &) = delete;
    InputGroupLock &operator=(const InputGroupLock &) = delete;

    bool Locked(void) const { return m_locked; }

  private:
    MSqlQuery &m_query;
    bool       m_locked;
};
} // namespace

// ---------------------------------------------------------------------
// Generic column accessors

QString get_on_cardid(const QString &to_get, uint cardid)
{
    if (refuseColumn("get_on_cardid", to_get, "capturecard",
                     kCaptureCardColumns))
        return QString();

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("SELECT %1 ").arg(to_get) +
                  "FROM capturecard "
                  "WHERE capturecard.cardid = :CARDID");
    query.bindValue(":CARDID", cardid);
    if (!query.exec())
    {
        ZorvDB::DBError("CardUtil::get_on_cardid", query);
        return QString();
    }
    if (query.next())
        return nonNull(query.value(0));
    return QString();
}

bool set_on_source(const QString &to_set, uint cardid, uint /*sourceid*/,
                   const QString &value)
{
    if (refuseColumn("set_on_source", to_set, "capturecard",
                     kCaptureCardColumns))
        return false;

    bool ok = false;
    const uint id = get_on_cardid("capturecard.cardid", cardid).toUInt(&ok);
    if (!ok)
        return false;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("UPDATE capturecard SET %1 = :VALUE ").arg(to_set) +
                  "WHERE cardid = :CARDID");
    query.bindValue(":CARDID", id);
    query.bindValue(":VALUE", value);
    if (!query.exec())
    {
        ZorvDB::DBError("CardUtil::set_on_source", query);
        return false;
    }
    return true;
}

QString get_on_inputid(const QString &to_get, uint inputid)
{
    if (refuseColumn("get_on_inputid", to_get, "cardinput", kCardInputColumns))
        return QString();

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("SELECT %1 ").arg(to_get) +
                  "FROM cardinput "
                  "WHERE cardinput.cardinputid = :INPUTID");
    query.bindValue(":INPUTID", inputid);
    if (!query.exec())
    {
        ZorvDB::DBError("CardUtil::get_on_inputid", query);
        return QString();
    }
    if (query.next())
        return nonNull(query.value(0));
    return QString();
}

bool set_on_input(const QString &to_set, uint inputid, const QString &value)
{
    if (refuseColumn("set_on_input", to_set, "cardinput", kCardInputColumns))
        return false;

    bool ok = false;
    const uint id = get_on_inputid("cardinput.cardinputid", inputid).toUInt(&ok);
    if (!ok)
        return false;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("UPDATE cardinput SET %1 = :VALUE ").arg(to_set) +
                  "WHERE cardinputid = :INPUTID");
    query.bindValue(":INPUTID", id);
    query.bindValue(":VALUE", value);
    if (!query.exec())
    {
        ZorvDB::DBError("CardUtil::set_on_input", query);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------
// Card types

CardUtil::CardTypeCode CardUtil::toCardType(const QString &name)
{
    static const char *const kNames[] = {
        "ERROR_OPEN", "ERROR_UNKNOWN", "ERROR_PROBE", "QPSK", "QAM", "OFDM",
        "ATSC", "V4L", "MPEG", "FIREWIRE", "HDHOMERUN", "FREEBOX", "HDPVR",
        "DVB_S2", "IMPORT", "DEMO", "ASI", "CETON",
    };
    for (int i = 0; i < int(sizeof(kNames) / sizeof(kNames[0])); ++i)
    {
        if (name == QLatin1String(kNames[i]))
            return static_cast<CardTypeCode>(i);
    }
    return ERROR_UNKNOWN;
}

namespace
{
bool oneOf(const QString &text, std::initializer_list<const char *> list)
{
    return std::any_of(list.begin(), list.end(), [&](const char *s)
                       { return text == QLatin1String(s); });
}
} // namespace

bool CardUtil::IsEncoder(const QString &rawtype)
{
    return !oneOf(rawtype, {"DVB", "FIREWIRE", "HDHOMERUN", "FREEBOX",
                            "IMPORT", "DEMO", "ASI", "CETON"});
}

bool CardUtil::IsUnscanable(const QString &rawtype)
{
    return oneOf(rawtype, {"FIREWIRE", "HDPVR", "IMPORT", "DEMO", "GO7007",
                           "MJPEG"});
}

bool CardUtil::IsEITCapable(const QString &rawtype)
{
    return oneOf(rawtype, {"DVB", "HDHOMERUN"});
}

bool CardUtil::IsTuningAnalog(const QString &rawtype)
{
    return oneOf(rawtype, {"V4L", "MPEG"});
}

bool CardUtil::IsTuningDigital(const QString &rawtype)
{
    return oneOf(rawtype, {"DVB", "HDHOMERUN", "ASI", "CETON"});
}

bool CardUtil::IsTuningVirtual(const QString &rawtype)
{
    return oneOf(rawtype, {"FIREWIRE", "HDPVR"});
}

bool CardUtil::IsSingleInputCard(const QString &rawtype)
{
    return oneOf(rawtype, {"FIREWIRE", "HDHOMERUN", "FREEBOX", "ASI",
                           "IMPORT", "DEMO", "CETON"});
}

bool CardUtil::IsTunerSharingCapable(const QString &rawtype)
{
    return oneOf(rawtype, {"DVB", "HDHOMERUN", "ASI"});
}

bool CardUtil::IsChannelChangeDiscontinuous(const QString &rawtype)
{
    return !IsEncoder(rawtype) || rawtype == "HDPVR";
}

bool CardUtil::IsV4L(const QString &rawtype)
{
    return oneOf(rawtype, {"V4L", "MPEG", "HDPVR", "GO7007", "MJPEG"});
}

bool CardUtil::IsDVBCardType(const QString &card_type)
{
    return oneOf(card_type.toUpper(),
                 {"DVB", "QAM", "QPSK", "OFDM", "ATSC", "DVB_S2"});
}

bool CardUtil::IsDVB(uint cardid)
{
    return GetRawCardType(cardid) == "DVB";
}

bool CardUtil::IsCableCardPresent(uint /*cardid*/, const QString & /*cardType*/)
{
    // Nothing here can detect a CableCARD.
    return false;
}

QString CardUtil::GetScanableCardTypes(void)
{
    return QString("(%1)").arg("'FREEBOX'");
}

QString CardUtil::ProbeDVBType(const QString & /*device*/)
{
    return "ERROR_UNKNOWN";
}

QString CardUtil::ProbeDVBFrontendName(const QString & /*device*/)
{
    return "ERROR_UNKNOWN";
}

bool CardUtil::HasDVBCRCBug(const QString &device)
{
    const QString name = ProbeDVBFrontendName(device);
    return name == "VLSI VES1x93 DVB-S" || name == "ST STV0299 DVB-S";
}

uint CardUtil::GetMinSignalMonitoringDelay(const QString &device)
{
    const QString name = ProbeDVBFrontendName(device);
    if (name.contains("DVB-S"))
        return 300;
    if (name == "DiBcom 3000P/M-C DVB-T")
        return 100;
    return 25;
}

QString CardUtil::ProbeSubTypeName(uint cardid)
{
    const QString type = GetRawCardType(cardid);
    if (type != "DVB")
        return type;
    const QString device = GetVideoDevice(cardid);
    if (device.isEmpty())
        return "ERROR_OPEN";
    return ProbeDVBType(device);
}

int CardUtil::GetValueInt(const QString &col, uint cardid)
{
    return get_on_cardid(col, cardid).toInt();
}

bool CardUtil::SetValue(const QString &col, uint cardid, uint sourceid,
                        const QString &val)
{
    return set_on_source(col, cardid, sourceid, val);
}

bool CardUtil::SetValue(const QString &col, uint cardid, uint sourceid,
                        int val)
{
    return set_on_source(col, cardid, sourceid, QString::number(val));
}

bool CardUtil::SetInputValue(const QString &col, uint inputid,
                             const QString &val)
{
    return set_on_input(col, inputid, val);
}

bool CardUtil::SetInputValue(const QString &col, uint inputid, int val)
{
    return set_on_input(col, inputid, QString::number(val));
}

QString CardUtil::GetRawCardType(uint cardid)
{
    return get_on_cardid("cardtype", cardid).toUpper();
}

QString CardUtil::GetVideoDevice(uint cardid)
{
    return get_on_cardid("videodevice", cardid);
}

QString CardUtil::GetAudioDevice(uint cardid)
{
    return get_on_cardid("audiodevice", cardid);
}

QString CardUtil::GetVBIDevice(uint cardid)
{
    return get_on_cardid("vbidevice", cardid);
}

// ---------------------------------------------------------------------
// Card rows

int CardUtil::CreateCaptureCard(const QString &videodevice,
                                const QString &audiodevice,
                                const QString &vbidevice,
                                const QString &cardtype,
                                uint audioratelimit,
                                const QString &hostname,
                                uint dvb_swfilter,
                                uint dvb_sat_type,
                                bool dvb_wait_for_seqstart,
                                bool skipbtaudio,
                                bool dvb_on_demand,
                                uint dvb_diseqc_type,
                                uint firewire_speed,
                                const QString &firewire_model,
                                uint firewire_connection,
                                uint signal_timeout,
                                uint channel_timeout,
                                uint dvb_tuning_delay,
                                uint contrast,
                                uint brightness,
                                uint colour,
                                uint hue,
                                uint diseqcid,
                                bool dvb_eitscan)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(
        "INSERT INTO capturecard "
        "(videodevice, audiodevice, vbidevice, cardtype, audioratelimit, "
        " hostname, dvb_swfilter, dvb_sat_type, dvb_wait_for_seqstart, "
        " skipbtaudio, dvb_on_demand, dvb_diseqc_type, firewire_speed, "
        " firewire_model, firewire_connection, signal_timeout, "
        " channel_timeout, dvb_tuning_delay, contrast, brightness, colour, "
        " hue, diseqcid, dvb_eitscan) "
        "VALUES "
        "(:VIDEODEVICE, :AUDIODEVICE, :VBIDEVICE, :CARDTYPE, "
        " :AUDIORATELIMIT, :HOSTNAME, :DVBSWFILTER, :DVBSATTYPE, "
        " :DVBWAITFORSEQSTART, :SKIPBTAUDIO, :DVBONDEMAND, :DVBDISEQCTYPE, "
        " :FIREWIRESPEED, :FIREWIREMODEL, :FIREWIRECONNECTION, "
        " :SIGNALTIMEOUT, :CHANNELTIMEOUT, :DVBTUNINGDELAY, :CONTRAST, "
        " :BRIGHTNESS, :COLOUR, :HUE, :DISEQCID, :DVBEITSCAN)");
    query.bindValue(":VIDEODEVICE", videodevice);
    query.bindValue(":AUDIODEVICE", audiodevice);
    query.bindValue(":VBIDEVICE", vbidevice);
    query.bindValue(":CARDTYPE", cardtype);
    query.bindValue(":AUDIORATELIMIT", audioratelimit);
    query.bindValue(":HOSTNAME", hostname);
    query.bindValue(":DVBSWFILTER", dvb_swfilter);
    query.bindValue(":DVBSATTYPE", dvb_sat_type);
    query.bindValue(":DVBWAITFORSEQSTART", dvb_wait_for_seqstart);
    query.bindValue(":SKIPBTAUDIO", skipbtaudio);
    query.bindValue(":DVBONDEMAND", dvb_on_demand);
    query.bindValue(":DVBDISEQCTYPE", dvb_diseqc_type);
    query.bindValue(":FIREWIRESPEED", firewire_speed);
    query.bindValue(":FIREWIREMODEL", firewire_model);
    query.bindValue(":FIREWIRECONNECTION", firewire_connection);
    query.bindValue(":SIGNALTIMEOUT", signal_timeout);
    query.bindValue(":CHANNELTIMEOUT", channel_timeout);
    query.bindValue(":DVBTUNINGDELAY", dvb_tuning_delay);
    query.bindValue(":CONTRAST", contrast);
    query.bindValue(":BRIGHTNESS", brightness);
    query.bindValue(":COLOUR", colour);
    query.bindValue(":HUE", hue);
    query.bindValue(":DISEQCID", diseqcid);
    query.bindValue(":DVBEITSCAN", dvb_eitscan);

    if (!query.exec())
    {
        ZorvDB::DBError("CreateCaptureCard", query);
        return -1;
    }

    bool ok = false;
    const int cardid = query.lastInsertId().toInt(&ok);
    if (!ok || cardid <= 0)
    {
        ZorvDB::DBError("CreateCaptureCard maxcard", query);
        return -1;
    }
    return cardid;
}

bool CardUtil::DeleteCard(uint cardid)
{
    if (!cardid)
        return true;

    // A card without a tree gets diseqcid 0; a tree that exists stays,
    // its clones share it.
    DiSEqCDevTree tree;
    tree.Load(cardid);
    if (!tree.Root())
    {
        tree.SetRoot(nullptr);
        tree.Store(cardid);
    }

    const QString rawtype = GetRawCardType(cardid);
    const QString device = GetVideoDevice(cardid);
    if (IsTunerSharingCapable(rawtype) && !device.isEmpty())
    {
        // Only this host's clones: device paths repeat on every host.
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT clone.cardid "
                      "FROM capturecard card, capturecard clone "
                      "WHERE card.cardid       = :CARDID            AND "
                      "      clone.videodevice = card.videodevice   AND "
                      "      clone.cardtype    = card.cardtype      AND "
                      "      clone.hostname    = card.hostname      AND "
                      "      clone.cardid      > card.cardid "
                      "ORDER BY clone.cardid");
        query.bindValue(":CARDID", cardid);
        std::vector<uint> clones;
        if (!readIds(query, clones))
        {
            ZorvDB::DBError("DeleteCard -- find clone cards", query);
            return false;
        }
        bool ok = true;
        for (uint clone : clones)
            ok &= DeleteCard(clone);
        if (!ok)
            return false;
    }

    bool ok = true;
    for (uint inputid : GetInputIDs(cardid))
        ok &= DeleteInput(inputid);
    if (!ok)
        return false;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("DELETE FROM capturecard WHERE cardid = :CARDID");
    query.bindValue(":CARDID", cardid);
    if (!query.exec())
    {
        ZorvDB::DBError("DeleteCard -- delete row", query);
        return false;
    }

    DeleteOrphanInputs();
    UnlinkInputGroup(0, 0);
    return true;
}

bool CardUtil::DeleteAllCards(void)
{
    MSqlQuery query(MSqlQuery::InitCon());
    return query.exec("TRUNCATE TABLE inputgroup") &&
           query.exec("TRUNCATE TABLE diseqc_config") &&
           query.exec("TRUNCATE TABLE diseqc_tree") &&
           query.exec("TRUNCATE TABLE cardinput") &&
           query.exec("TRUNCATE TABLE capturecard");
}

std::vector<uint> CardUtil::GetCardList(void)
{
    std::vector<uint> list;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardid FROM capturecard ORDER BY cardid");
    if (!readIds(query, list))
    {
        ZorvDB::DBError("CardUtil::GetCardList()", query);
        list.clear();
    }
    return list;
}

std::vector<uint> CardUtil::GetCardIDs(QString videodevice, QString rawtype,
                                       QString hostname)
{
    hostname = hostOrLocal(hostname);

    QString statement = videodevice.isEmpty()
        ? "SELECT cardid FROM capturecard WHERE hostname = :HOSTNAME"
        : "SELECT cardid FROM capturecard "
          "WHERE videodevice = :DEVICE AND hostname = :HOSTNAME";
    if (!rawtype.isEmpty())
        statement += " AND cardtype = :CARDTYPE";
    statement += " ORDER BY cardid";

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(statement);
    query.bindValue(":HOSTNAME", hostname);
    if (!videodevice.isEmpty())
        query.bindValue(":DEVICE", videodevice);
    if (!rawtype.isEmpty())
        query.bindValue(":CARDTYPE", rawtype.toUpper());

    std::vector<uint> list;
    if (!readIds(query, list))
    {
        ZorvDB::DBError("CardUtil::GetCardIDs(videodevice...)", query);
        list.clear();
    }
    return list;
}

uint CardUtil::GetFirstCardID(const QString &videodevice)
{
    const std::vector<uint> list = GetCardIDs(videodevice);
    return list.empty() ? 0 : list.front();
}

std::vector<uint> CardUtil::GetCardIDs(uint sourceid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT DISTINCT cardid "
                  "FROM cardinput "
                  "WHERE sourceid = :SOURCEID");
    query.bindValue(":SOURCEID", sourceid);

    std::vector<uint> list;
    if (!readIds(query, list))
    {
        ZorvDB::DBError("CardUtil::GetCardIDs()", query);
        list.clear();
    }
    return list;
}

// ---------------------------------------------------------------------
// Clones

namespace
{
// The columns a clone shares with its card, in this order.
const char kCloneCardColumns[][24] = {
    "videodevice", "cardtype", "hostname", "signal_timeout",
    "channel_timeout", "dvb_wait_for_seqstart", "dvb_on_demand",
    "dvb_tuning_delay", "dvb_diseqc_type", "diseqcid", "dvb_eitscan",
};

// The columns a clone's input copies from its card's input.
const char kCloneInputColumns[][24] = {
    "sourceid", "inputname", "externalcommand", "tunechan", "startchan",
    "displayname", "dishnet_eit", "recpriority", "quicktune", "schedorder",
    "livetvorder",
};

template <size_t N>
QString columnList(const char (&columns)[N][24])
{
    QStringList list;
    for (size_t i = 0; i < N; ++i)
        list << columns[i];
    return list.join(", ");
}

template <size_t N>
QString assignmentList(const char (&columns)[N][24])
{
    QStringList list;
    for (size_t i = 0; i < N; ++i)
        list << QString("%1 = :V%2").arg(columns[i]).arg(i);
    return list.join(", ");
}

// Copies the card row; returns the destination id, 0 on failure. One
// clone creation at a time: the placeholder row is found by its device.
uint clone_capturecard(uint src_cardid, uint orig_dst_cardid)
{
    uint dst_cardid = orig_dst_cardid;
    MSqlQuery query(MSqlQuery::InitCon());

    if (!dst_cardid)
    {
        query.prepare("DELETE FROM capturecard "
                      "WHERE videodevice = 'temp_dummy'");
        if (!query.exec())
        {
            ZorvDB::DBError("clone_capturecard -- delete temp", query);
            return 0;
        }

        query.prepare("INSERT INTO capturecard "
                      "SET videodevice = 'temp_dummy'");
        if (!query.exec())
        {
            ZorvDB::DBError("clone_capturecard -- insert temp", query);
            return 0;
        }

        query.prepare("SELECT cardid FROM capturecard "
                      "WHERE videodevice = 'temp_dummy'");
        if (!query.exec())
        {
            ZorvDB::DBError("clone_capturecard -- get temp id", query);
            return 0;
        }
        if (!query.next())
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "clone_capturecard -- get temp id");
            return 0;
        }
        dst_cardid = query.value(0).toUInt();
    }

    query.prepare(QString("SELECT %1 FROM capturecard WHERE cardid = :CARDID")
                  .arg(columnList(kCloneCardColumns)));
    query.bindValue(":CARDID", src_cardid);
    if (!query.exec())
    {
        ZorvDB::DBError("clone_capturecard -- get data", query);
        return 0;
    }
    if (!query.next())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "clone_capturecard -- get data 2");
        return 0;
    }
    QStringList values;
    for (int i = 0; i < 11; ++i)
        values << query.value(i).toString();

    MSqlQuery update(MSqlQuery::InitCon());
    update.prepare(QString("UPDATE capturecard SET %1 WHERE cardid = :CARDID")
                   .arg(assignmentList(kCloneCardColumns)));
    for (int i = 0; i < 11; ++i)
        update.bindValue(QString(":V%1").arg(i), values[i]);
    update.bindValue(":CARDID", dst_cardid);
    if (!update.exec())
    {
        ZorvDB::DBError("clone_capturecard -- save data", update);
        if (!orig_dst_cardid)
            CardUtil::DeleteCard(dst_cardid);
        return 0;
    }
    return dst_cardid;
}

bool clone_cardinputs(uint src_cardid, uint dst_cardid)
{
    const std::vector<uint> src_inputs = CardUtil::GetInputIDs(src_cardid);
    const std::vector<uint> dst_inputs = CardUtil::GetInputIDs(dst_cardid);
    std::vector<QString> dst_names;
    for (uint inputid : dst_inputs)
        dst_names.push_back(CardUtil::GetInputName(inputid));
    std::vector<bool> keep(dst_inputs.size(), false);

    bool ok = true;
    for (uint src_input : src_inputs)
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare(QString("SELECT %1 FROM cardinput "
                              "WHERE cardinputid = :INPUTID")
                      .arg(columnList(kCloneInputColumns)));
        query.bindValue(":INPUTID", src_input);
        if (!query.exec())
        {
            ZorvDB::DBError("clone_cardinput -- get data", query);
            ok = false;
            break;
        }
        if (!query.next())
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "clone_cardinput -- get data 2");
            ok = false;
            break;
        }
        QStringList values;
        for (int i = 0; i < 11; ++i)
            values << query.value(i).toString();
        const QString name = values[1];

        size_t match = dst_inputs.size();
        for (size_t i = 0; i < dst_inputs.size(); ++i)
        {
            if (dst_names[i] == name)
            {
                match = i;
                break;
            }
        }

        uint dst_input = 0;
        MSqlQuery write(MSqlQuery::InitCon());
        if (match == dst_inputs.size())
        {
            write.prepare(QString("INSERT INTO cardinput SET cardid = :CARDID, %1")
                          .arg(assignmentList(kCloneInputColumns)));
            write.bindValue(":CARDID", dst_cardid);
            for (int i = 0; i < 11; ++i)
                write.bindValue(QString(":V%1").arg(i), values[i]);
            if (!write.exec())
            {
                ZorvDB::DBError("clone_cardinput -- insert data", write);
                ok = false;
                break;
            }

            write.prepare("SELECT cardinputid FROM cardinput "
                          "WHERE cardid = :CARDID AND inputname = :NAME");
            write.bindValue(":CARDID", dst_cardid);
            write.bindValue(":NAME", name);
            if (!write.exec())
            {
                ZorvDB::DBError("clone_cardinput -- insert, query inputid",
                                write);
                ok = false;
                break;
            }
            if (!write.next())
            {
                LOG(VB_GENERAL, LOG_ERR,
                    LOC + "clone_cardinput -- insert failed");
                ok = false;
                break;
            }
            dst_input = write.value(0).toUInt();
        }
        else
        {
            keep[match] = true;
            dst_input = dst_inputs[match];
            write.prepare(QString("UPDATE cardinput SET %1 "
                                  "WHERE cardinputid = :INPUTID")
                          .arg(assignmentList(kCloneInputColumns)));
            write.bindValue(":INPUTID", dst_input);
            for (int i = 0; i < 11; ++i)
                write.bindValue(QString(":V%1").arg(i), values[i]);
            if (!write.exec())
            {
                ZorvDB::DBError("clone_cardinput -- update data", write);
                ok = false;
                break;
            }
        }

        for (uint group : CardUtil::GetInputGroups(dst_input))
            CardUtil::UnlinkInputGroup(dst_input, group);
        for (uint group : CardUtil::GetInputGroups(src_input))
            CardUtil::LinkInputGroup(dst_input, group);

        DiSEqCDevSettings settings;
        if (settings.Load(src_input))
            settings.Store(dst_input);
    }

    for (size_t i = 0; i < dst_inputs.size(); ++i)
    {
        if (!keep[i])
            ok &= CardUtil::DeleteInput(dst_inputs[i]);
    }
    return ok;
}
} // namespace

bool CardUtil::CloneCard(uint src_cardid, uint orig_dst_cardid)
{
    if (!IsTunerSharingCapable(GetRawCardType(src_cardid)))
        return false;

    const uint dst_cardid = clone_capturecard(src_cardid, orig_dst_cardid);
    if (!dst_cardid)
        return false;

    if (!clone_cardinputs(src_cardid, dst_cardid) && !orig_dst_cardid)
    {
        DeleteCard(dst_cardid);
        return false;
    }
    return true;
}

std::vector<uint> CardUtil::GetCloneCardIDs(uint cardid)
{
    std::vector<uint> list;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardtype, videodevice, hostname "
                  "FROM capturecard "
                  "WHERE cardid = :CARDID");
    query.bindValue(":CARDID", cardid);
    if (!query.exec())
    {
        ZorvDB::DBError("CardUtil::GetCloneCardIDs() 1", query);
        return list;
    }
    if (!query.next())
        return list;

    const QString rawtype = query.value(0).toString();
    if (!IsTunerSharingCapable(rawtype))
        return list;

    MSqlQuery clones(MSqlQuery::InitCon());
    clones.prepare("SELECT cardid "
                   "FROM capturecard "
                   "WHERE cardid      != :CARDID   AND "
                   "      videodevice  = :DEVICE   AND "
                   "      cardtype     = :CARDTYPE AND "
                   "      hostname     = :HOSTNAME");
    clones.bindValue(":CARDID", cardid);
    clones.bindValue(":DEVICE", query.value(1).toString());
    clones.bindValue(":CARDTYPE", rawtype);
    clones.bindValue(":HOSTNAME", query.value(2).toString());
    if (!readIds(clones, list))
    {
        ZorvDB::DBError("CardUtil::GetCloneCardIDs() 2", clones);
        list.clear();
    }
    return list;
}

bool CardUtil::IsTunerShared(uint cardidA, uint cardidB)
{
    LOG(VB_GENERAL, LOG_DEBUG, LOC + QString("IsTunerShared(%1,%2)")
        .arg(cardidA).arg(cardidB));

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT videodevice, hostname, cardtype "
                  "FROM capturecard "
                  "WHERE ( (cardid = :CARDID_A) OR "
                  "        (cardid = :CARDID_B) )");
    query.bindValue(":CARDID_A", cardidA);
    query.bindValue(":CARDID_B", cardidB);
    if (!query.exec())
    {
        ZorvDB::DBError("CardUtil::is_tuner_shared", query);
        return false;
    }
    if (!query.next())
        return false;

    const QString vdevice  = query.value(0).toString();
    const QString hostname = query.value(1).toString();
    const QString cardtype = query.value(2).toString();
    if (!IsTunerSharingCapable(cardtype.toUpper()))
        return false;
    if (!query.next())
        return false;

    const bool ret = (vdevice  == query.value(0).toString()) &&
                     (hostname == query.value(1).toString()) &&
                     (cardtype == query.value(2).toString());

    LOG(VB_RECORD, LOG_DEBUG, LOC + QString("IsTunerShared(%1,%2) -> %3")
        .arg(cardidA).arg(cardidB).arg(ret ? 1 : 0));
    return ret;
}

// ---------------------------------------------------------------------
// Types and devices present

bool CardUtil::IsCardTypePresent(const QString &rawtype, QString hostname)
{
    hostname = hostOrLocal(hostname);

    QString statement =
        "SELECT count(cardtype) "
        "FROM capturecard, cardinput "
        "WHERE cardinput.cardid = capturecard.cardid AND "
        "      capturecard.hostname = :HOSTNAME";
    if (!rawtype.isEmpty())
        statement += " AND capturecard.cardtype = :CARDTYPE";

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(statement);
    query.bindValue(":HOSTNAME", hostname);
    if (!rawtype.isEmpty())
        query.bindValue(":CARDTYPE", rawtype.toUpper());
    if (!query.exec())
    {
        ZorvDB::DBError("CardUtil::IsCardTypePresent", query);
        return false;
    }
    return query.next() && query.value(0).toUInt() != 0;
}

QStringList CardUtil::GetCardTypes(void)
{
    QStringList list;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT DISTINCT cardtype FROM capturecard");
    if (!query.exec())
    {
        ZorvDB::DBError("CardUtil::GetCardTypes()", query);
        return list;
    }
    while (query.next())
        list << query.value(0).toString();
    return list;
}

QStringList CardUtil::GetVideoDevices(const QString &rawtype, QString hostname)
{
    hostname = hostOrLocal(hostname);

    QString statement = "SELECT videodevice FROM capturecard "
                        "WHERE hostname = :HOSTNAME";
    if (!rawtype.isEmpty())
        statement += " AND cardtype = :CARDTYPE";

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(statement);
    query.bindValue(":HOSTNAME", hostname);
    if (!rawtype.isEmpty())
        query.bindValue(":CARDTYPE", rawtype.toUpper());

    QStringList list;
    if (!query.exec())
    {
        ZorvDB::DBError("CardUtil::GetVideoDevices", query);
        return list;
    }
    while (query.next())
    {
        const QString device = query.value(0).toString();
        if (!list.contains(device))
            list << device;
    }
    return list;
}

QStringList CardUtil::ProbeVideoDevices(const QString &rawtype,
                                        const QString &dvbRoot)
{
    QStringList devs;
    const QString type = rawtype.toUpper();

    if (type == "DVB")
    {
        const QDir root(dvbRoot);
        const QStringList adapters = root.entryList(
            QStringList("adapter*"), QDir::Dirs | QDir::NoDotAndDotDot,
            QDir::Name);
        for (const QString &adapter : adapters)
        {
            const QDir dir(root.filePath(adapter));
            const QStringList frontends = dir.entryList(
                QStringList("frontend*"), QDir::Files | QDir::System,
                QDir::Name);
            for (const QString &frontend : frontends)
                devs << dir.filePath(frontend);
        }
    }
    else if (type == "ASI")
    {
        const QDir dev("/dev/");
        const QStringList nodes = dev.entryList(
            QStringList("asirx*"), QDir::System, QDir::Name);
        for (const QString &node : nodes)
        {
            const QString path = dev.filePath(node);
            if (GetASIDeviceNumber(path) < 0)
                break;
            devs << path;
        }
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("Raw Type: '%1' is not supported")
            .arg(rawtype));
    }
    return devs;
}

// ---------------------------------------------------------------------
// Device helpers

QString CardUtil::GetDeviceName(dvb_dev_type_t type, const QString &device)
{
    static const char *const kNodes[] = {
        nullptr, nullptr, "dvr", "demux", "ca", "audio", "video",
    };
    if (type == DVB_DEV_FRONTEND)
        return device;
    if (type < DVB_DEV_DVR || type > DVB_DEV_VIDEO)
        return QString("");

    QString name = device;
    const int pos = name.indexOf("frontend");
    if (pos >= 0)
        name.replace(pos, 8, kNodes[type]);
    return name;
}

namespace
{
QString changerColumn(const char *column, uint inputid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("SELECT %1 FROM cardinput "
                          "WHERE cardinputid = :INPUTID").arg(column));
    query.bindValue(":INPUTID", inputid);
    if (query.exec() && query.next())
        return nonNull(query.value(0));
    return QString("");
}
} // namespace

QString CardUtil::GetFirewireChangerNode(uint inputid)
{
    return changerColumn("changer_device", inputid);
}

QString CardUtil::GetFirewireChangerModel(uint inputid)
{
    return changerColumn("changer_model", inputid);
}

bool CardUtil::HDHRdoesDVB(const QString & /*device*/)
{
    return false;
}

QString CardUtil::GetHDHRdesc(const QString & /*device*/)
{
    return QObject::tr("Unable to connect to device.");
}

namespace
{
void noASI(QString *error)
{
    if (error)
        *error = "Not compiled with ASI support.";
}
} // namespace

int CardUtil::GetASIDeviceNumber(const QString & /*device*/, QString *error)
{
    noASI(error);
    return -1;
}

uint CardUtil::GetASIBufferSize(uint /*cardid*/, QString *error)
{
    noASI(error);
    return 0;
}

uint CardUtil::GetASINumBuffers(uint /*cardid*/, QString *error)
{
    noASI(error);
    return 0;
}

int CardUtil::GetASIMode(uint /*cardid*/, QString *error)
{
    noASI(error);
    return -1;
}

bool CardUtil::SetASIMode(uint /*cardid*/, uint /*mode*/, QString *error)
{
    noASI(error);
    return false;
}

QString CardUtil::GetDisplayName(uint cardid, const QString &inputname)
{
    return GetDisplayName(GetInputID(cardid, inputname));
}

QString CardUtil::GetDisplayName(uint cardid, uint sourceid)
{
    return GetDisplayName(GetInputID(cardid, sourceid));
}

bool CardUtil::GetV4LInfo(int videofd, QString &card, QString &driver)
{
    uint32_t version = 0;
    uint32_t capabilities = 0;
    return GetV4LInfo(videofd, card, driver, version, capabilities);
}

// ---------------------------------------------------------------------
// Card inputs

int CardUtil::GetCardInputID(uint cardid, const QString &channum,
                             QString &inputname)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardinputid, inputname "
                  "FROM channel, capturecard, cardinput "
                  "WHERE channel.channum      = :CHANNUM           AND "
                  "      channel.sourceid     = cardinput.sourceid AND "
                  "      cardinput.cardid     = capturecard.cardid AND "
                  "      capturecard.cardid   = :CARDID");
    query.bindValue(":CHANNUM", channum);
    query.bindValue(":CARDID", cardid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("get_cardinputid", query);
        return -1;
    }
    if (!query.next())
        return -1;
    inputname = query.value(1).toString();
    return query.value(0).toInt();
}

QString CardUtil::GetStartInput(uint cardid)
{
    // Inputs with a live-TV order come first, by that order.
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT inputname "
                  "FROM cardinput "
                  "WHERE cardid = :CARDID "
                  "ORDER BY livetvorder = 0, livetvorder, cardinputid "
                  "LIMIT 1");
    query.bindValue(":CARDID", cardid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("CardUtil::GetStartInput()", query);
        return QString();
    }
    if (query.next())
        return nonNull(query.value(0));
    return QString();
}

QStringList CardUtil::GetInputNames(uint cardid, uint sourceid)
{
    QStringList list;
    MSqlQuery query(MSqlQuery::InitCon());
    if (sourceid)
    {
        query.prepare("SELECT inputname FROM cardinput "
                      "WHERE cardid = :CARDID AND sourceid = :SOURCEID");
        query.bindValue(":SOURCEID", sourceid);
    }
    else
    {
        query.prepare("SELECT inputname FROM cardinput WHERE cardid = :CARDID");
    }
    query.bindValue(":CARDID", cardid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("CardUtil::GetInputNames()", query);
        return list;
    }
    while (query.next())
        list << query.value(0).toString();
    return list;
}

bool CardUtil::GetInputInfo(InputInfo &input, std::vector<uint> *groupids)
{
    if (!input.inputid)
        return false;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT inputname, sourceid, cardid, livetvorder "
                  "FROM cardinput "
                  "WHERE cardinputid = :INPUTID");
    query.bindValue(":INPUTID", input.inputid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("CardUtil::GetInputInfo()", query);
        return false;
    }
    if (!query.next())
        return false;

    input.name        = nonNull(query.value(0));
    input.sourceid    = query.value(1).toUInt();
    input.cardid      = query.value(2).toUInt();
    input.livetvorder = query.value(3).toUInt();

    if (groupids)
        *groupids = GetInputGroups(input.inputid);
    return true;
}

uint CardUtil::GetCardID(uint inputid)
{
    InputInfo info(QString(), 0, inputid, 0, 0, 0);
    GetInputInfo(info);
    return info.cardid;
}

QString CardUtil::GetInputName(uint inputid)
{
    InputInfo info(QString(), 0, inputid, 0, 0, 0);
    GetInputInfo(info);
    return info.name;
}

QString CardUtil::GetStartingChannel(uint inputid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT startchan FROM cardinput "
                  "WHERE cardinputid = :INPUTID");
    query.bindValue(":INPUTID", inputid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("CardUtil::GetStartingChannel(uint)", query);
        return QString();
    }
    if (query.next())
        return nonNull(query.value(0));
    return QString();
}

QString CardUtil::GetDisplayName(uint inputid)
{
    if (!inputid)
        return QString();

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT displayname, cardid, inputname "
                  "FROM cardinput "
                  "WHERE cardinputid = :INPUTID");
    query.bindValue(":INPUTID", inputid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("CardUtil::GetDisplayName(uint)", query);
        return QString();
    }
    if (!query.next())
        return QString();

    const QString name = nonNull(query.value(0));
    if (!name.isEmpty())
        return name;
    return QString("%1: %2").arg(query.value(1).toUInt())
                            .arg(query.value(2).toString());
}

uint CardUtil::GetInputID(uint cardid, const QString &inputname)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardinputid FROM cardinput "
                  "WHERE cardid = :CARDID AND inputname = :NAME");
    query.bindValue(":CARDID", cardid);
    query.bindValue(":NAME", inputname);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("CardUtil::GetInputID(uint,QString)", query);
        return 0;
    }
    return query.next() ? query.value(0).toUInt() : 0;
}

uint CardUtil::GetInputID(uint cardid, uint sourceid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardinputid FROM cardinput "
                  "WHERE cardid = :CARDID AND sourceid = :SOURCEID");
    query.bindValue(":CARDID", cardid);
    query.bindValue(":SOURCEID", sourceid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("CardUtil::GetInputID(uint,uint)", query);
        return 0;
    }
    return query.next() ? query.value(0).toUInt() : 0;
}

uint CardUtil::GetSourceID(uint inputid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT sourceid FROM cardinput "
                  "WHERE cardinputid = :INPUTID");
    query.bindValue(":INPUTID", inputid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("CardUtil::GetSourceID()", query);
        return 0;
    }
    return query.next() ? query.value(0).toUInt() : 0;
}

std::vector<uint> CardUtil::GetAllInputIDs(void)
{
    std::vector<uint> list;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardinputid FROM cardinput");
    if (!readIds(query, list))
    {
        ZorvDB::DBError("CardUtil::GetAllInputIDs(uint)", query);
        list.clear();
    }
    return list;
}

std::vector<uint> CardUtil::GetInputIDs(uint cardid)
{
    std::vector<uint> list;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardinputid FROM cardinput WHERE cardid = :CARDID");
    query.bindValue(":CARDID", cardid);
    if (!readIds(query, list))
    {
        ZorvDB::DBError("CardUtil::GetInputIDs(uint)", query);
        list.clear();
    }
    return list;
}

uint CardUtil::GetQuickTuning(uint cardid, const QString &inputname)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT quicktune FROM cardinput "
                  "WHERE cardid = :CARDID AND inputname = :NAME");
    query.bindValue(":CARDID", cardid);
    query.bindValue(":NAME", inputname);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("CardUtil::GetQuickTuning()", query);
        return 0;
    }
    return query.next() ? query.value(0).toUInt() : 0;
}

bool CardUtil::GetTimeouts(uint cardid, uint &signal_timeout,
                           uint &channel_timeout)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT signal_timeout, channel_timeout "
                  "FROM capturecard "
                  "WHERE cardid = :CARDID");
    query.bindValue(":CARDID", cardid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("CardUtil::GetTimeouts()", query);
        return false;
    }
    if (!query.next())
        return false;

    // Signed, so that a negative stored value takes the floor too.
    signal_timeout  = uint(std::max(query.value(0).toInt(), 250));
    channel_timeout = uint(std::max(query.value(1).toInt(), 500));
    return true;
}

bool CardUtil::IsInNeedOfExternalInputConf(uint cardid)
{
    return DiSEqCDev::FindTree(cardid)->IsInNeedOfConf();
}

bool CardUtil::SetStartChannel(uint inputid, const QString &channum)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE cardinput SET startchan = :CHANNUM "
                  "WHERE cardinputid = :INPUTID");
    query.bindValue(":CHANNUM", channum);
    query.bindValue(":INPUTID", inputid);
    if (!query.exec())
    {
        ZorvDB::DBError("set_startchan", query);
        return false;
    }
    return true;
}

int CardUtil::CreateCardInput(uint cardid,
                              uint sourceid,
                              const QString &inputname,
                              const QString &externalcommand,
                              const QString &changer_device,
                              const QString &changer_model,
                              const QString & /*hostname*/,
                              const QString &tunechan,
                              const QString &startchan,
                              const QString &displayname,
                              bool dishnet_eit,
                              uint recpriority,
                              uint quicktune,
                              uint schedorder,
                              uint livetvorder)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(
        "INSERT INTO cardinput "
        "(cardid, sourceid, inputname, externalcommand, changer_device, "
        " changer_model, tunechan, startchan, displayname, dishnet_eit, "
        " recpriority, quicktune, schedorder, livetvorder) "
        "VALUES "
        "(:CARDID, :SOURCEID, :INPUTNAME, :EXTERNALCOMMAND, :CHANGERDEVICE, "
        " :CHANGERMODEL, :TUNECHAN, :STARTCHAN, :DISPLAYNAME, :DISHNETEIT, "
        " :RECPRIORITY, :QUICKTUNE, :SCHEDORDER, :LIVETVORDER)");
    query.bindValue(":CARDID", cardid);
    query.bindValue(":SOURCEID", sourceid);
    query.bindValue(":INPUTNAME", inputname);
    query.bindValue(":EXTERNALCOMMAND", externalcommand);
    query.bindValue(":CHANGERDEVICE", changer_device);
    query.bindValue(":CHANGERMODEL", changer_model);
    query.bindValue(":TUNECHAN", tunechan);
    query.bindValue(":STARTCHAN", startchan);
    query.bindValue(":DISPLAYNAME",
                    displayname.isNull() ? QString("") : displayname);
    query.bindValue(":DISHNETEIT", dishnet_eit);
    query.bindValue(":RECPRIORITY", recpriority);
    query.bindValue(":QUICKTUNE", quicktune);
    query.bindValue(":SCHEDORDER", schedorder);
    query.bindValue(":LIVETVORDER", livetvorder);
    if (!query.exec())
    {
        ZorvDB::DBError("CreateCardInput", query);
        return -1;
    }

    bool ok = false;
    const int inputid = query.lastInsertId().toInt(&ok);
    return (ok && inputid > 0) ? inputid : -1;
}

bool CardUtil::DeleteInput(uint inputid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("DELETE FROM cardinput WHERE cardinputid = :INPUTID");
    query.bindValue(":INPUTID", inputid);
    if (!query.exec())
    {
        ZorvDB::DBError("DeleteInput", query);
        return false;
    }
    return true;
}

bool CardUtil::DeleteOrphanInputs(void)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardinputid "
                  "FROM cardinput "
                  "LEFT JOIN capturecard "
                  "       ON cardinput.cardid = capturecard.cardid "
                  "WHERE capturecard.cardid IS NULL");
    std::vector<uint> orphans;
    if (!readIds(query, orphans))
    {
        ZorvDB::DBError("DeleteOrphanInputs -- query disconnects", query);
        return false;
    }

    bool ok = true;
    for (uint inputid : orphans)
    {
        if (DeleteInput(inputid))
        {
            LOG(VB_GENERAL, LOG_NOTICE, LOC +
                QString("Removed orphan input %1").arg(inputid));
        }
        else
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("Failed to remove orphan input %1").arg(inputid));
            ok = false;
        }
    }
    return ok;
}

// ---------------------------------------------------------------------
// Input probes. Nothing here talks to a video-device driver; the results
// say so.

bool CardUtil::hasV4L2(int /*videofd*/)
{
    return false;
}

bool CardUtil::GetV4LInfo(int /*videofd*/, QString &card, QString &driver,
                          uint32_t &version, uint32_t &capabilities)
{
    card = QString();
    driver = QString();
    version = 0;
    capabilities = 0;
    return false;
}

InputNameMap CardUtil::ProbeV4LVideoInputs(int /*videofd*/, bool &ok)
{
    ok = false;
    InputNameMap list;
    list[-1] = QObject::tr("ERROR, Compile with V4L support to query inputs");
    return list;
}

InputNameMap CardUtil::ProbeV4LAudioInputs(int /*videofd*/, bool &ok)
{
    ok = false;
    InputNameMap list;
    list[-1] = QObject::tr(
        "ERROR, Compile with V4L support to query audio inputs");
    return list;
}

namespace
{
QStringList probedNames(const InputNameMap &map, bool ok)
{
    QStringList names;
    if (!ok)
    {
        names << map.value(-1);
        return names;
    }
    for (auto it = map.cbegin(); it != map.cend(); ++it)
    {
        if (it.key() >= 0)
            names << it.value();
    }
    return names;
}

QString openFailure(const QString &device)
{
    return QObject::tr("Could not open '%1' to probe its inputs.").arg(device);
}
} // namespace

QStringList CardUtil::ProbeV4LVideoInputs(const QString &device)
{
    const QByteArray path = device.toLatin1();
    const int videofd = open(path.constData(), O_RDWR);
    if (videofd < 0)
        return QStringList(openFailure(device));

    bool ok = false;
    const InputNameMap map = ProbeV4LVideoInputs(videofd, ok);
    close(videofd);
    return probedNames(map, ok);
}

QStringList CardUtil::ProbeV4LAudioInputs(const QString &device)
{
    LOG(VB_GENERAL, LOG_DEBUG, LOC + QString("ProbeV4LAudioInputs(%1)")
        .arg(device));

    const QByteArray path = device.toLatin1();
    const int videofd = open(path.constData(), O_RDWR);
    if (videofd < 0)
    {
        LOG(VB_GENERAL, LOG_ERR,
            LOC + "ProbeAudioInputs() -> couldn't open device");
        return QStringList(openFailure(device));
    }

    bool ok = false;
    const InputNameMap map = ProbeV4LAudioInputs(videofd, ok);
    close(videofd);
    return probedNames(map, ok);
}

QStringList CardUtil::ProbeDVBInputs(const QString & /*device*/)
{
    return QStringList(
        QObject::tr("ERROR, Compile with DVB support to query inputs"));
}

QStringList CardUtil::ProbeVideoInputs(const QString &device,
                                       const QString &rawtype)
{
    if (IsSingleInputCard(rawtype))
        return QStringList("MPEG2TS");
    if (rawtype == "DVB")
        return ProbeDVBInputs(device);
    return ProbeV4LVideoInputs(device);
}

QStringList CardUtil::ProbeAudioInputs(const QString &device,
                                       const QString &rawtype)
{
    LOG(VB_GENERAL, LOG_DEBUG, LOC + QString("ProbeAudioInputs(%1,%2)")
        .arg(device, rawtype));
    if (rawtype == "HDPVR")
        return ProbeV4LAudioInputs(device);
    return QStringList();
}

InputNameMap CardUtil::GetConfiguredDVBInputs(uint cardid)
{
    InputNameMap list;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardinputid, inputname "
                  "FROM cardinput "
                  "WHERE cardid = :CARDID");
    query.bindValue(":CARDID", cardid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("CardUtil::GetConfiguredDVBInputs", query);
        return list;
    }
    while (query.next())
        list[query.value(0).toInt()] = query.value(1).toString();
    return list;
}

QString CardUtil::GetDeviceLabel(const QString &cardtype,
                                 const QString &videodevice)
{
    return QString("[ %1 : %2 ]").arg(cardtype, videodevice);
}

QString CardUtil::GetDeviceLabel(uint cardid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardtype, videodevice "
                  "FROM capturecard "
                  "WHERE cardid = :CARDID");
    query.bindValue(":CARDID", cardid);
    if (query.exec() && query.next())
        return GetDeviceLabel(query.value(0).toString(),
                              query.value(1).toString());
    return "[ UNKNOWN ]";
}

void CardUtil::GetCardInputs(uint cardid,
                             const QString &device,
                             const QString &cardtype,
                             QStringList &inputLabels,
                             QList<CardInput *> &cardInputs)
{
    QStringList inputs;
    if (IsSingleInputCard(cardtype))
        inputs << "MPEG2TS";
    else if (cardtype != "DVB")
        inputs = ProbeV4LVideoInputs(device);

    const QString dev_label = GetDeviceLabel(cardtype, device);
    for (const QString &name : qAsConst(inputs))
    {
        auto *cardinput = new CardInput(cardtype, false, cardid);
        cardinput->LoadByCardAndName(cardid, name);
        inputLabels.push_back(
            dev_label + QString(" (%1) -> %2")
            .arg(name, cardinput->GetSelectedSourceName()));
        cardInputs.push_back(cardinput);
    }
}

// ---------------------------------------------------------------------
// Input groups

uint CardUtil::CreateInputGroup(const QString &name)
{
    MSqlQuery query(MSqlQuery::InitCon());
    InputGroupLock lock(query);
    if (!lock.Locked())
    {
        ZorvDB::DBError("CreateNewInputGroup 0", query);
        return 0;
    }

    query.prepare("SELECT MAX(inputgroupid) FROM inputgroup");
    if (!query.exec())
    {
        ZorvDB::DBError("CreateNewInputGroup 1", query);
        return 0;
    }
    const uint inputgroupid = query.next() ? query.value(0).toUInt() + 1 : 1;

    query.prepare("INSERT INTO inputgroup "
                  "       (cardinputid, inputgroupid, inputgroupname) "
                  "VALUES (0,           :GROUPID,     :GROUPNAME    )");
    query.bindValue(":GROUPID", inputgroupid);
    query.bindValue(":GROUPNAME", name);
    if (!query.exec())
    {
        ZorvDB::DBError("CreateNewInputGroup 2", query);
        return 0;
    }
    return inputgroupid;
}

bool CardUtil::CreateInputGroupIfNeeded(uint cardid)
{
    const std::vector<uint> groups = GetSharedInputGroups(cardid);
    const std::vector<uint> inputs = GetInputIDs(cardid);
    if (inputs.empty() || !groups.empty())
        return true;

    QString name = GetRawCardType(cardid) + "_" + GetVideoDevice(cardid);
    uint inputgroupid = 0;
    for (uint attempt = 0; attempt < 100 && !inputgroupid; ++attempt)
    {
        if (attempt)
            name += QString(":%1").arg(attempt);
        inputgroupid = CreateInputGroup(name);
    }
    if (!inputgroupid)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to create input group");
        return false;
    }

    bool ok = true;
    for (uint inputid : inputs)
        ok &= LinkInputGroup(inputid, inputgroupid);
    if (!ok)
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to link to new input group");
    return ok;
}

bool CardUtil::LinkInputGroup(uint inputid, uint inputgroupid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardinputid, inputgroupid, inputgroupname "
                  "FROM inputgroup "
                  "WHERE inputgroupid = :GROUPID "
                  "ORDER BY inputgroupid, cardinputid, inputgroupname");
    query.bindValue(":GROUPID", inputgroupid);
    if (!query.exec())
    {
        ZorvDB::DBError("CardUtil::CreateInputGroup() 1", query);
        return false;
    }
    if (!query.next())
        return false;
    const QString name = query.value(2).toString();

    MSqlQuery insert(MSqlQuery::InitCon());
    insert.prepare("INSERT INTO inputgroup "
                   "       (cardinputid, inputgroupid, inputgroupname) "
                   "VALUES (:INPUTID,    :GROUPID,     :GROUPNAME    )");
    insert.bindValue(":INPUTID", inputid);
    insert.bindValue(":GROUPID", inputgroupid);
    insert.bindValue(":GROUPNAME", name);
    if (!insert.exec())
    {
        ZorvDB::DBError("CardUtil::CreateInputGroup() 2", insert);
        return false;
    }
    return true;
}

bool CardUtil::UnlinkInputGroup(uint inputid, uint inputgroupid)
{
    MSqlQuery query(MSqlQuery::InitCon());
    if (!inputid && !inputgroupid)
    {
        query.prepare("DELETE inputgroup "
                      "FROM inputgroup "
                      "LEFT JOIN cardinput "
                      "       ON inputgroup.cardinputid = cardinput.cardinputid "
                      "WHERE cardinput.cardinputid IS NULL");
    }
    else
    {
        query.prepare("DELETE FROM inputgroup "
                      "WHERE cardinputid  = :INPUTID AND "
                      "      inputgroupid = :GROUPID");
        query.bindValue(":INPUTID", inputid);
        query.bindValue(":GROUPID", inputgroupid);
    }
    if (!query.exec())
    {
        ZorvDB::DBError("CardUtil::DeleteInputGroup()", query);
        return false;
    }
    return true;
}

std::vector<uint> CardUtil::GetInputGroups(uint inputid)
{
    std::vector<uint> list;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT inputgroupid "
                  "FROM inputgroup "
                  "WHERE cardinputid = :INPUTID "
                  "ORDER BY inputgroupid, cardinputid, inputgroupname");
    query.bindValue(":INPUTID", inputid);
    if (!readIds(query, list))
    {
        ZorvDB::DBError("CardUtil::GetInputGroups()", query);
        list.clear();
    }
    return list;
}

std::vector<uint> CardUtil::GetSharedInputGroups(uint cardid)
{
    const std::vector<uint> inputs = GetInputIDs(cardid);
    if (inputs.empty())
        return {};

    std::vector<uint> shared = GetInputGroups(inputs[0]);
    for (size_t i = 1; i < inputs.size() && !shared.empty(); ++i)
    {
        const std::vector<uint> groups = GetInputGroups(inputs[i]);
        std::vector<uint> kept;
        for (uint group : shared)
        {
            if (std::find(groups.begin(), groups.end(), group) != groups.end())
                kept.push_back(group);
        }
        shared.swap(kept);
    }
    return shared;
}

std::vector<uint> CardUtil::GetGroupCardIDs(uint inputgroupid)
{
    std::vector<uint> list;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT DISTINCT cardid "
                  "FROM cardinput, inputgroup "
                  "WHERE inputgroupid = :GROUPID AND "
                  "      cardinput.cardinputid = inputgroup.cardinputid "
                  "ORDER BY cardid");
    query.bindValue(":GROUPID", inputgroupid);
    if (!readIds(query, list))
    {
        ZorvDB::DBError("CardUtil::GetGroupCardIDs()", query);
        list.clear();
    }
    return list;
}

std::vector<uint> CardUtil::GetConflictingCards(uint inputid,
                                                uint exclude_cardid)
{
    const std::vector<uint> inputgroupids = GetInputGroups(inputid);
    for (uint group : inputgroupids)
    {
        LOG(VB_RECORD, LOG_INFO, LOC + QString("  Group ID %1").arg(group));
    }

    std::vector<uint> cardids;
    for (uint group : inputgroupids)
    {
        for (uint cardid : GetGroupCardIDs(group))
        {
            if (cardid != exclude_cardid &&
                std::find(cardids.begin(), cardids.end(), cardid) == cardids.end())
                cardids.push_back(cardid);
        }
    }

    for (uint cardid : cardids)
        LOG(VB_RECORD, LOG_INFO, LOC + QString("  Card ID %1").arg(cardid));
    return cardids;
}
