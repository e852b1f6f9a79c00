#include "remoteencoder.h"
#include "remoteencoder_p.h"

#include <algorithm>

#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"
#include "network/zorvsocket.h"
#include "recorders/signalmonitor.h"

#define LOC QString("RemoteEncoder(%1): ").arg(m_number)

namespace
{
const uint kNoLockTimeout = 0xFFFFFFFF;

// The channel lists carry a single space for an empty text.
QString Unspace(const QString &text)
{
    return text == " " ? QString() : text;
}

QString Spaced(const QString &text)
{
    return text.isEmpty() ? QString(" ") : text;
}

const char *AttributeName(PictureAttribute attr)
{
    switch (attr)
    {
        case kPictureAttribute_Brightness: return "BRIGHTNESS";
        case kPictureAttribute_Contrast:   return "CONTRAST";
        case kPictureAttribute_Colour:     return "COLOUR";
        case kPictureAttribute_Hue:        return "HUE";
        default:                           return nullptr;
    }
}
}

RemoteEncoder::RemoteEncoder(int num, const QString &host, short port)
    : m_number(num), m_host(host), m_port(static_cast<quint16>(port))
{
}

RemoteEncoder::~RemoteEncoder()
{
    if (m_socket)
        m_socket->DecrRef();
}

bool RemoteEncoder::Setup(void)
{
    QMutexLocker locker(&m_lock);
    return SetupLocked();
}

bool RemoteEncoder::SetupLocked(void)
{
    if (m_socket)
    {
        LOG(VB_NETWORK, LOG_DEBUG, "RemoteEncoder::Setup(): Already connected");
        return true;
    }

    LOG(VB_NETWORK, LOG_DEBUG, "RemoteEncoder::Setup(): Connecting...");
    if (!gCoreContext)
        return false;
    const QString ann = QString("ANN Playback %1 %2")
                            .arg(gCoreContext->GetHostName()).arg(0);
    m_socket = gCoreContext->ConnectCommandSocket(m_host, m_port, ann,
                                                  nullptr, true, -1, -1);
    if (m_socket)
        LOG(VB_NETWORK, LOG_DEBUG, "RemoteEncoder::Setup(): Connected");
    else
        LOG(VB_GENERAL, LOG_ERR,
            "RemoteEncoder::Setup(): Failed to connect to backend");
    return m_socket != nullptr;
}

bool RemoteEncoder::SendReceiveStringList(QStringList &strlist,
                                          uint min_reply_length)
{
    QMutexLocker locker(&m_lock);
    if (!m_socket)
        SetupLocked();
    m_errored = false;

    if (!m_socket)
    {
        LOG(VB_GENERAL, LOG_ERR, "RemoteEncoder::SendReceiveStringList(): "
            "Failed to reconnect with backend.");
        m_errored = true;
        return false;
    }

    if (!m_socket->WriteStringList(strlist))
    {
        LOG(VB_GENERAL, LOG_ERR, "RemoteEncoder::SendReceiveStringList(): "
            "Failed to write data.");
        m_errored = true;
    }

    if (!m_errored &&
        !m_socket->ReadStringList(strlist, ZorvSocket::kShortTimeout))
    {
        LOG(VB_GENERAL, LOG_ERR, "RemoteEncoder::SendReceiveStringList(): "
            "No response.");
        m_errored = true;
    }

    if (!m_errored && min_reply_length &&
        static_cast<uint>(strlist.size()) < min_reply_length)
    {
        LOG(VB_GENERAL, LOG_ERR, "RemoteEncoder::SendReceiveStringList(): "
            "Response too short");
        m_errored = true;
    }

    if (m_errored)
    {
        // The connection may be half-way through a reply; the next request
        // starts on a fresh one.
        m_socket->DecrRef();
        m_socket = nullptr;
        return false;
    }
    return true;
}

bool RemoteEncoder::GetErrorStatus(void)
{
    QMutexLocker locker(&m_lock);
    bool errored = m_errored;
    m_errored = false;
    return errored;
}

QStringList RemoteEncoder::Request(const QString &command) const
{
    return QStringList{QString("QUERY_RECORDER %1").arg(m_number), command};
}

bool RemoteEncoder::IsRecording(bool *ok)
{
    QStringList strlist = Request("IS_RECORDING");
    if (!SendReceiveStringList(strlist, 1))
    {
        if (ok)
            *ok = false;
        return false;
    }
    if (ok)
        *ok = true;
    return strlist[0].toInt() != 0;
}

ProgramInfo *RemoteEncoder::GetRecording(void)
{
    QStringList strlist = Request("GET_RECORDING");
    if (!SendReceiveStringList(strlist))
        return nullptr;

    auto *proginfo = new ProgramInfo(strlist);
    if (proginfo->GetChanID())
        return proginfo;
    delete proginfo;
    return nullptr;
}

float RemoteEncoder::GetFrameRate(void)
{
    QStringList strlist = Request("GET_FRAMERATE");
    if (!SendReceiveStringList(strlist, 1))
    {
        LOG(VB_GENERAL, LOG_ERR,
            LOC + "GetFrameRate(): SendReceiveStringList() failed");
        return 30.0F;
    }

    bool ok = false;
    float rate = strlist[0].toFloat(&ok);
    if (!ok)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("GetFrameRate() failed to parse response '%1'")
                .arg(strlist[0]));
        return 30.0F;
    }
    return rate;
}

long long RemoteEncoder::GetFramesWritten(void)
{
    QStringList strlist = Request("GET_FRAMES_WRITTEN");
    if (!SendReceiveStringList(strlist, 1))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "GetFramesWritten() -- network error");
        return -1;
    }

    long long frames = strlist[0].toLongLong();
    QMutexLocker locker(&m_lock);
    m_framesWrittenCache = frames;
    return frames;
}

long long RemoteEncoder::GetCachedFramesWritten(void) const
{
    QMutexLocker locker(&m_lock);
    return m_framesWrittenCache;
}

long long RemoteEncoder::GetFilePosition(void)
{
    QStringList strlist = Request("GET_FILE_POSITION");
    if (!SendReceiveStringList(strlist, 1))
        return -1;
    return strlist[0].toLongLong();
}

long long RemoteEncoder::GetMaxBitrate(void)
{
    QStringList strlist = Request("GET_MAX_BITRATE");
    if (!SendReceiveStringList(strlist, 1))
        return 20200000LL;   // the highest rate of the MPEG-2 profiles
    return strlist[0].toLongLong();
}

int64_t RemoteEncoder::GetKeyframePosition(uint64_t desired)
{
    QStringList strlist = Request("GET_KEYFRAME_POS");
    strlist << QString::number(desired);
    if (!SendReceiveStringList(strlist, 1))
        return -1;
    return strlist[0].toLongLong();
}

void RemoteEncoder::FillPositionMap(int64_t start, int64_t end,
                                    frm_offset_map_t &positionMap)
{
    FillMap("FILL_POSITION_MAP", start, end, positionMap);
}

void RemoteEncoder::FillDurationMap(int64_t start, int64_t end,
                                    frm_offset_map_t &durationMap)
{
    FillMap("FILL_DURATION_MAP", start, end, durationMap);
}

void RemoteEncoder::FillMap(const QString &command, int64_t start,
                            int64_t end, frm_offset_map_t &map)
{
    QStringList strlist = Request(command);
    strlist << QString::number(start) << QString::number(end);
    if (!SendReceiveStringList(strlist))
        return;

    ReadPositionPairs(strlist, map);
}

void ReadPositionPairs(const QStringList &reply, frm_offset_map_t &map)
{
    for (int i = 0; i + 1 < reply.size(); i += 2)
    {
        bool ok = false;
        uint64_t key = static_cast<uint64_t>(reply[i].toLongLong(&ok));
        if (!ok)
            return;
        uint64_t value = static_cast<uint64_t>(reply[i + 1].toLongLong(&ok));
        if (!ok)
            return;
        map[key] = value;
    }
}

void RemoteEncoder::CancelNextRecording(bool cancel)
{
    QStringList strlist = Request("CANCEL_NEXT_RECORDING");
    strlist << QString::number(cancel ? 1 : 0);
    SendReceiveStringList(strlist);
}

void RemoteEncoder::FrontendReady(void)
{
    QStringList strlist = Request("FRONTEND_READY");
    SendReceiveStringList(strlist);
}

void RemoteEncoder::StopPlaying(void)
{
    QStringList strlist = Request("STOP_PLAYING");
    SendReceiveStringList(strlist);
}

void RemoteEncoder::SpawnLiveTV(const QString &chainid, bool pip,
                                const QString &startchan)
{
    QStringList strlist = Request("SPAWN_LIVETV");
    strlist << chainid << QString::number(pip ? 1 : 0) << startchan;
    SendReceiveStringList(strlist);
}

void RemoteEncoder::StopLiveTV(void)
{
    QStringList strlist = Request("STOP_LIVETV");
    SendReceiveStringList(strlist);
}

void RemoteEncoder::PauseRecorder(void)
{
    QStringList strlist = Request("PAUSE");
    if (SendReceiveStringList(strlist))
        ForgetInput();
}

void RemoteEncoder::FinishRecording(void)
{
    QStringList strlist = Request("FINISH_RECORDING");
    SendReceiveStringList(strlist);
}

void RemoteEncoder::SetLiveRecording(bool recording)
{
    QStringList strlist = Request("SET_LIVE_RECORDING");
    strlist << QString::number(recording ? 1 : 0);
    SendReceiveStringList(strlist);
}

void RemoteEncoder::ForgetInput(void)
{
    QMutexLocker locker(&m_lock);
    m_inputCache.clear();
}

QString RemoteEncoder::GetInput(void)
{
    {
        QMutexLocker locker(&m_lock);
        if (!m_inputCache.isEmpty())
            return m_inputCache;
    }

    QStringList strlist = Request("GET_INPUT");
    // An error answer names no input; kept, it would stick for good.
    if (!SendReceiveStringList(strlist, 1) || strlist[0] == "ERROR")
        return "Error";

    QMutexLocker locker(&m_lock);
    m_inputCache = strlist[0];
    return m_inputCache;
}

QString RemoteEncoder::SetInput(const QString &input)
{
    QStringList strlist = Request("SET_INPUT");
    strlist << input;
    if (!SendReceiveStringList(strlist, 1) || strlist[0] == "ERROR")
    {
        QMutexLocker locker(&m_lock);
        return m_inputCache.isEmpty() ? QString("Error") : m_inputCache;
    }

    ForgetInput();
    return strlist[0];
}

void RemoteEncoder::ToggleChannelFavorite(const QString &changroupname)
{
    QStringList strlist = Request("TOGGLE_CHANNEL_FAVORITE");
    strlist << changroupname;
    SendReceiveStringList(strlist);
}

void RemoteEncoder::ChangeChannel(int channeldirection)
{
    QStringList strlist = Request("CHANGE_CHANNEL");
    strlist << QString::number(channeldirection);
    if (SendReceiveStringList(strlist))
        ForgetInput();
}

void RemoteEncoder::SetChannel(const QString &channel)
{
    QStringList strlist = Request("SET_CHANNEL");
    strlist << channel;
    if (SendReceiveStringList(strlist))
        ForgetInput();
}

int RemoteEncoder::SetSignalMonitoringRate(int rate, bool notifyFrontend)
{
    QStringList strlist = Request("SET_SIGNAL_MONITORING_RATE");
    strlist << QString::number(rate) << QString::number(notifyFrontend ? 1 : 0);
    if (!SendReceiveStringList(strlist, 1))
        return 0;
    return strlist[0].toInt();
}

uint RemoteEncoder::GetSignalLockTimeout(const QString &input)
{
    QMutexLocker locker(&m_lock);
    auto cached = m_lockTimeoutCache.constFind(input);
    if (cached != m_lockTimeoutCache.constEnd())
        return cached.value();

    uint timeout = kNoLockTimeout;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT channel_timeout, cardtype "
                  "FROM cardinput, capturecard "
                  "WHERE cardinput.inputname = :INNAME AND "
                  "      cardinput.cardid    = :CARDID AND "
                  "      cardinput.cardid    = capturecard.cardid");
    query.bindValue(":INNAME", input);
    query.bindValue(":CARDID", m_number);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("Getting timeout", query);
    }
    else if (query.next() &&
             SignalMonitor::IsMonitorRequired(query.value(1).toString()))
    {
        // Below half a second no tuner reports a lock in time.
        timeout = static_cast<uint>(std::max(query.value(0).toInt(), 500));
    }

    // Also after a failed query: one database round per input at most.
    m_lockTimeoutCache[input] = timeout;
    return timeout;
}

int RemoteEncoder::GetPictureAttribute(PictureAttribute attr)
{
    const char *name = AttributeName(attr);
    if (!name)
        return -1;

    QStringList strlist = Request(QString("GET_%1").arg(name));
    if (!SendReceiveStringList(strlist, 1))
        return -1;
    return strlist[0].toInt();
}

int RemoteEncoder::ChangePictureAttribute(PictureAdjustType type,
                                          PictureAttribute attr, bool up)
{
    const char *name = AttributeName(attr);
    if (!name)
        return -1;

    QStringList strlist = Request(QString("CHANGE_%1").arg(name));
    strlist << QString::number(static_cast<int>(type))
            << QString::number(up ? 1 : 0);
    if (!SendReceiveStringList(strlist, 1))
        return -1;
    return strlist[0].toInt();
}

void RemoteEncoder::ChangeDeinterlacer(int deint_mode)
{
    QStringList strlist = Request("CHANGE_DEINTERLACER");
    strlist << QString::number(deint_mode);
    SendReceiveStringList(strlist);
}

bool RemoteEncoder::CheckChannel(const QString &channel)
{
    QStringList strlist = Request("CHECK_CHANNEL");
    strlist << channel;
    if (!SendReceiveStringList(strlist, 1))
        return false;
    return strlist[0].toInt() != 0;
}

bool RemoteEncoder::ShouldSwitchToAnotherCard(const QString &channelid)
{
    QStringList strlist = Request("SHOULD_SWITCH_CARD");
    strlist << channelid;
    if (!SendReceiveStringList(strlist, 1))
        return false;
    return strlist[0].toInt() != 0;
}

bool RemoteEncoder::CheckChannelPrefix(const QString &prefix,
                                       uint &complete_valid_channel_on_rec,
                                       bool &is_extra_char_useful,
                                       QString &needed_spacer)
{
    QStringList strlist = Request("CHECK_CHANNEL_PREFIX");
    strlist << prefix;
    if (!SendReceiveStringList(strlist, 4))
        return false;

    complete_valid_channel_on_rec = static_cast<uint>(strlist[1].toInt());
    is_extra_char_useful = strlist[2].toInt() != 0;
    needed_spacer = (strlist[3] == "X") ? QString() : strlist[3];
    return strlist[0].toInt() != 0;
}

void RemoteEncoder::GetNextProgram(int direction, QString &title,
                                   QString &subtitle, QString &desc,
                                   QString &category, QString &starttime,
                                   QString &endtime, QString &callsign,
                                   QString &iconpath, QString &channelname,
                                   QString &chanid, QString &seriesid,
                                   QString &programid)
{
    QStringList strlist = Request("GET_NEXT_PROGRAM_INFO");
    strlist << channelname << chanid << QString::number(direction)
            << starttime;
    if (!SendReceiveStringList(strlist, 12))
        return;

    QString *fields[] = {&title,    &subtitle, &desc,        &category,
                         &starttime, &endtime, &callsign,    &iconpath,
                         &channelname, &chanid, &seriesid,   &programid};
    for (int i = 0; i < 12; ++i)
        *fields[i] = Unspace(strlist[i]);
}

void RemoteEncoder::GetChannelInfo(QHash<QString, QString> &infoMap,
                                   uint chanid)
{
    QStringList strlist = Request("GET_CHANNEL_INFO");
    strlist << QString::number(chanid);
    if (!SendReceiveStringList(strlist, 6))
        return;

    static const char *kKeys[] = {"chanid",  "sourceid", "callsign",
                                  "channum", "channame", "XMLTV"};
    for (int i = 0; i < 6; ++i)
        infoMap[kKeys[i]] = Unspace(strlist[i]);
    infoMap["oldchannum"] = infoMap["channum"];
}

bool RemoteEncoder::SetChannelInfo(const QHash<QString, QString> &infoMap)
{
    QStringList strlist("SET_CHANNEL_INFO");
    for (const char *key : {"chanid", "sourceid", "oldchannum", "callsign",
                            "channum", "channame", "XMLTV"})
        strlist << Spaced(infoMap.value(key));

    if (!SendReceiveStringList(strlist, 1))
        return false;
    return strlist[0].toInt() != 0;
}
