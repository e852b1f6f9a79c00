#include "programinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QVector>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "dates/zorvdate.h"
#include "logging/zorvlogging.h"
#include "network/remotefile.h"
#include "storage/storagegroup.h"
#include "programinfoupdater.h"
#include "core/zorvscheduler.h"
#include "system/zorvcommandtemplate.h"
#include "remoteutil.h"
#include "system/zorvmiscutil.h"

#define LOC QString("ProgramInfo(%1): ").arg(GetBasename())

QMutex              ProgramInfo::staticDataLock;
ProgramInfoUpdater *ProgramInfo::updater {nullptr};
// Right after the lock: the updater exists before any record is saved.
static bool s_staticsInitialised = ProgramInfo::InitStatics();

namespace
{
const char *const kCategoryTexts[] = {"", "movie", "series", "sports",
                                      "tvshow"};

// The wire separator of the protocol: a text holding it would split into
// two items and shift every later field.
const QString kSeparator = QStringLiteral("[]:[]");
const QString kSeparatorBroken = QStringLiteral("[]: []");

QString wireText(const QString &text)
{
    if (!text.contains(kSeparator))
        return text;
    QString out = text;
    while (out.contains(kSeparator))
        out.replace(kSeparator, kSeparatorBroken);
    return out;
}

QString wireTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return "4294967295";
    qint64 secs = dt.toSecsSinceEpoch();
    if (secs < 0 || secs > qint64(std::numeric_limits<uint32_t>::max()))
        return "4294967295";
    return QString::number(secs);
}

ProgramInfoType program_info_type_of_path(uint chanid, const QString &path,
                                          bool probeRemote)
{
    if (chanid)
        return kProgramInfoRecording;

    const QString lower = path.toLower();
    if (lower.startsWith("http:"))
        return kProgramInfoHttpStream;
    if (lower.startsWith("rtsp:"))
        return kProgramInfoRtspStream;
    if (lower.startsWith("dvd:") || lower.endsWith(".iso") ||
        lower.endsWith(".img") ||
        (path.startsWith("/") && QDir(path + "/VIDEO_TS").exists()))
        return kProgramInfoVideoDVD;
    if (lower.startsWith("bd:") ||
        (path.startsWith("/") && QDir(path + "/BDMV").exists()))
        return kProgramInfoVideoBD;
    if (probeRemote && lower.startsWith("zorv://"))
    {
        if (RemoteFile::Exists(path + "/VIDEO_TS"))
            return kProgramInfoVideoDVD;
        if (RemoteFile::Exists(path + "/BDMV"))
            return kProgramInfoVideoBD;
    }
    return kProgramInfoVideoFile;
}

// The wire's number forms: no number reads as 0, the value is cut to the
// field's width.
qint64 wireNumber(const QString &item)
{
    bool ok = false;
    qint64 value = item.toLongLong(&ok);
    return ok ? value : 0;
}

int wireSmall(const QString &item)
{
    bool ok = false;
    int value = item.toInt(&ok);
    return ok ? value : 0;
}

QDateTime wireDateTime(const QString &item)
{
    bool ok = false;
    uint value = item.toUInt(&ok);
    return ZorvDate::fromTime_t(ok ? value : 0);
}

QDate wireDate(const QString &item)
{
    if (item.isEmpty() || item == "0000-00-00")
        return {};
    return QDate::fromString(item, Qt::ISODate);
}
} // namespace

QString zorv_category_type_to_string(ProgramInfo::CategoryType type)
{
    if (type < ProgramInfo::kCategoryMovie || type > ProgramInfo::kCategoryTVShow)
        return QString();
    return QString::fromLatin1(kCategoryTexts[type]);
}

ProgramInfo::CategoryType string_to_zorv_category_type(const QString &text)
{
    for (int i = ProgramInfo::kCategoryMovie; i <= ProgramInfo::kCategoryTVShow; ++i)
    {
        if (text == QLatin1String(kCategoryTexts[i]))
            return ProgramInfo::CategoryType(i);
    }
    return ProgramInfo::kCategoryNone;
}

ProgramInfo::ProgramInfo(void)
{
    clear();
}

ProgramInfo::ProgramInfo(const ProgramInfo &other)
{
    clone(other, false);
    // The copy carries what clone leaves alone, and no in-use purpose.
    m_oldRecStatus = other.m_oldRecStatus;
    m_inUseForWhat.clear();
}

ProgramInfo::ProgramInfo(const QStringList &list)
{
    EmptyForWire();
    QStringList::const_iterator it = list.cbegin();
    if (!FromStringList(it, list.cend()))
        clear();
}

ProgramInfo::ProgramInfo(QStringList::const_iterator &it,
                         QStringList::const_iterator listend)
{
    EmptyForWire();
    if (!FromStringList(it, listend))
        clear();
}

ProgramInfo &ProgramInfo::operator=(const ProgramInfo &other)
{
    if (this != &other)
        clone(other, false);
    return *this;
}

ProgramInfo::~ProgramInfo() = default;

void ProgramInfo::EmptyForWire(void)
{
    m_recGroup.clear();
    m_playGroup.clear();
    m_storageGroup.clear();
    m_startTs = m_endTs = m_recStartTs = m_recEndTs = QDateTime();
    m_lastModified = m_inUseMarkTime = QDateTime();
    m_chanId = 0;
    m_catType = kCategoryNone;
    m_preferedInputId = 0;
    m_oldRecStatus = rsUnknown;
    ResetLocalState();
}

void ProgramInfo::ResetLocalState(void)
{
    m_availableStatus = asAvailable;
    m_userValue1 = -1;
    m_userValue2 = -1;
    m_userText.clear();
    m_inUseForWhat.clear();
    m_positionMapDBReplacement = nullptr;
}

void ProgramInfo::clone(const ProgramInfo &other, bool ignoreNonSerializedData)
{
    bool sameRecording = m_chanId && m_recStartTs.isValid() &&
                         m_startTs.isValid() && m_chanId == other.m_chanId &&
                         m_recStartTs == other.m_recStartTs &&
                         m_startTs == other.m_startTs;

    m_title = other.m_title;
    m_subtitle = other.m_subtitle;
    m_description = other.m_description;
    m_season = other.m_season;
    m_episode = other.m_episode;
    m_syndicatedEpisode = other.m_syndicatedEpisode;
    m_category = other.m_category;
    m_chanId = other.m_chanId;
    m_chanStr = other.m_chanStr;
    m_chanSign = other.m_chanSign;
    m_chanName = other.m_chanName;
    m_chanPlaybackFilters = other.m_chanPlaybackFilters;
    m_recGroup = other.m_recGroup;
    m_playGroup = other.m_playGroup;

    // A full local path is worth keeping against the base name or URL the
    // other side knows the same file by.
    if (!ignoreNonSerializedData || !sameRecording ||
        GetBasename() != other.GetBasename())
        m_pathname = other.m_pathname;

    m_hostname = other.m_hostname;
    m_storageGroup = other.m_storageGroup;
    m_seriesId = other.m_seriesId;
    m_programId = other.m_programId;
    m_inetRef = other.m_inetRef;
    m_catType = other.m_catType;
    m_recPriority = other.m_recPriority;
    m_filesize = other.m_filesize;
    m_startTs = other.m_startTs;
    m_endTs = other.m_endTs;
    m_recStartTs = other.m_recStartTs;
    m_recEndTs = other.m_recEndTs;
    m_stars = other.m_stars;
    m_year = other.m_year;
    m_partNumber = other.m_partNumber;
    m_partTotal = other.m_partTotal;
    m_originalAirDate = other.m_originalAirDate;
    m_lastModified = other.m_lastModified;
    m_inUseMarkTime = ZorvDate::current().addSecs(-4 * 60 * 60);

    m_recStatus = other.m_recStatus;
    m_preferedInputId = other.m_preferedInputId;
    m_recPriority2 = other.m_recPriority2;
    m_recordId = other.m_recordId;
    m_parentId = other.m_parentId;
    m_recType = other.m_recType;
    m_dupIn = other.m_dupIn;
    m_dupMethod = other.m_dupMethod;
    m_sourceId = other.m_sourceId;
    m_inputId = other.m_inputId;
    m_cardId = other.m_cardId;
    m_findId = other.m_findId;
    m_programFlags = other.m_programFlags;
    m_properties = other.m_properties;

    if (!ignoreNonSerializedData)
    {
        m_userValue1 = other.m_userValue1;
        m_userValue2 = other.m_userValue2;
        m_userText = other.m_userText;
        m_availableStatus = other.m_availableStatus;
        m_inUseForWhat = other.m_inUseForWhat;
        m_positionMapDBReplacement = other.m_positionMapDBReplacement;
    }

    Detach();
}

// Every text gets storage of its own, so the record can go to another
// thread while the source lives on.
void ProgramInfo::Detach(void)
{
    for (QString *text : {&m_title, &m_subtitle, &m_description,
                          &m_syndicatedEpisode, &m_category, &m_chanStr,
                          &m_chanSign, &m_chanName, &m_chanPlaybackFilters,
                          &m_recGroup, &m_playGroup, &m_pathname, &m_hostname,
                          &m_storageGroup, &m_seriesId, &m_programId,
                          &m_inetRef, &m_userText, &m_inUseForWhat})
    {
        *text = QString(text->constData(), text->size());
    }
}

void ProgramInfo::clear(void)
{
    m_title.clear();
    m_subtitle.clear();
    m_description.clear();
    m_season = 0;
    m_episode = 0;
    m_syndicatedEpisode.clear();
    m_category.clear();
    m_recPriority = 0;
    m_chanId = 0;
    m_chanStr.clear();
    m_chanSign.clear();
    m_chanName.clear();
    m_chanPlaybackFilters.clear();
    m_recGroup = "Default";
    m_playGroup = "Default";
    m_pathname.clear();
    m_hostname.clear();
    m_storageGroup = "Default";
    m_seriesId.clear();
    m_programId.clear();
    m_inetRef.clear();
    m_catType = kCategoryNone;
    m_filesize = 0;

    QDateTime now = ZorvDate::current(true);
    m_startTs = m_endTs = m_recStartTs = m_recEndTs = now;
    m_stars = 0.0F;
    m_originalAirDate = QDate();
    m_lastModified = now;
    m_inUseMarkTime = now.addSecs(-4 * 60 * 60);
    m_preferedInputId = 0;
    m_recPriority2 = 0;
    m_recordId = 0;
    m_parentId = 0;
    m_sourceId = 0;
    m_inputId = 0;
    m_cardId = 0;
    m_findId = 0;
    m_programFlags = 0;
    m_properties = 0;
    m_year = 0;
    m_partNumber = 0;
    m_partTotal = 0;
    m_recStatus = rsUnknown;
    m_oldRecStatus = rsUnknown;
    m_recType = kNotRecording;
    m_dupIn = kDupsInAll;
    m_dupMethod = kDupCheckSubtitleAndDescription;
    ResetLocalState();
}

void ProgramInfo::ToStringList(QStringList &list) const
{
    auto group = [](const QString &g) {
        return g.isEmpty() ? QString("Default") : wireText(g);
    };

    list << wireText(m_title);
    list << wireText(m_subtitle);
    list << wireText(m_description);
    list << QString::number(m_season);
    list << QString::number(m_episode);
    list << wireText(m_syndicatedEpisode);
    list << wireText(m_category);
    list << QString::number(m_chanId);
    list << wireText(m_chanStr);
    list << wireText(m_chanSign);
    list << wireText(m_chanName);
    list << wireText(m_pathname);
    list << QString::number(m_filesize);
    list << wireTime(m_startTs);
    list << wireTime(m_endTs);
    list << QString::number(m_findId);
    list << wireText(m_hostname);
    list << QString::number(m_sourceId);
    list << QString::number(m_cardId);
    list << QString::number(m_inputId);
    list << QString::number(m_recPriority);
    list << QString::number(int(m_recStatus));
    list << QString::number(m_recordId);
    list << QString::number(uint(m_recType));
    list << QString::number(uint(m_dupIn));
    list << QString::number(uint(m_dupMethod));
    list << wireTime(m_recStartTs);
    list << wireTime(m_recEndTs);
    list << QString::number(m_programFlags);
    list << group(m_recGroup);
    list << wireText(m_chanPlaybackFilters);
    list << wireText(m_seriesId);
    list << wireText(m_programId);
    list << wireText(m_inetRef);
    list << wireTime(m_lastModified);
    list << QString::number(double(m_stars), 'g', 6);
    list << m_originalAirDate.toString(Qt::ISODate);
    list << group(m_playGroup);
    list << QString::number(m_recPriority2);
    list << QString::number(m_parentId);
    list << group(m_storageGroup);
    list << QString::number(GetAudioProperties());
    list << QString::number(GetVideoProperties());
    list << QString::number(GetSubtitleType());
    list << QString::number(m_year);
    list << QString::number(m_partNumber);
    list << QString::number(m_partTotal);
}

bool ProgramInfo::FromStringList(QStringList::const_iterator &it,
                                 const QStringList::const_iterator &listend)
{
    const QString failure = LOC + "FromStringList, not enough items in list.";
    const uint oldChanId = m_chanId;
    const QDateTime oldRecStart = m_recStartTs;

    QStringList::const_iterator end = listend;
    bool shortList = false;
    auto next = [&]() -> QString {
        if (it == end)
        {
            shortList = true;
            return QString();
        }
        return *(it++);
    };

    // Each field is stored as soon as its item is read; a short list
    // clears the record afterwards.
#define NEXT_OR_FAIL(stmt) \
    do { QString item = next(); if (shortList) goto fail; stmt; } while (0)

    uint audio = 0;
    uint video = 0;
    uint subtitle = 0;

    NEXT_OR_FAIL(m_title = item);
    NEXT_OR_FAIL(m_subtitle = item);
    NEXT_OR_FAIL(m_description = item);
    NEXT_OR_FAIL(m_season = uint32_t(wireNumber(item)));
    NEXT_OR_FAIL(m_episode = uint32_t(wireNumber(item)));
    NEXT_OR_FAIL(m_syndicatedEpisode = item);
    NEXT_OR_FAIL(m_category = item);
    NEXT_OR_FAIL(m_chanId = uint32_t(wireNumber(item)));
    NEXT_OR_FAIL(m_chanStr = item);
    NEXT_OR_FAIL(m_chanSign = item);
    NEXT_OR_FAIL(m_chanName = item);
    NEXT_OR_FAIL(m_pathname = item);
    NEXT_OR_FAIL(m_filesize = uint64_t(wireNumber(item)));
    NEXT_OR_FAIL(m_startTs = wireDateTime(item));
    NEXT_OR_FAIL(m_endTs = wireDateTime(item));
    NEXT_OR_FAIL(m_findId = uint32_t(wireNumber(item)));
    NEXT_OR_FAIL(m_hostname = item);
    NEXT_OR_FAIL(m_sourceId = uint32_t(wireNumber(item)));
    NEXT_OR_FAIL(m_cardId = uint32_t(wireNumber(item)));
    NEXT_OR_FAIL(m_inputId = uint32_t(wireNumber(item)));
    NEXT_OR_FAIL(m_recPriority = int32_t(wireNumber(item)));
    NEXT_OR_FAIL(m_recStatus = RecStatusTypes(int8_t(wireSmall(item))));
    NEXT_OR_FAIL(m_recordId = uint32_t(wireNumber(item)));
    NEXT_OR_FAIL(m_recType = RecordingTypes(uint8_t(wireSmall(item))));
    NEXT_OR_FAIL(m_dupIn = RecordingDupInTypes(uint8_t(wireSmall(item))));
    NEXT_OR_FAIL(m_dupMethod = RecordingDupMethodType(uint8_t(wireSmall(item))));
    NEXT_OR_FAIL(m_recStartTs = wireDateTime(item));
    NEXT_OR_FAIL(m_recEndTs = wireDateTime(item));
    NEXT_OR_FAIL(m_programFlags = uint32_t(wireNumber(item)));
    NEXT_OR_FAIL(m_recGroup = item);
    NEXT_OR_FAIL(m_chanPlaybackFilters = item);
    NEXT_OR_FAIL(m_seriesId = item);
    NEXT_OR_FAIL(m_programId = item);
    NEXT_OR_FAIL(m_inetRef = item);
    NEXT_OR_FAIL(m_lastModified = wireDateTime(item));
    NEXT_OR_FAIL(m_stars = item.toFloat());
    NEXT_OR_FAIL(m_originalAirDate = wireDate(item));
    NEXT_OR_FAIL(m_playGroup = item);
    NEXT_OR_FAIL(m_recPriority2 = int32_t(wireNumber(item)));
    NEXT_OR_FAIL(m_parentId = uint32_t(wireNumber(item)));
    NEXT_OR_FAIL(m_storageGroup = item);
    NEXT_OR_FAIL(audio = uint(wireNumber(item)));
    NEXT_OR_FAIL(video = uint(wireNumber(item)));
    NEXT_OR_FAIL(subtitle = uint(wireNumber(item)));
    SetProperties(audio, video, subtitle);
    NEXT_OR_FAIL(m_year = uint16_t(wireNumber(item)));
    NEXT_OR_FAIL(m_partNumber = uint16_t(wireNumber(item)));
    NEXT_OR_FAIL(m_partTotal = uint16_t(wireNumber(item)));
#undef NEXT_OR_FAIL

    if (!(oldChanId && oldRecStart.isValid() && m_chanId == oldChanId &&
          m_recStartTs == oldRecStart))
        ResetLocalState();
    return true;

  fail:
    LOG(VB_GENERAL, LOG_ERR, failure);
    clear();
    it = end;
    return false;
}

void ProgramInfo::SetProperties(uint audio, uint video, uint subtitle)
{
    // Unmasked, as the guide rows are packed: only what fits survives.
    m_properties = uint16_t(audio | (video << 6) | (subtitle << 13));
}

QString ProgramInfo::toString(Verbosity v, QString sep, QString grp) const
{
    switch (v)
    {
        case kVerbosityFull:
            return LOC + "channame(" + m_chanName + ") startts(" +
                   m_startTs.toString(Qt::TextDate) + ") endts(" +
                   m_endTs.toString(Qt::TextDate) + ")\n" +
                   "             recstartts(" +
                   m_recStartTs.toString(Qt::TextDate) + ") recendts(" +
                   m_recEndTs.toString(Qt::TextDate) + ")\n" +
                   "             title(" + m_title + ")";
        case kVerbosityTitles:
        {
            QString str = m_title.contains(' ') ? grp + m_title + grp : m_title;
            if (!m_subtitle.isEmpty())
                str += sep + (m_subtitle.contains(' ')
                              ? grp + m_subtitle + grp : m_subtitle);
            return str;
        }
        case kVerbosityRecordingKey:
            return QString("%1 at %2").arg(m_chanId)
                .arg(ZorvDate::toString(m_recStartTs, ZorvDate::kFormatISO));
        case kVerbositySchedulingKey:
            return QString("%1 @ %2").arg(m_chanId)
                .arg(ZorvDate::toString(m_startTs, ZorvDate::kFormatISO));
    }
    return QString();
}

QString ProgramInfo::i18n(const QString &msg)
{
    static QMutex *s_tableLock = new QMutex;
    static bool s_tableDone = false;
    {
        QMutexLocker locker(s_tableLock);
        if (!s_tableDone)
        {
            // Registers the names the database stores, for translation.
            static const char *const kTable[][2] = {
                {"RTjpeg/MPEG-4", "Recording Profile RTjpeg/MPEG-4"},
                {"MPEG-2", "Recording Profile MPEG-2"},
                {"Medium Quality", "Recording Profile Medium Quality"},
                {"Low Quality", "Recording Profile Low Quality"},
                {"Live TV", "Recording Profile Live TV"},
                {"High Quality", "Recording Profile High Quality"},
                {"Default", "Recording Profile Default"},
                {"USB MPEG-4 Encoder (Plextor ConvertX, etc)",
                 "Recording Profile Group Name"},
                {"Transcoders", "Recording Profile Group Name"},
                {"Software Encoders (V4L based)", "Recording Profile Group Name"},
                {"MPEG-2 Encoders (PVR-x50, PVR-500)",
                 "Recording Profile Group Name"},
                {"HDHomeRun Recorders", "Recording Profile Group Name"},
                {"HD-PVR Recorders", "Recording Profile Group Name"},
                {"Hardware MJPEG Encoders (Matrox G200-TV, Miro DC10, etc)",
                 "Recording Profile Group Name"},
                {"Hardware HDTV", "Recording Profile Group Name"},
                {"Hardware DVB Encoders", "Recording Profile Group Name"},
                {"Freebox Input", "Recording Profile Group Name"},
                {"FireWire Input", "Recording Profile Group Name"},
                {"CRC IP Recorders", "Recording Profile Group Name"},
                {"Deleted", "Recording Group Deleted"},
                {"Default", "Recording Group Default"},
                {"Live TV", "Recording Group Live TV"},
                {"All", "Recording Group All Programs -- short form"},
                {"All Programs", "Recording Group All Programs"},
                {"All Programs - %1",
                 "Show all programs from a specific recording group"},
                {"DB Backups", "Storage Group Name"},
                {"Thumbnails", "Storage Group Name"},
                {"Live TV", "Storage Group Name"},
                {"Default", "Storage Group Name"},
                {"Default", "Playback Group Name"},
            };
            for (const auto &entry : kTable)
                QCoreApplication::translate("QObject", entry[0], entry[1]);
            s_tableDone = true;
        }
    }

    QByteArray msgArr = msg.toLatin1();
    QString text = QCoreApplication::translate("QObject", msgArr.constData());
    // An untranslated name comes back as the caller's own text, so
    // characters Latin-1 cannot hold survive.
    if (text.toLatin1() == msgArr)
        return msg;
    return text;
}

bool ProgramInfo::InitStatics(void)
{
    QMutexLocker locker(&staticDataLock);
    if (!updater)
        updater = new ProgramInfoUpdater();
    return true;
}

QString ProgramInfo::GetBasename(void) const
{
    return m_pathname.section('/', -1);
}

bool ProgramInfo::IsLocal(void) const
{
    return m_pathname.startsWith("/") ||
           (m_pathname.size() >= 2 && m_pathname.at(1) == ':');
}

void ProgramInfo::SetPathname(const QString &pn) const
{
    m_pathname = QString(pn.constData(), pn.size());
    SetProgramInfoType(program_info_type_of_path(m_chanId, m_pathname, false));
}

ProgramInfoType ProgramInfo::DiscoverProgramInfoType(void) const
{
    return program_info_type_of_path(m_chanId, m_pathname, true);
}

void ProgramInfo::SetTitle(const QString &t)
{
    m_title = QString(t.constData(), t.size());
}

uint ProgramInfo::GetStars(uint range) const
{
    // Out-of-range ratings come from the wire unclamped; converting them
    // to an unsigned number as they are would be undefined.
    float stars = m_stars;
    if (std::isnan(stars) || stars < 0.0F)
        stars = 0.0F;
    else if (stars > 1.0F)
        stars = 1.0F;
    return uint(double(stars) * range + 0.5);
}

uint16_t ProgramInfo::GetYearOfInitialRelease(void) const
{
    if (m_year)
        return m_year;
    if (m_originalAirDate.isValid())
        return uint16_t(m_originalAirDate.year());
    return 0;
}

QString ProgramInfo::GetScheduledStartTime(uint32_t format) const
{
    return ZorvDate::toString(m_startTs, format);
}

QString ProgramInfo::GetScheduledEndTime(uint32_t format) const
{
    return ZorvDate::toString(m_endTs, format);
}

QString ProgramInfo::GetRecordingStartTime(uint32_t format) const
{
    return ZorvDate::toString(m_recStartTs, format);
}

QString ProgramInfo::GetRecordingEndTime(uint32_t format) const
{
    return ZorvDate::toString(m_recEndTs, format);
}

QString ProgramInfo::GetLastModifiedTime(uint32_t format) const
{
    return ZorvDate::toString(m_lastModified, format);
}

void ProgramInfo::SetFlagging(bool on)
{
    set_flag(m_programFlags, kFlagCommFlagged, on);
}

void ProgramInfo::SetEditing(bool on)
{
    set_flag(m_programFlags, kFlagEditing, on);
}

void ProgramInfo::SetReactivated(bool on)
{
    set_flag(m_programFlags, kFlagReactivate, on);
}

void ProgramInfo::SetIgnoreBookmark(bool on)
{
    set_flag(m_programFlags, kFlagIgnoreBookmark, on);
}

QString SkipTypeToString(int flags)
{
    auto tr = [](const char *text) {
        return QCoreApplication::translate("QObject", text);
    };
    if (flags == -2)
        return tr("Commercial Free");
    if (flags == -1)
        return tr("Use Global Setting");

    QString text = QString("0x%1").arg(uint(flags), 3, 16, QChar('0'));
    bool blank = flags & 0x1;
    bool scene = flags & 0x2;
    bool logo = flags & 0x4;
    if (blank && scene && logo)
        text = tr("All Available Methods");
    else if (blank && scene)
        text = tr("Blank Frame + Scene Change");
    else if (blank && logo)
        text = tr("Blank Frame + Logo Detection");
    else if (scene && logo)
        text = tr("Scene Change + Logo Detection");
    else if (blank)
        text = tr("Blank Frame Detection");
    else if (scene)
        text = tr("Scene Change Detection");
    else if (logo)
        text = tr("Logo Detection");

    if (flags & 0x100)
        text = tr("Experimental") + ": " + text;
    else if (flags & 0x200)
        text = tr("Pre & Post Roll") + ": " + text;
    return text;
}

std::deque<int> GetPreferredSkipTypeCombinations(void)
{
    return {7, 1, 3, 2, 4, 0x105, 0x203};
}

// ------------------------------------------------------------ marks, maps

PMapDBReplacement::PMapDBReplacement(void) : m_lock(new QMutex())
{
}

PMapDBReplacement::~PMapDBReplacement(void)
{
    delete m_lock;
}

namespace
{
// Where one record's marks or map rows live: a recording by channel and
// start, any other file by its storage-group relative path.
struct RowKey
{
    bool          video {false};
    QString       where;       // without "WHERE", placeholders bound below
    MSqlBindings  binds;
};

RowKey MarkupKey(const ProgramInfo &pginfo)
{
    RowKey key;
    key.video = pginfo.IsVideo();
    if (key.video)
    {
        key.where = "filename = :PATH";
        key.binds[":PATH"] = StorageGroup::GetRelativePathname(pginfo.GetPathname());
    }
    else
    {
        key.where = "chanid = :CHANID AND starttime = :STARTTIME";
        key.binds[":CHANID"] = pginfo.GetChanID();
        key.binds[":STARTTIME"] = pginfo.GetRecordingStartTime();
    }
    return key;
}

QString MarkTable(const RowKey &key)
{
    return key.video ? "filemarkup" : "recordedmarkup";
}

QString SeekTable(const RowKey &key)
{
    return key.video ? "filemarkup" : "recordedseek";
}

bool IsDuplicateRow(const MSqlQuery &query)
{
    return query.lastError().nativeErrorCode() == "1062";
}

// One save that replaces rows, as a unit: the written table is locked for
// the whole save on a connection of its own, so no reader sees half a list;
// the rows the save may replace are kept first and put back when a
// statement fails for another reason than a duplicate row. The tables are
// MyISAM, so a crash of the process or server mid-save is not covered.
class AtomicRowSave
{
  public:
    AtomicRowSave(const QString &table, const RowKey &key,
                  const QString &columns)
        : m_query(MSqlQuery::InitCon(MSqlQuery::kSeparateConnection)),
          m_table(table), m_key(key), m_columns(columns)
    {
        if (!m_query.exec(QString("LOCK TABLES %1 WRITE").arg(m_table)))
            ZorvDB::DBError("lock " + m_table, m_query);
        else
            m_locked = true;

        m_query.prepare(QString("SELECT %1 FROM %2 WHERE %3")
                            .arg(m_columns, m_table, m_key.where));
        m_query.bindValues(m_key.binds);
        if (!m_query.exec())
        {
            ZorvDB::DBError("snapshot " + m_table, m_query);
            m_snapshotOk = false;
            return;
        }
        int count = m_columns.count(',') + 1;
        while (m_query.next())
        {
            QVariantList row;
            for (int i = 0; i < count; ++i)
                row << m_query.value(i);
            m_snapshot << row;
        }
    }

    ~AtomicRowSave()
    {
        if (m_locked && !m_query.exec("UNLOCK TABLES"))
            ZorvDB::DBError("unlock " + m_table, m_query);
    }

    AtomicRowSave(const AtomicRowSave &) = delete;
    AtomicRowSave &operator=(const AtomicRowSave &) = delete;

    MSqlQuery &Query(void) { return m_query; }
    bool IsConnected(void) const { return m_query.isConnected(); }

    // Puts the rows back as they were when the save began.
    void Restore(void)
    {
        if (!m_snapshotOk)
            return;
        m_query.prepare(QString("DELETE FROM %1 WHERE %2")
                            .arg(m_table, m_key.where));
        m_query.bindValues(m_key.binds);
        if (!m_query.exec())
        {
            ZorvDB::DBError("restore " + m_table, m_query);
            return;
        }
        QStringList columns = m_columns.split(',');
        QStringList places;
        for (int i = 0; i < columns.size(); ++i)
            places << QString(":C%1").arg(i);
        for (const QVariantList &row : qAsConst(m_snapshot))
        {
            m_query.prepare(QString("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(m_table, m_columns, places.join(",")));
            for (int i = 0; i < row.size(); ++i)
                m_query.bindValue(places[i], row[i]);
            if (!m_query.exec())
                ZorvDB::DBError("restore " + m_table, m_query);
        }
    }

  private:
    MSqlQuery          m_query;
    QString            m_table;
    RowKey             m_key;
    QString            m_columns;
    QList<QVariantList> m_snapshot;
    bool               m_locked {false};
    bool               m_snapshotOk {true};
};

QString MarkColumns(const RowKey &key)
{
    return key.video ? "filename,mark,type,`offset`"
                     : "chanid,starttime,mark,type,data";
}

QString SeekColumns(const RowKey &key)
{
    return key.video ? "filename,mark,type,`offset`"
                     : "chanid,starttime,mark,type,`offset`";
}

// Deletes the record's marks of these types on the save's connection.
bool DeleteMarkTypes(MSqlQuery &query, const RowKey &key,
                     const QList<MarkTypes> &types, const char *what)
{
    QStringList list;
    for (MarkTypes type : types)
        list << QString::number(int(type));
    query.prepare(QString("DELETE FROM %1 WHERE %2 AND type IN (%3)")
                      .arg(MarkTable(key), key.where, list.join(",")));
    query.bindValues(key.binds);
    if (!query.exec())
    {
        ZorvDB::DBError(what, query);
        return false;
    }
    return true;
}

// Inserts the marks; false when a row failed for another reason than
// being there already.
bool InsertMarks(MSqlQuery &query, const RowKey &key, const MarkMap &marks,
                 MarkTypes type, int64_t min_frame, int64_t max_frame)
{
    QString statement = key.video
        ? "INSERT INTO filemarkup (filename, mark, type) "
          "VALUES (:PATH, :MARK, :TYPE)"
        : "INSERT INTO recordedmarkup (chanid, starttime, mark, type) "
          "VALUES (:CHANID, :STARTTIME, :MARK, :TYPE)";
    query.prepare(statement);
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
    {
        uint64_t frame = it.key();
        if ((min_frame >= 0 && frame < uint64_t(min_frame)) ||
            (max_frame >= 0 && frame > uint64_t(max_frame)))
            continue;
        MarkTypes stored = (type == MARK_ALL) ? it.value() : type;
        query.bindValues(key.binds);
        query.bindValue(":MARK", quint64(frame));
        query.bindValue(":TYPE", int(stored));
        if (!query.exec())
        {
            ZorvDB::DBError("SaveMarkupMap inserting", query);
            if (!IsDuplicateRow(query))
                return false;
        }
    }
    return true;
}

// A recording's marks need its recorded row; false stores nothing.
bool HasRecordedRow(const ProgramInfo &pginfo)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT starttime FROM recorded "
                  "WHERE chanid = :CHANID AND starttime = :STARTTIME");
    query.bindValue(":CHANID", pginfo.GetChanID());
    query.bindValue(":STARTTIME", pginfo.GetRecordingStartTime());
    if (!query.exec())
    {
        ZorvDB::DBError("SaveMarkupMap checking record table", query);
        return false;
    }
    return query.next();
}

void QueryMarks(const RowKey &key, MarkMap &marks, MarkTypes type, bool merge)
{
    if (!merge)
        marks.clear();
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("SELECT mark, type FROM %1 WHERE %2 AND type = :TYPE "
                          "ORDER BY mark").arg(MarkTable(key), key.where));
    query.bindValues(key.binds);
    query.bindValue(":TYPE", int(type));
    if (!query.exec())
    {
        ZorvDB::DBError("QueryMarkupMap", query);
        return;
    }
    while (query.next())
        marks[query.value(0).toULongLong()] = MarkTypes(query.value(1).toInt());
}

// Replaces the marks of types with marks (stored with their own types),
// as one unit.
void ReplaceMarks(const ProgramInfo &pginfo, const QList<MarkTypes> &types,
                  const MarkMap &marks, const char *deleteWhat)
{
    RowKey key = MarkupKey(pginfo);
    if (!key.video && !HasRecordedRow(pginfo))
        return;
    AtomicRowSave save(MarkTable(key), key, MarkColumns(key));
    if (!DeleteMarkTypes(save.Query(), key, types, deleteWhat) ||
        !InsertMarks(save.Query(), key, marks, MARK_ALL, -1, -1))
        save.Restore();
}
} // namespace

void ProgramInfo::ClearMarkupMap(MarkTypes type, int64_t min_frame,
                                 int64_t max_frame) const
{
    RowKey key = MarkupKey(*this);
    QString where = key.where;
    // Integers only: the bounds are the one part written into the text.
    if (min_frame >= 0)
        where += QString(" AND mark >= %1").arg(min_frame);
    if (max_frame >= 0)
        where += QString(" AND mark <= %1").arg(max_frame);
    if (type != MARK_ALL)
        where += " AND type = :TYPE";

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("DELETE FROM %1 WHERE %2").arg(MarkTable(key), where));
    query.bindValues(key.binds);
    if (type != MARK_ALL)
        query.bindValue(":TYPE", int(type));
    if (!query.exec())
        ZorvDB::DBError("ClearMarkupMap deleting", query);
}

void ProgramInfo::SaveMarkupMap(const MarkMap &marks, MarkTypes type,
                                int64_t min_frame, int64_t max_frame) const
{
    RowKey key = MarkupKey(*this);
    if (!key.video && !HasRecordedRow(*this))
        return;
    AtomicRowSave save(MarkTable(key), key, MarkColumns(key));
    if (!InsertMarks(save.Query(), key, marks, type, min_frame, max_frame))
        save.Restore();
}

void ProgramInfo::QueryMarkupMap(MarkMap &marks, MarkTypes type,
                                 bool merge) const
{
    QueryMarks(MarkupKey(*this), marks, type, merge);
}

void ProgramInfo::QueryMarkupMap(const QString &video_pathname, MarkMap &marks,
                                 MarkTypes type, bool merge)
{
    RowKey key;
    key.video = true;
    key.where = "filename = :PATH";
    key.binds[":PATH"] = video_pathname;
    QueryMarks(key, marks, type, merge);
}

void ProgramInfo::QueryMarkupMap(uint chanid, const QDateTime &recstartts,
                                 MarkMap &marks, MarkTypes type, bool merge)
{
    RowKey key;
    key.where = "chanid = :CHANID AND starttime = :STARTTIME";
    key.binds[":CHANID"] = chanid;
    key.binds[":STARTTIME"] = recstartts;
    QueryMarks(key, marks, type, merge);
}

bool ProgramInfo::QueryMarkupFlag(MarkTypes type) const
{
    MarkMap flags;
    QueryMarkupMap(flags, type);
    return flags.contains(0);
}

void ProgramInfo::SaveMarkupFlag(MarkTypes type) const
{
    MarkMap flag;
    flag[0] = type;
    ReplaceMarks(*this, {type}, flag, "SaveMarkupFlag deleting");
}

void ProgramInfo::ClearMarkupFlag(MarkTypes type) const
{
    ClearMarkupMap(type);
}

bool ProgramInfo::QueryCutList(MarkMap &delMap, bool loadAutosave) const
{
    if (!loadAutosave)
    {
        QueryMarkupMap(delMap, MARK_CUT_START);
        QueryMarkupMap(delMap, MARK_CUT_END, true);
        QueryMarkupMap(delMap, MARK_PLACEHOLDER, true);
        return !delMap.isEmpty();
    }

    MarkMap autosave;
    QueryMarkupMap(autosave, MARK_TMP_CUT_START);
    QueryMarkupMap(autosave, MARK_TMP_CUT_END, true);
    QueryMarkupMap(autosave, MARK_PLACEHOLDER, true);
    delMap.clear();
    for (auto it = autosave.cbegin(); it != autosave.cend(); ++it)
    {
        MarkTypes type = it.value();
        if (type == MARK_TMP_CUT_START)
            type = MARK_CUT_START;
        else if (type == MARK_TMP_CUT_END)
            type = MARK_CUT_END;
        delMap[it.key()] = type;
    }
    return !delMap.isEmpty();
}

void ProgramInfo::SaveCutList(const MarkMap &delMap, bool isAutoSave) const
{
    QList<MarkTypes> types {MARK_PLACEHOLDER, MARK_TMP_CUT_START,
                            MARK_TMP_CUT_END};
    if (!isAutoSave)
        types << MARK_CUT_START << MARK_CUT_END;

    MarkMap copy;
    for (auto it = delMap.cbegin(); it != delMap.cend(); ++it)
    {
        MarkTypes type = it.value();
        if (isAutoSave && type == MARK_CUT_START)
            type = MARK_TMP_CUT_START;
        else if (isAutoSave && type == MARK_CUT_END)
            type = MARK_TMP_CUT_END;
        copy[it.key()] = type;
    }
    ReplaceMarks(*this, types, copy, "SaveCutList deleting");

    if (IsRecording())
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("UPDATE recorded SET cutlist = :CUTLIST "
                      "WHERE chanid = :CHANID AND starttime = :STARTTIME");
        query.bindValue(":CUTLIST", delMap.isEmpty() ? 0 : 1);
        query.bindValue(":CHANID", m_chanId);
        query.bindValue(":STARTTIME", m_recStartTs);
        if (!query.exec())
            ZorvDB::DBError("cutlist flag update", query);
    }
}

void ProgramInfo::QueryCommBreakList(MarkMap &frames) const
{
    QueryMarkupMap(frames, MARK_COMM_START);
    QueryMarkupMap(frames, MARK_COMM_END, true);
}

void ProgramInfo::SaveCommBreakList(const MarkMap &frames) const
{
    ReplaceMarks(*this, {MARK_COMM_START, MARK_COMM_END}, frames,
                 "SaveCommBreakList deleting");
}

void ProgramInfo::QueryPositionMap(frm_offset_map_t &posMap,
                                   MarkTypes type) const
{
    if (m_positionMapDBReplacement)
    {
        QMutexLocker locker(m_positionMapDBReplacement->m_lock);
        posMap = m_positionMapDBReplacement->m_maps[type];
        return;
    }

    posMap.clear();
    RowKey key = MarkupKey(*this);
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("SELECT mark, `offset` FROM %1 WHERE %2 AND type = :TYPE")
                      .arg(SeekTable(key), key.where));
    query.bindValues(key.binds);
    query.bindValue(":TYPE", int(type));
    if (!query.exec())
    {
        ZorvDB::DBError("QueryPositionMap", query);
        return;
    }
    while (query.next())
        posMap[query.value(0).toULongLong()] = query.value(1).toULongLong();
}

void ProgramInfo::ClearPositionMap(MarkTypes type) const
{
    if (m_positionMapDBReplacement)
    {
        // Only this type, as in the database: clearing one map must not
        // lose another's.
        QMutexLocker locker(m_positionMapDBReplacement->m_lock);
        m_positionMapDBReplacement->m_maps.remove(type);
        return;
    }

    RowKey key = MarkupKey(*this);
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("DELETE FROM %1 WHERE %2 AND type = :TYPE")
                      .arg(SeekTable(key), key.where));
    query.bindValues(key.binds);
    query.bindValue(":TYPE", int(type));
    if (!query.exec())
        ZorvDB::DBError("clear position map", query);
}

void ProgramInfo::SavePositionMap(frm_offset_map_t &posMap, MarkTypes type,
                                  int64_t min_frame, int64_t max_frame) const
{
    auto within = [&](uint64_t frame) {
        return (min_frame < 0 || frame >= uint64_t(min_frame)) &&
               (max_frame < 0 || frame <= uint64_t(max_frame));
    };

    if (m_positionMapDBReplacement)
    {
        QMutexLocker locker(m_positionMapDBReplacement->m_lock);
        frm_offset_map_t &stored = m_positionMapDBReplacement->m_maps[type];
        if (min_frame < 0 && max_frame < 0)
        {
            stored.clear();
        }
        else
        {
            for (auto it = stored.begin(); it != stored.end(); )
                it = within(it.key()) ? stored.erase(it) : it + 1;
        }
        for (auto it = posMap.cbegin(); it != posMap.cend(); ++it)
            if (within(it.key()))
                stored[it.key()] = it.value();
        return;
    }

    RowKey key = MarkupKey(*this);
    RowKey typed = key;
    typed.where += " AND type = :TYPE";
    typed.binds[":TYPE"] = int(type);

    QString bounds;
    if (min_frame >= 0)
        bounds += " AND mark >= :MIN_FRAME ";
    if (max_frame >= 0)
        bounds += " AND mark <= :MAX_FRAME ";

    AtomicRowSave save(SeekTable(key), typed, SeekColumns(key));
    MSqlQuery &query = save.Query();
    query.prepare(QString("DELETE FROM %1 WHERE %2%3;")
                      .arg(SeekTable(key), typed.where, bounds));
    query.bindValues(typed.binds);
    if (min_frame >= 0)
        query.bindValue(":MIN_FRAME", quint64(min_frame));
    if (max_frame >= 0)
        query.bindValue(":MAX_FRAME", quint64(max_frame));
    if (!query.exec())
    {
        ZorvDB::DBError("position map clear", query);
        save.Restore();
        return;
    }

    QString statement = key.video
        ? "INSERT INTO filemarkup (filename, mark, type, `offset`) "
          "VALUES (:PATH, :MARK, :TYPE, :OFFSET)"
        : "INSERT INTO recordedseek (chanid, starttime, mark, type, `offset`) "
          "VALUES (:CHANID, :STARTTIME, :MARK, :TYPE, :OFFSET)";
    query.prepare(statement);
    for (auto it = posMap.cbegin(); it != posMap.cend(); ++it)
    {
        if (!within(it.key()))
            continue;
        query.bindValues(typed.binds);
        query.bindValue(":MARK", quint64(it.key()));
        query.bindValue(":OFFSET", quint64(it.value()));
        if (!query.exec())
        {
            ZorvDB::DBError("position map insert", query);
            save.Restore();
            return;
        }
    }
}

void ProgramInfo::SavePositionMapDelta(frm_offset_map_t &posMap,
                                       MarkTypes type) const
{
    if (m_positionMapDBReplacement)
    {
        QMutexLocker locker(m_positionMapDBReplacement->m_lock);
        frm_offset_map_t &stored = m_positionMapDBReplacement->m_maps[type];
        for (auto it = posMap.cbegin(); it != posMap.cend(); ++it)
            stored[it.key()] = it.value();
        return;
    }

    RowKey key = MarkupKey(*this);
    // A frame stored already takes the new offset, and the later entries
    // are still written, as in the in-memory replacement.
    QString statement = key.video
        ? "INSERT INTO filemarkup (filename, mark, type, `offset`) "
          "VALUES (:PATH, :MARK, :TYPE, :OFFSET)"
        : "INSERT INTO recordedseek (chanid, starttime, mark, type, `offset`) "
          "VALUES (:CHANID, :STARTTIME, :MARK, :TYPE, :OFFSET) "
          "ON DUPLICATE KEY UPDATE `offset` = VALUES(`offset`)";
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(statement);
    for (auto it = posMap.cbegin(); it != posMap.cend(); ++it)
    {
        query.bindValues(key.binds);
        query.bindValue(":TYPE", int(type));
        query.bindValue(":MARK", quint64(it.key()));
        query.bindValue(":OFFSET", quint64(it.value()));
        if (!query.exec())
        {
            ZorvDB::DBError("delta position map insert", query);
            return;
        }
    }
}

uint64_t ProgramInfo::QueryLastFrameInPosMap(void) const
{
    frm_offset_map_t map;
    for (MarkTypes type : {MARK_GOP_BYFRAME, MARK_GOP_START, MARK_KEYFRAME})
    {
        QueryPositionMap(map, type);
        if (!map.isEmpty())
            return map.lastKey();
    }
    return 0;
}

// ---------------------------------------------------------- stored state

namespace
{
void QueueNotice(const ProgramInfo &pginfo, PINoticeType type,
                 uint64_t filesize = 0)
{
    if (ProgramInfo::updater)
        ProgramInfo::updater->QueueNotice(pginfo.GetChanID(),
                                          pginfo.GetRecordingStartTime(),
                                          type, filesize);
}

// Writes one statement against the recording's row.
bool UpdateRecorded(const ProgramInfo &pginfo, const QString &set,
                    const MSqlBindings &values, const char *what,
                    bool withRule = false)
{
    MSqlQuery query(MSqlQuery::InitCon());
    QString where = "WHERE chanid = :CHANID AND starttime = :STARTTIME";
    if (withRule)
        where += " AND recordid = :RECORDID";
    query.prepare(QString("UPDATE recorded SET %1 %2").arg(set, where));
    query.bindValues(values);
    query.bindValue(":CHANID", pginfo.GetChanID());
    query.bindValue(":STARTTIME", pginfo.GetRecordingStartTime());
    if (withRule)
        query.bindValue(":RECORDID", pginfo.GetRecordingRuleID());
    if (!query.exec())
    {
        if (what)
            ZorvDB::DBError(what, query);
        return false;
    }
    return true;
}

// One column of the recording's row, or nothing.
QVariant QueryRecorded(const ProgramInfo &pginfo, const QString &column)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("SELECT %1 FROM recorded "
                          "WHERE chanid = :CHANID AND starttime = :STARTTIME")
                      .arg(column));
    query.bindValue(":CHANID", pginfo.GetChanID());
    query.bindValue(":STARTTIME", pginfo.GetRecordingStartTime());
    if (query.exec() && query.next())
        return query.value(0);
    return QVariant();
}

void RecomputeEditing(uint32_t &flags)
{
    set_flag(flags, kFlagEditing,
             (flags & kFlagEditingNow) || (flags & kFlagCutList));
}
} // namespace

void ProgramInfo::SaveFilesize(uint64_t fsize)
{
    m_filesize = fsize;
    UpdateRecorded(*this, "filesize = :FILESIZE",
                   {{":FILESIZE", quint64(fsize)}}, "File size update");
    QueueNotice(*this, kPINoticeFileSize, fsize);
}

uint64_t ProgramInfo::QueryFilesize(void) const
{
    QVariant v = QueryRecorded(*this, "filesize");
    return v.isValid() ? v.toULongLong() : m_filesize;
}

uint ProgramInfo::QueryMplexID(void) const
{
    if (!m_chanId)
        return 0;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT mplexid FROM channel WHERE chanid = :CHANID");
    query.bindValue(":CHANID", m_chanId);
    if (!query.exec())
    {
        ZorvDB::DBError("QueryMplexID", query);
        return 0;
    }
    if (!query.next())
        return 0;
    uint mplexid = query.value(0).toUInt();
    // 32767 is how the channel table says "none".
    return mplexid == 32767 ? 0 : mplexid;
}

void ProgramInfo::SaveBookmark(uint64_t frame)
{
    MarkMap bookmark;
    if (frame)
        bookmark[frame] = MARK_BOOKMARK;
    ReplaceMarks(*this, {MARK_BOOKMARK}, bookmark, "SaveBookmark deleting");

    if (IsRecording())
    {
        UpdateRecorded(*this, "bookmark = :BOOKMARKFLAG, bookmarkupdate = NOW()",
                       {{":BOOKMARKFLAG", frame != 0}}, "bookmark flag update");
    }
    set_flag(m_programFlags, kFlagBookmark, frame != 0);
    QueueNotice(*this, kPINoticeChanged);
}

uint64_t ProgramInfo::QueryBookmark(void) const
{
    if (m_programFlags & kFlagIgnoreBookmark)
        return 0;
    MarkMap marks;
    QueryMarkupMap(marks, MARK_BOOKMARK);
    return marks.isEmpty() ? 0 : marks.firstKey();
}

uint64_t ProgramInfo::QueryBookmark(uint chanid, const QDateTime &recstartts)
{
    MarkMap marks;
    QueryMarkupMap(chanid, recstartts, marks, MARK_BOOKMARK);
    return marks.isEmpty() ? 0 : marks.firstKey();
}

QDateTime ProgramInfo::QueryBookmarkTimeStamp(void) const
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT bookmarkupdate FROM recorded "
                  "WHERE chanid = :CHANID AND starttime = :STARTTIME");
    query.bindValue(":CHANID", m_chanId);
    query.bindValue(":STARTTIME", m_recStartTs);
    if (!query.exec())
    {
        ZorvDB::DBError("ProgramInfo::GetBookmarkTimeStamp()", query);
        return QDateTime();
    }
    if (!query.next())
        return QDateTime();
    return ZorvDate::as_utc(query.value(0).toDateTime());
}

QStringList ProgramInfo::QueryDVDBookmark(const QString &serialid) const
{
    QStringList fields;
    if (m_programFlags & kFlagIgnoreBookmark)
        return fields;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT dvdstate, title, framenum, audionum, subtitlenum "
                  "FROM dvdbookmark WHERE serialid = :SERIALID");
    query.bindValue(":SERIALID", serialid);
    if (!query.exec() || !query.next())
        return fields;
    QString state = query.value(0).toString();
    if (!state.isEmpty())
        return {state};
    return {query.value(1).toString(), query.value(2).toString(),
            query.value(3).toString(), query.value(4).toString()};
}

void ProgramInfo::SaveDVDBookmark(const QStringList &fields) const
{
    // Without a serial id and a name there is nothing to name the row by.
    if (fields.size() < 2)
        return;
    const QString serialid = fields[0];
    const QString name = fields[1];

    MSqlQuery query(MSqlQuery::InitCon());
    if (fields.size() == 3)
    {
        query.prepare("INSERT IGNORE INTO dvdbookmark (serialid, name) "
                      "VALUES (:SERIALID, :NAME)");
        query.bindValue(":SERIALID", serialid);
        query.bindValue(":NAME", name);
        if (!query.exec())
            ZorvDB::DBError("SetDVDBookmark inserting", query);

        query.prepare("UPDATE dvdbookmark SET dvdstate = :STATE, "
                      "timestamp = NOW() WHERE serialid = :SERIALID");
        query.bindValue(":STATE", fields[2]);
        query.bindValue(":SERIALID", serialid);
    }
    else
    {
        query.prepare("DELETE FROM dvdbookmark WHERE serialid = :SERIALID");
        query.bindValue(":SERIALID", serialid);
    }
    if (!query.exec())
        ZorvDB::DBError("SetDVDBookmark updating", query);
}

ProgramInfo::CategoryType ProgramInfo::QueryCategoryType(void) const
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT category_type FROM recordedprogram "
                  "WHERE chanid = :CHANID AND starttime = :STARTTIME");
    query.bindValue(":CHANID", m_chanId);
    query.bindValue(":STARTTIME", m_startTs);
    if (query.exec() && query.next())
        return string_to_zorv_category_type(query.value(0).toString());
    return kCategoryNone;
}

void ProgramInfo::SaveWatched(bool watchedFlag)
{
    if (IsRecording())
    {
        if (UpdateRecorded(*this, "watched = :WATCHEDFLAG",
                           {{":WATCHEDFLAG", watchedFlag}}, "Set watched flag"))
            UpdateLastDelete(watchedFlag);
    }
    else if (IsVideoFile())
    {
        QString path = m_pathname;
        if (path.startsWith("zorv://"))
            path = QUrl(path).path().mid(1);
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("UPDATE videometadata SET watched = :WATCHEDFLAG "
                      "WHERE title = :TITLE AND subtitle = :SUBTITLE "
                      "AND filename = :FILENAME");
        query.bindValue(":WATCHEDFLAG", watchedFlag);
        // A null text would bind as NULL, which equals nothing.
        query.bindValue(":TITLE", m_title.isNull() ? QString("") : m_title);
        query.bindValue(":SUBTITLE", m_subtitle.isNull() ? QString("") : m_subtitle);
        query.bindValue(":FILENAME", path);
        if (!query.exec())
            ZorvDB::DBError("Set watched flag", query);
    }
    set_flag(m_programFlags, kFlagWatched, watchedFlag);
    QueueNotice(*this, kPINoticeChanged);
}

bool ProgramInfo::QueryIsEditing(void) const
{
    QVariant v = QueryRecorded(*this, "editing");
    return v.isValid() ? v.toBool() : (m_programFlags & kFlagEditingNow);
}

void ProgramInfo::SaveEditing(bool edit)
{
    UpdateRecorded(*this, "editing = :EDIT", {{":EDIT", edit}},
                   "Edit status update");
    set_flag(m_programFlags, kFlagEditingNow, edit);
    RecomputeEditing(m_programFlags);
    QueueNotice(*this, kPINoticeChanged);
}

void ProgramInfo::SaveDeletePendingFlag(bool deleteFlag)
{
    UpdateRecorded(*this, "deletepending = :DELETEFLAG, duplicate = 0",
                   {{":DELETEFLAG", deleteFlag}}, "SaveDeletePendingFlag");
    set_flag(m_programFlags, kFlagDeletePending, deleteFlag);
    if (!deleteFlag)
        QueueNotice(*this, kPINoticeAdded);
    QueueNotice(*this, kPINoticeChanged);
}

TranscodingStatuses ProgramInfo::QueryTranscodeStatus(void) const
{
    QVariant v = QueryRecorded(*this, "transcoded");
    return v.isValid() ? TranscodingStatuses(v.toUInt()) : kTranscodingNotTranscoded;
}

void ProgramInfo::SaveTranscodeStatus(TranscodingStatuses trans)
{
    UpdateRecorded(*this, "transcoded = :VALUE", {{":VALUE", uint(trans)}},
                   "Transcoded status update");
    set_flag(m_programFlags, kFlagTranscoded, trans == kTranscodingComplete);
    QueueNotice(*this, kPINoticeChanged);
}

void ProgramInfo::SaveCommFlagged(CommFlagStatuses flag)
{
    UpdateRecorded(*this, "commflagged = :FLAG", {{":FLAG", int(flag)}},
                   "Commercial Flagged status update");
    set_flag(m_programFlags, kFlagCommFlagged, flag == kCommFlagDone);
    set_flag(m_programFlags, kFlagCommFlagRunning, flag == kCommFlagProcessing);
    RecomputeEditing(m_programFlags);
    QueueNotice(*this, kPINoticeChanged);
}

void ProgramInfo::SavePreserve(bool preserveEpisode)
{
    if (UpdateRecorded(*this, "preserve = :PRESERVE",
                       {{":PRESERVE", preserveEpisode}}, "PreserveEpisode update"))
        UpdateLastDelete(false);
    set_flag(m_programFlags, kFlagPreserved, preserveEpisode);
    QueueNotice(*this, kPINoticeChanged);
}

void ProgramInfo::SaveAutoExpire(AutoExpireTypes autoExpire, bool updateDelete)
{
    if (UpdateRecorded(*this, "autoexpire = :AUTOEXPIRE",
                       {{":AUTOEXPIRE", uint(autoExpire)}}, "AutoExpire update") &&
        updateDelete)
        UpdateLastDelete(true);
    set_flag(m_programFlags, kFlagAutoExpire, autoExpire != kDisableAutoExpire);
    QueueNotice(*this, kPINoticeChanged);
}

void ProgramInfo::UpdateLastDelete(bool setTime) const
{
    MSqlQuery query(MSqlQuery::InitCon());
    if (setTime)
    {
        QDateTime now = ZorvDate::current();
        qint64 delay = m_recStartTs.secsTo(now) / 3600;
        if (delay > 200)
            delay = 200;
        else if (delay <= 0)
            delay = 1;
        query.prepare("UPDATE record SET last_delete = :TIME, "
                      "avg_delay = (avg_delay * 3 + :DELAY) / 4 "
                      "WHERE recordid = :RECORDID");
        query.bindValue(":TIME", now);
        query.bindValue(":DELAY", int(delay));
    }
    else
    {
        query.prepare("UPDATE record SET last_delete = '0000-00-00 00:00:00' "
                      "WHERE recordid = :RECORDID");
    }
    query.bindValue(":RECORDID", m_recordId);
    if (!query.exec())
        ZorvDB::DBError("Update last_delete", query);
}

AutoExpireTypes ProgramInfo::QueryAutoExpire(void) const
{
    QVariant v = QueryRecorded(*this, "autoexpire");
    return v.isValid() ? AutoExpireTypes(v.toUInt()) : kDisableAutoExpire;
}

void ProgramInfo::SaveSeasonEpisode(uint seas, uint ep)
{
    if (UpdateRecorded(*this, "season = :SEASON, episode = :EPISODE",
                       {{":SEASON", seas}, {":EPISODE", ep}},
                       "SaveSeasonEpisode", true))
        QueueNotice(*this, kPINoticeChanged);
}

void ProgramInfo::SaveInetRef(const QString &inet)
{
    UpdateRecorded(*this, "inetref = :INETREF", {{":INETREF", inet}},
                   nullptr, true);
    QueueNotice(*this, kPINoticeChanged);
}

QString ProgramInfo::QueryRecordingGroupPassword(const QString &group)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT password FROM recgrouppassword "
                  "WHERE recgroup = :GROUP");
    query.bindValue(":GROUP", group);
    if (query.exec() && query.next())
        return query.value(0).toString();
    return QString();
}

QString ProgramInfo::QueryRecordingGroup(void) const
{
    QVariant v = QueryRecorded(*this, "recgroup");
    return v.isValid() ? v.toString() : m_recGroup;
}

uint ProgramInfo::QueryTranscoderID(void) const
{
    QVariant v = QueryRecorded(*this, "transcoder");
    return v.isValid() ? v.toUInt() : 0;
}

void ProgramInfo::SendUpdateEvent(void)
{
    QueueNotice(*this, kPINoticeChanged);
}

void ProgramInfo::SendAddedEvent(void) const
{
    QueueNotice(*this, kPINoticeAdded);
}

void ProgramInfo::SendDeletedEvent(void) const
{
    QueueNotice(*this, kPINoticeDeleted);
}

// ------------------------------------------------------ stream attributes

namespace
{
// Adds one attribute mark of a recording; data null for none.
void InsertAttributeMark(const ProgramInfo &pginfo, uint64_t frame,
                         MarkTypes type, const QVariant &data, const char *what)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("INSERT INTO recordedmarkup (chanid, starttime, mark, type, data) "
                  "VALUES (:CHANID, :STARTTIME, :MARK, :TYPE, :DATA)");
    query.bindValue(":CHANID", pginfo.GetChanID());
    query.bindValue(":STARTTIME", pginfo.GetRecordingStartTime());
    query.bindValue(":MARK", quint64(frame));
    query.bindValue(":TYPE", int(type));
    query.bindValue(":DATA", data);
    if (!query.exec())
        ZorvDB::DBError(what, query);
}

// Replaces the recording's one total of this type, as a unit.
void ReplaceTotal(const ProgramInfo &pginfo, MarkTypes type, uint value,
                  const char *deleteWhat, const char *insertWhat)
{
    RowKey key = MarkupKey(pginfo);
    RowKey typed = key;
    typed.where += " AND type = :TYPE";
    typed.binds[":TYPE"] = int(type);
    AtomicRowSave save("recordedmarkup", typed, MarkColumns(key));
    MSqlQuery &query = save.Query();
    query.prepare("DELETE FROM recordedmarkup WHERE " + typed.where);
    query.bindValues(typed.binds);
    if (!query.exec())
    {
        ZorvDB::DBError(deleteWhat, query);
        save.Restore();
        return;
    }
    query.prepare("INSERT INTO recordedmarkup (chanid, starttime, mark, type, data) "
                  "VALUES (:CHANID, :STARTTIME, 0, :TYPE, :DATA)");
    query.bindValues(typed.binds);
    query.bindValue(":DATA", value);
    if (!query.exec())
    {
        ZorvDB::DBError(insertWhat, query);
        save.Restore();
    }
}

// The value (or aspect type) that covered most frames: each row spans to
// the next row of its own type; a group without any span ranks last.
bool WeightedWinner(MSqlQuery &query, const QString &typeWhere, bool byType,
                    const ProgramInfo *pginfo, uint chanid,
                    const QDateTime &start, uint &winner)
{
    query.prepare("SELECT type, mark, data FROM recordedmarkup "
                  "WHERE chanid = :CHANID AND starttime = :STARTTIME AND " +
                  typeWhere + " ORDER BY type, mark");
    query.bindValue(":CHANID", pginfo ? pginfo->GetChanID() : chanid);
    query.bindValue(":STARTTIME", pginfo ? pginfo->GetRecordingStartTime() : start);
    if (!query.exec())
        return false;

    struct Row { int type; uint64_t mark; uint data; };
    QVector<Row> rows;
    while (query.next())
        rows.append({query.value(0).toInt(), query.value(1).toULongLong(),
                     query.value(2).toUInt()});

    QVector<uint> order;                 // groups in the order first seen
    QHash<uint, uint64_t> sums;
    QHash<uint, bool> spanned;
    for (int i = 0; i < rows.size(); ++i)
    {
        uint group = byType ? uint(rows[i].type) : rows[i].data;
        if (!sums.contains(group))
        {
            order << group;
            sums[group] = 0;
            spanned[group] = false;
        }
        for (int j = i + 1; j < rows.size() && rows[j].type == rows[i].type; ++j)
        {
            if (rows[j].mark > rows[i].mark)
            {
                sums[group] += rows[j].mark - rows[i].mark;
                spanned[group] = true;
                break;
            }
        }
    }
    if (order.isEmpty())
        return false;
    winner = order.first();
    bool best = spanned[winner];
    uint64_t bestSum = sums[winner];
    for (uint group : order)
    {
        if ((spanned[group] && !best) ||
            (spanned[group] == best && sums[group] > bestSum))
        {
            winner = group;
            best = spanned[group];
            bestSum = sums[group];
        }
    }
    return true;
}

uint load_markup_datum(MarkTypes type, uint chanid, const QDateTime &recstartts)
{
    MSqlQuery query(MSqlQuery::InitCon());
    uint winner = 0;
    if (!WeightedWinner(query, QString("type = %1").arg(int(type)), false,
                        nullptr, chanid, recstartts, winner))
    {
        if (query.lastError().isValid())
            ZorvDB::DBError("load_markup_datum", query);
        return 0;
    }
    return winner;
}
} // namespace

void ProgramInfo::SaveAspect(uint64_t frame, MarkTypes type, uint customAspect)
{
    if (!IsRecording())
        return;
    InsertAttributeMark(*this, frame, type,
                        type == MARK_ASPECT_CUSTOM ? QVariant(customAspect)
                                                   : QVariant(QVariant::UInt),
                        "aspect ratio change insert");
}

void ProgramInfo::SaveFrameRate(uint64_t frame, uint framerate)
{
    if (!IsRecording())
        return;
    InsertAttributeMark(*this, frame, MARK_VIDEO_RATE, framerate,
                        "Frame rate insert");
}

void ProgramInfo::SaveResolution(uint64_t frame, uint width, uint height)
{
    if (!IsRecording())
        return;
    InsertAttributeMark(*this, frame, MARK_VIDEO_WIDTH, width, "Resolution insert");
    InsertAttributeMark(*this, frame, MARK_VIDEO_HEIGHT, height, "Resolution insert");
}

void ProgramInfo::SaveTotalDuration(int64_t duration)
{
    if (!IsRecording())
        return;
    ReplaceTotal(*this, MARK_DURATION_MS, uint32_t(duration / 1000),
                 "Duration delete", "Duration insert");
}

void ProgramInfo::SaveTotalFrames(int64_t frames)
{
    if (!IsRecording())
        return;
    ReplaceTotal(*this, MARK_TOTAL_FRAMES, uint32_t(frames),
                 "Frames delete", "Total Frames insert");
}

void ProgramInfo::SaveVideoProperties(uint mask, uint video_property_flags)
{
    if (!IsRecording())
        return;
    LOG(VB_RECORD, LOG_INFO, QString("SaveVideoProperties(0x%1, 0x%2)")
        .arg(mask, 2, 16, QChar('0')).arg(video_property_flags, 2, 16, QChar('0')));

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE recordedprogram SET videoprop = "
                  "((videoprop + 0) & :OTHERFLAGS) | :FLAGS "
                  "WHERE chanid = :CHANID AND starttime = :STARTTIME");
    query.bindValue(":OTHERFLAGS", ~mask);
    query.bindValue(":FLAGS", video_property_flags);
    query.bindValue(":CHANID", m_chanId);
    query.bindValue(":STARTTIME", m_startTs);
    if (!query.exec())
    {
        ZorvDB::DBError("SaveVideoProperties", query);
        return;
    }
    uint video = video_property_flags | (GetVideoProperties() & ~mask);
    SetProperties(GetAudioProperties(), video, GetSubtitleType());
    SendUpdateEvent();
}

uint ProgramInfo::QueryAverageWidth(void) const
{
    return load_markup_datum(MARK_VIDEO_WIDTH, m_chanId, m_recStartTs);
}

uint ProgramInfo::QueryAverageHeight(void) const
{
    return load_markup_datum(MARK_VIDEO_HEIGHT, m_chanId, m_recStartTs);
}

uint ProgramInfo::QueryAverageFrameRate(void) const
{
    return load_markup_datum(MARK_VIDEO_RATE, m_chanId, m_recStartTs);
}

MarkTypes ProgramInfo::QueryAverageAspectRatio(void) const
{
    MSqlQuery query(MSqlQuery::InitCon());
    uint winner = 0;
    if (!WeightedWinner(query, QString("type >= %1 AND type <= %2")
                                   .arg(int(MARK_ASPECT_4_3))
                                   .arg(int(MARK_ASPECT_CUSTOM)),
                        true, this, 0, QDateTime(), winner))
    {
        if (query.lastError().isValid())
            ZorvDB::DBError("QueryAverageAspectRatio", query);
        return MARK_UNSET;
    }
    return MarkTypes(winner);
}

int64_t ProgramInfo::QueryTotalDuration(void) const
{
    if (gCoreContext && gCoreContext->IsDatabaseIgnored())
        return 0;
    return int64_t(uint64_t(load_markup_datum(MARK_DURATION_MS, m_chanId,
                                              m_recStartTs)) * 1000);
}

int64_t ProgramInfo::QueryTotalFrames(void) const
{
    return load_markup_datum(MARK_TOTAL_FRAMES, m_chanId, m_recStartTs);
}

// ------------------------------------------------- recording identity

const QString ProgramInfo::kFromRecordedQuery =
    "SELECT r.title,            r.subtitle,     r.description,     "  // 0-2
    "       r.season,           r.episode,      r.category,        "  // 3-5
    "       r.chanid,           c.channum,      c.callsign,        "  // 6-8
    "       c.name,             c.outputfilters,r.recgroup,        "  // 9-11
    "       r.playgroup,        r.storagegroup, r.basename,        "  // 12-14
    "       r.hostname,         r.recpriority,  r.seriesid,        "  // 15-17
    "       r.programid,        r.inetref,      r.filesize,        "  // 18-20
    "       r.progstart,        r.progend,      r.stars,           "  // 21-23
    "       r.starttime,        r.endtime,      p.airdate+0,       "  // 24-26
    "       r.originalairdate,  r.lastmodified, r.recordid,        "  // 27-29
    "       c.commmethod,       r.commflagged,  r.previouslyshown, "  // 30-32
    "       r.transcoder,       r.transcoded,   r.deletepending,   "  // 33-35
    "       r.preserve,         r.cutlist,      r.autoexpire,      "  // 36-38
    "       r.editing,          r.bookmark,     r.watched,         "  // 39-41
    "       p.audioprop+0,      p.videoprop+0,  p.subtitletypes+0, "  // 42-44
    "       r.findid,           rec.dupin,      rec.dupmethod,     "  // 45-47
    "       p.syndicatedepisodenumber, p.partnumber, p.parttotal   "  // 48-50
    "FROM recorded AS r "
    "LEFT JOIN channel AS c "
    "ON (r.chanid    = c.chanid) "
    "LEFT JOIN recordedprogram AS p "
    "ON (r.chanid    = p.chanid AND "
    "    r.progstart = p.starttime) "
    "LEFT JOIN record AS rec "
    "ON (r.recordid  = rec.recordid) ";

namespace
{
// Ratings outside 0 to 1 come from old rows and hand-edited guides.
float clamp_stars(float stars)
{
    if (std::isnan(stars) || stars < 0.0F)
        return 0.0F;
    return stars > 1.0F ? 1.0F : stars;
}

// The flags a recorded row stores, from the columns of kFromRecordedQuery;
// other bits stay as they are.
void set_recorded_row_flags(uint32_t &flags, const MSqlQuery &query)
{
    set_flag(flags, kFlagChanCommFree, query.value(30).toInt() == -2);
    set_flag(flags, kFlagCommFlagged, query.value(31).toInt() == 1);
    set_flag(flags, kFlagCommFlagRunning, query.value(31).toInt() == 2);
    set_flag(flags, kFlagRepeat, query.value(32).toBool());
    set_flag(flags, kFlagTranscoded, query.value(34).toInt() == 1);
    set_flag(flags, kFlagDeletePending, query.value(35).toBool());
    set_flag(flags, kFlagPreserved, query.value(36).toBool());
    set_flag(flags, kFlagCutList, query.value(37).toBool());
    set_flag(flags, kFlagAutoExpire, query.value(38).toBool());
    set_flag(flags, kFlagEditingNow, query.value(39).toBool());
    set_flag(flags, kFlagBookmark, query.value(40).toBool());
    set_flag(flags, kFlagWatched, query.value(41).toBool());
}

// Air dates before 1940 are placeholders of the listings, not dates.
QDate sane_air_date(const QDate &date)
{
    if (date.isValid() && date < QDate(1940, 1, 1))
        return QDate();
    return date;
}
} // namespace

ProgramInfo::ProgramInfo(uint chanid, const QDateTime &recstartts)
{
    EmptyForWire();
    LoadProgramFromRecorded(chanid, recstartts);
}

QString ProgramInfo::MakeUniqueKey(uint chanid, const QDateTime &recstartts)
{
    // Keys are compared as text, so the same instant must always give the
    // same digits whatever zone the caller's time is held in.
    return QString("%1_%2").arg(chanid)
        .arg(recstartts.toUTC().toString(Qt::ISODate));
}

bool ProgramInfo::ExtractKey(const QString &uniquekey, uint &chanid,
                             QDateTime &recstartts)
{
    QStringList parts = uniquekey.split('_', Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return false;
    chanid = parts[0].toUInt();
    recstartts = ZorvDate::fromString(parts[1]);
    return chanid && recstartts.isValid();
}

bool ProgramInfo::ExtractKeyFromPathname(const QString &pathname, uint &chanid,
                                         QDateTime &recstartts)
{
    QString basename = pathname.section('/', -1);
    if (basename.isEmpty())
        return false;

    QStringList parts = basename.split('_', Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return false;

    chanid = parts[0].toUInt();
    if (!chanid)
        return false;

    recstartts = ZorvDate::fromString(parts[1].section('.', 0, 0));
    return recstartts.isValid();
}

bool ProgramInfo::QueryKeyFromPathname(const QString &pathname, uint &chanid,
                                       QDateTime &recstartts)
{
    QString basename = pathname.section('/', -1);
    if (basename.isEmpty())
        return false;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT chanid, starttime FROM recorded "
                  "WHERE basename = :BASENAME");
    query.bindValue(":BASENAME", basename);
    if (query.exec() && query.next())
    {
        chanid = query.value(0).toUInt();
        recstartts = ZorvDate::as_utc(query.value(1).toDateTime());
        return true;
    }

    return ExtractKeyFromPathname(pathname, chanid, recstartts);
}

bool ProgramInfo::LoadProgramFromRecorded(uint chanid,
                                          const QDateTime &recstartts)
{
    if (!chanid || !recstartts.isValid())
    {
        clear();
        return false;
    }

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(kFromRecordedQuery +
                  "WHERE r.chanid    = :CHANID AND "
                  "      r.starttime = :RECSTARTTS");
    query.bindValue(":CHANID", chanid);
    query.bindValue(":RECSTARTTS", recstartts);
    if (!query.exec())
    {
        ZorvDB::DBError("LoadProgramFromRecorded", query);
        clear();
        return false;
    }
    if (!query.next())
    {
        clear();
        return false;
    }

    bool is_reload = (m_chanId == chanid) && (m_recStartTs == recstartts);
    if (!is_reload)
    {
        // Nothing of the recording held before may survive into this one.
        m_catType = kCategoryNone;
        m_inUseMarkTime = ZorvDate::current().addSecs(-4 * 60 * 60);
        m_recType = kNotRecording;
        m_oldRecStatus = rsUnknown;
        m_preferedInputId = 0;
        m_recPriority2 = 0;
        m_parentId = 0;
        m_sourceId = 0;
        m_inputId = 0;
        m_cardId = 0;
        ResetLocalState();
    }

    m_title = query.value(0).toString();
    m_subtitle = query.value(1).toString();
    m_description = query.value(2).toString();
    m_season = query.value(3).toUInt();
    m_episode = query.value(4).toUInt();
    m_syndicatedEpisode = query.value(48).toString();
    m_category = query.value(5).toString();

    m_chanId = chanid;
    m_chanStr = QString("#%1").arg(m_chanId);
    m_chanSign = m_chanStr;
    m_chanName = m_chanStr;
    m_chanPlaybackFilters = QString();
    if (!query.value(7).toString().isEmpty())
    {
        // The channel row still exists.
        m_chanStr = query.value(7).toString();
        m_chanSign = query.value(8).toString();
        m_chanName = query.value(9).toString();
        m_chanPlaybackFilters = query.value(10).toString();
    }

    m_recGroup = query.value(11).toString();
    m_playGroup = query.value(12).toString();

    // A reload keeps a full path or URL the caller has set meanwhile, as
    // long as it still names the stored file.
    QString new_basename = query.value(14).toString();
    if ((GetBasename() != new_basename) || !is_reload)
    {
        if (is_reload)
        {
            LOG(VB_FILE, LOG_INFO, LOC +
                QString("Updated pathname '%1':'%2' -> '%3'")
                    .arg(m_pathname, GetBasename(), new_basename));
        }
        SetPathname(new_basename);
    }

    m_hostname = query.value(15).toString();
    m_storageGroup = query.value(13).toString();
    m_seriesId = query.value(17).toString();
    m_programId = query.value(18).toString();
    m_inetRef = query.value(19).toString();
    m_recPriority = query.value(16).toInt();
    m_filesize = query.value(20).toULongLong();
    m_startTs = ZorvDate::as_utc(query.value(21).toDateTime());
    m_endTs = ZorvDate::as_utc(query.value(22).toDateTime());
    m_recStartTs = ZorvDate::as_utc(query.value(24).toDateTime());
    m_recEndTs = ZorvDate::as_utc(query.value(25).toDateTime());
    m_stars = clamp_stars(query.value(23).toFloat());
    m_year = uint16_t(query.value(26).toUInt());
    m_partNumber = uint16_t(query.value(49).toUInt());
    m_partTotal = uint16_t(query.value(50).toUInt());
    m_originalAirDate = query.value(27).toDate();
    m_lastModified = ZorvDate::as_utc(query.value(28).toDateTime());

    m_recStatus = rsRecorded;

    m_recordId = query.value(29).toUInt();
    m_findId = query.value(45).toUInt();
    m_dupIn = RecordingDupInTypes(uint8_t(query.value(46).toUInt()));
    m_dupMethod = RecordingDupMethodType(uint8_t(query.value(47).toUInt()));

    uint32_t flags = m_programFlags;
    set_recorded_row_flags(flags, query);
    set_flag(flags, kFlagEditing,
             flags & (kFlagEditingNow | kFlagCommFlagRunning));
    m_programFlags = flags;

    SetProperties(query.value(42).toUInt(), query.value(43).toUInt(),
                  query.value(44).toUInt());

    m_originalAirDate = sane_air_date(m_originalAirDate);

    return true;
}

bool ProgramInfo::Reload(void)
{
    ProgramInfo fresh(m_chanId, m_recStartTs);
    if (!fresh.GetChanID())
        return false;
    clone(fresh, true);
    return true;
}

// -------------------------------------------- recording files and URLs

QString ProgramInfo::CreateRecordBasename(const QString &ext) const
{
    QString starts = ZorvDate::toString(m_recStartTs, ZorvDate::kFormatFileName);
    return QString("%1_%2.%3").arg(m_chanId).arg(starts, ext);
}

void ProgramInfo::SetAvailableStatus(AvailableStatusTypes status,
                                     const QString &where)
{
    (void)where;
    if (status != m_availableStatus && VERBOSE_LEVEL_CHECK(VB_GUI, LOG_INFO))
    {
        LOG(VB_GUI, LOG_INFO,
            toString(kVerbosityTitles) + QString(": %1 -> %2")
                .arg(::toString(m_availableStatus), ::toString(status)));
    }
    m_availableStatus = status;
}

bool ProgramInfo::SaveBasename(const QString &basename)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE recorded SET basename = :BASENAME "
                  "WHERE chanid = :CHANID AND starttime = :STARTTIME");
    query.bindValue(":BASENAME", basename);
    query.bindValue(":CHANID", m_chanId);
    query.bindValue(":STARTTIME", m_recStartTs);
    if (!query.exec())
    {
        ZorvDB::DBError("SetRecordBasename", query);
        return false;
    }

    SetPathname(basename);
    SendUpdateEvent();
    return true;
}

QString ProgramInfo::QueryBasename(void) const
{
    QString basename = GetBasename();
    if (!basename.isEmpty())
        return basename;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT basename FROM recorded "
                  "WHERE chanid = :CHANID AND starttime = :STARTTIME");
    query.bindValue(":CHANID", m_chanId);
    query.bindValue(":STARTTIME", m_recStartTs);
    if (!query.exec())
    {
        ZorvDB::DBError("QueryBasename", query);
        return QString();
    }
    if (query.next())
        return query.value(0).toString();

    LOG(VB_GENERAL, LOG_INFO,
        QString("QueryBasename found no entry for %1 @ %2")
            .arg(m_chanId).arg(m_recStartTs.toString(Qt::ISODate)));
    return QString();
}

namespace
{
// The local file of a video named "zorv://[group@]host[:port]/path", or
// an empty text when it cannot be found here.
QString local_file_of_video_url(const QString &url)
{
    QString path = QUrl(url).path();
    // A parent segment would lead the lookup out of the group's
    // directories.
    if (path.split('/').contains(".."))
        return QString();

    QString authority = url.mid(7).section('/', 0, 0);
    QStringList parts = authority.split(':', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();

    QStringList hostParts = parts[0].split('@', Qt::SkipEmptyParts);
    QString group;
    QString host;
    if (hostParts.size() == 1)
    {
        host = hostParts[0];
    }
    else if (hostParts.size() == 2)
    {
        group = hostParts[0];
        host = hostParts[1];
    }
    else
    {
        return QString();
    }

    // The URL's path is relative to the group's directories; with its
    // leading slash it would be taken for a local absolute path.
    int skip = 0;
    while (skip < path.size() && path.at(skip) == '/')
        ++skip;
    StorageGroup sgroup(group, host);
    QString local = sgroup.FindFile(path.mid(skip));
    if (!local.isEmpty() && sgroup.FileExists(local))
        return local;
    return QString();
}
} // namespace

QString ProgramInfo::GetPlaybackURL(bool checkMaster,
                                    bool forceCheckLocal) const
{
    if (IsVideoDVD() || IsVideoBD())
        return m_pathname;

    QString basename = QueryBasename();
    if (basename.isEmpty())
        return QString();

    bool checklocal = !gCoreContext->GetNumSetting("AlwaysStreamFiles", 0) ||
                      forceCheckLocal;

    if (IsVideo())
    {
        if (!m_pathname.startsWith("zorv://", Qt::CaseInsensitive) ||
            !checklocal)
            return m_pathname;
        QString local = local_file_of_video_url(m_pathname);
        return local.isEmpty() ? m_pathname : local;
    }

    if (checklocal)
    {
        // Every host's directories of the group, as seen from this machine.
        StorageGroup sgroup(m_storageGroup);
        QString local = sgroup.FindFile(basename);
        if (!local.isEmpty())
        {
            LOG(VB_FILE, LOG_INFO, LOC +
                QString("GetPlaybackURL: File is local: '%1'").arg(local));
            return local;
        }
        if (m_hostname == gCoreContext->GetHostName())
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("GetPlaybackURL: '%1' should be local, but it can "
                        "not be found.").arg(basename));
            return QString("GetPlaybackURL/UNABLE/TO/FIND/LOCAL/FILE/ON/%1/%2")
                .arg(m_hostname, basename);
        }
    }

    if (checkMaster && gCoreContext->GetNumSetting("MasterBackendOverride", 0) &&
        RemoteCheckFile(this, false))
    {
        QString url = ZorvCoreContext::GenZorvURL(
            gCoreContext->GetSetting("MasterServerIP"),
            gCoreContext->GetSetting("MasterServerPort").toInt(), basename);
        LOG(VB_FILE, LOG_INFO, LOC +
            QString("GetPlaybackURL: Found @ '%1'").arg(url));
        return url;
    }

    QString url = ZorvCoreContext::GenZorvURL(
        gCoreContext->GetBackendServerIP(m_hostname),
        gCoreContext->GetSettingOnHost("BackendServerPort", m_hostname).toInt(),
        basename);
    LOG(VB_FILE, LOG_INFO, LOC +
        QString("GetPlaybackURL: Using default of: '%1'").arg(url));
    return url;
}

bool ProgramInfo::IsFileReadable(void) const
{
    if (IsLocal() && QFileInfo(m_pathname).isReadable())
        return true;

    // The type bits stay as they are: the record still names the same file.
    if (!IsZorvStream())
        m_pathname = GetPlaybackURL(true, false);

    if (IsZorvStream())
        return RemoteCheckFile(this, true);

    if (IsLocal())
        return QFileInfo(m_pathname).isReadable();

    return false;
}

QString ProgramInfo::DiscoverRecordingDirectory(void) const
{
    if (!IsLocal())
    {
        if (!gCoreContext->IsBackend())
            return QString();
        QString path = GetPlaybackURL(false, true);
        if (path.startsWith("/"))
            return QFileInfo(path).path();
        return QString();
    }

    QFileInfo testFile(m_pathname);
    if (testFile.exists() || (gCoreContext->GetHostName() == m_hostname))
    {
        // The recording belongs here, so its directory is worth finding
        // even when the file itself is gone.
        if (testFile.exists())
        {
            if (testFile.isSymLink())
                testFile.setFile(getSymlinkTarget(m_pathname, nullptr, 255));
            if (testFile.isFile())
                return testFile.path();
            if (testFile.isDir())
                return testFile.filePath();
        }
        else
        {
            testFile.setFile(testFile.absolutePath());
            if (testFile.exists())
            {
                if (testFile.isSymLink())
                {
                    testFile.setFile(getSymlinkTarget(testFile.filePath(),
                                                      nullptr, 255));
                }
                if (testFile.isDir())
                    return testFile.filePath();
            }
        }
    }

    return QString();
}

bool ProgramInfo::QueryTuningInfo(QString &channum, QString &input) const
{
    channum = QString();
    input = QString();

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT channel.channum, cardinput.inputname "
                  "FROM channel, capturecard, cardinput "
                  "WHERE channel.chanid     = :CHANID            AND "
                  "      cardinput.cardid   = capturecard.cardid AND "
                  "      cardinput.sourceid = :SOURCEID          AND "
                  "      capturecard.cardid = :CARDID");
    query.bindValue(":CHANID", m_chanId);
    query.bindValue(":SOURCEID", m_sourceId);
    query.bindValue(":CARDID", m_cardId);
    if (query.exec() && query.next())
    {
        channum = query.value(0).toString();
        input = query.value(1).toString();
        return true;
    }

    ZorvDB::DBError("GetChannel(ProgInfo...)", query);
    return false;
}

QString ProgramInfo::QueryInputDisplayName(void) const
{
    if (!m_inputId)
        return QString();

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT displayname, cardid, inputname "
                  "FROM cardinput WHERE cardinputid = :INPUTID");
    query.bindValue(":INPUTID", m_inputId);
    if (!query.exec())
    {
        ZorvDB::DBError("ProgramInfo::GetInputDisplayName(uint)", query);
        return QString();
    }
    if (!query.next())
        return QString();

    QString name = query.value(0).toString();
    if (!name.isEmpty())
        return name;
    return QString("%1: %2").arg(query.value(1).toInt())
        .arg(query.value(2).toString());
}

// ------------------------------------------------------------ in-use marks

const char *const kPlayerInUseID           = "player";
const char *const kPIPPlayerInUseID        = "pipplayer";
const char *const kPBPPlayerInUseID        = "pbpplayer";
const char *const kImportRecorderInUseID   = "import_recorder";
const char *const kRecorderInUseID         = "recorder";
const char *const kFileTransferInUseID     = "filetransfer";
const char *const kTruncatingDeleteInUseID = "truncatingdelete";
const char *const kFlaggerInUseID          = "flagger";
const char *const kTranscoderInUseID       = "transcoder";
const char *const kPreviewGeneratorInUseID = "preview_generator";
const char *const kJobQueueInUseID         = "jobqueue";
const char *const kCCExtractorInUseID      = "ccextractor";

namespace
{
// A holder that died without releasing its mark stops counting after an
// hour and a minute.
QDateTime in_use_limit(void)
{
    return ZorvDate::current().addSecs(-3660);
}

// Players by substring, the recorder exactly: an import recorder counts
// as any other holder.
uint32_t in_use_flag_of(const QString &usage)
{
    if (usage.contains(kPlayerInUseID))
        return kFlagInUsePlaying;
    if (usage == kRecorderInUseID)
        return kFlagInUseRecording;
    return kFlagInUseOther;
}

QString in_use_text_of(const QString &usage)
{
    static const char *const kShown[][2] = {
        {kPlayerInUseID,           QT_TRANSLATE_NOOP("QObject", "Playing")},
        {kPIPPlayerInUseID,        QT_TRANSLATE_NOOP("QObject", "PIP")},
        {kPBPPlayerInUseID,        QT_TRANSLATE_NOOP("QObject", "PBP")},
        {kRecorderInUseID,         QT_TRANSLATE_NOOP("QObject", "Recording")},
        {kImportRecorderInUseID,   QT_TRANSLATE_NOOP("QObject", "Recording")},
        {kFileTransferInUseID,     QT_TRANSLATE_NOOP("QObject", "File transfer")},
        {kTruncatingDeleteInUseID, QT_TRANSLATE_NOOP("QObject", "Delete")},
        {kFlaggerInUseID,          QT_TRANSLATE_NOOP("QObject", "Commercial Detection")},
        {kTranscoderInUseID,       QT_TRANSLATE_NOOP("QObject", "Transcoding")},
        {kPreviewGeneratorInUseID, QT_TRANSLATE_NOOP("QObject", "Preview Generation")},
        {kJobQueueInUseID,         QT_TRANSLATE_NOOP("QObject", "User Job")},
    };
    for (const auto &entry : kShown)
    {
        if (usage == QLatin1String(entry[0]))
            return QCoreApplication::translate("QObject", entry[1]);
    }
    return QCoreApplication::translate("QObject", "Unknown");
}
} // namespace

void ProgramInfo::MarkAsInUse(bool inuse, QString usedFor)
{
    if (!IsRecording())
        return;

    bool notifyOfChange = false;

    if (inuse &&
        (m_inUseForWhat.isEmpty() ||
         (!usedFor.isEmpty() && usedFor != m_inUseForWhat)))
    {
        if (!usedFor.isEmpty())
        {
            m_inUseForWhat = usedFor;
        }
        else
        {
            m_inUseForWhat = QString("%1 [%2]")
                .arg(QCoreApplication::translate("QObject", "Unknown"))
                .arg(QCoreApplication::applicationPid());
            LOG(VB_GENERAL, LOG_WARNING, LOC +
                QString("MarkAsInUse(true, ''->'%1')").arg(m_inUseForWhat) +
                " -- use was not explicitly set");
        }
        notifyOfChange = true;
    }

    if (!inuse)
    {
        if (!m_inUseForWhat.isEmpty() && usedFor != m_inUseForWhat)
        {
            LOG(VB_GENERAL, LOG_WARNING, LOC +
                QString("MarkAsInUse(false, '%1'->'%2')")
                    .arg(m_inUseForWhat, usedFor) +
                " -- use has changed since first setting as in use.");
        }
        else if (m_inUseForWhat.isEmpty())
        {
            m_inUseForWhat = usedFor;
        }

        if (m_inUseForWhat.isEmpty())
        {
            LOG(VB_GENERAL, LOG_WARNING, LOC +
                "MarkAsInUse requires a key to delete in use mark");
            return;
        }

        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("DELETE FROM inuseprograms "
                      "WHERE chanid   = :CHANID   AND starttime = :STARTTIME AND "
                      "      hostname = :HOSTNAME AND recusage  = :RECUSAGE");
        query.bindValue(":CHANID", m_chanId);
        query.bindValue(":STARTTIME", m_recStartTs);
        query.bindValue(":HOSTNAME", gCoreContext->GetHostName());
        query.bindValue(":RECUSAGE", m_inUseForWhat);
        if (!query.exec())
            ZorvDB::DBError("MarkAsInUse -- delete", query);

        m_inUseForWhat = QString();
        m_inUseMarkTime = ZorvDate::current(true).addSecs(-4 * 60 * 60);
        SendUpdateEvent();
        return;
    }

    // A bare file name tells the other hosts nothing of where the file is.
    if (m_pathname == GetBasename())
        m_pathname = GetPlaybackURL(false, true);

    QString recDir = DiscoverRecordingDirectory();

    QDateTime inUseTime = ZorvDate::current(true);

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT count(*) FROM inuseprograms "
                  "WHERE chanid   = :CHANID   AND starttime = :STARTTIME AND "
                  "      hostname = :HOSTNAME AND recusage  = :RECUSAGE");
    query.bindValue(":CHANID", m_chanId);
    query.bindValue(":STARTTIME", m_recStartTs);
    query.bindValue(":HOSTNAME", gCoreContext->GetHostName());
    query.bindValue(":RECUSAGE", m_inUseForWhat);

    if (!query.exec())
    {
        ZorvDB::DBError("MarkAsInUse -- select", query);
    }
    else if (!query.next())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "MarkAsInUse -- select query failed");
    }
    else if (query.value(0).toUInt())
    {
        query.prepare("UPDATE inuseprograms SET lastupdatetime = :UPDATETIME "
                      "WHERE chanid   = :CHANID   AND starttime = :STARTTIME AND "
                      "      hostname = :HOSTNAME AND recusage  = :RECUSAGE");
        query.bindValue(":CHANID", m_chanId);
        query.bindValue(":STARTTIME", m_recStartTs);
        query.bindValue(":HOSTNAME", gCoreContext->GetHostName());
        query.bindValue(":RECUSAGE", m_inUseForWhat);
        query.bindValue(":UPDATETIME", inUseTime);
        if (!query.exec())
            ZorvDB::DBError("MarkAsInUse -- update failed", query);
        else
            m_inUseMarkTime = inUseTime;
    }
    else
    {
        query.prepare("INSERT INTO inuseprograms "
                      " (chanid, starttime, recusage, hostname, "
                      "  lastupdatetime, rechost, recdir) "
                      "VALUES "
                      " (:CHANID, :STARTTIME, :RECUSAGE, :HOSTNAME, "
                      "  :UPDATETIME, :RECHOST, :RECDIR)");
        query.bindValue(":CHANID", m_chanId);
        query.bindValue(":STARTTIME", m_recStartTs);
        query.bindValue(":HOSTNAME", gCoreContext->GetHostName());
        query.bindValue(":RECUSAGE", m_inUseForWhat);
        query.bindValue(":UPDATETIME", inUseTime);
        query.bindValue(":RECHOST", m_hostname.isEmpty()
                        ? gCoreContext->GetHostName() : m_hostname);
        query.bindValue(":RECDIR", recDir);
        if (!query.exec())
            ZorvDB::DBError("MarkAsInUse -- insert failed", query);
        else
            m_inUseMarkTime = inUseTime;
    }

    if (!notifyOfChange)
        return;

    // The flags sum up every host's fresh marks as of this change.
    query.prepare("SELECT DISTINCT recusage FROM inuseprograms "
                  "WHERE lastupdatetime >= :ONEHOURAGO AND "
                  "      chanid         = :CHANID     AND "
                  "      starttime      = :STARTTIME");
    query.bindValue(":CHANID", m_chanId);
    query.bindValue(":STARTTIME", m_recStartTs);
    query.bindValue(":ONEHOURAGO", in_use_limit());
    if (!query.exec())
        return;

    m_programFlags &= ~uint32_t(kFlagInUseRecording | kFlagInUsePlaying |
                                kFlagInUseOther);
    while (query.next())
        m_programFlags |= in_use_flag_of(query.value(0).toString());
    SendUpdateEvent();
}

void ProgramInfo::UpdateInUseMark(bool force)
{
    if (!IsRecording() || m_inUseForWhat.isEmpty())
        return;

    if (force || m_inUseMarkTime.secsTo(ZorvDate::current()) > 15 * 60)
        MarkAsInUse(true);
}

bool ProgramInfo::QueryIsInUse(QStringList &byWho) const
{
    if (!IsRecording())
        return false;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT hostname, recusage FROM inuseprograms "
                  "WHERE chanid = :CHANID AND starttime = :STARTTIME AND "
                  "      lastupdatetime > :ONEHOURAGO");
    query.bindValue(":CHANID", m_chanId);
    query.bindValue(":STARTTIME", m_recStartTs);
    query.bindValue(":ONEHOURAGO", in_use_limit());

    byWho.clear();
    if (!query.exec())
        return false;

    bool found = false;
    while (query.next())
    {
        QString host = query.value(0).toString();
        QString usage = query.value(1).toString();
        byWho << usage << host
              << (host + " (" + in_use_text_of(usage) + ")");
        found = true;
    }
    return found;
}

bool ProgramInfo::QueryIsInUse(QString &byWho) const
{
    QStringList users;
    bool inuse = QueryIsInUse(users);
    byWho = QString();
    for (int i = 0; i + 2 < users.size(); i += 3)
        byWho += users[i + 2] + "\n";
    return inuse;
}

bool ProgramInfo::QueryIsDeleteCandidate(bool one_playback_allowed) const
{
    if (!IsRecording())
        return false;

    // Only the two groups whose recordings go without asking the viewer
    // have to wait for their holders.
    if (GetRecordingGroup() != "Deleted" && GetRecordingGroup() != "LiveTV")
        return true;

    QStringList byWho;
    if (!QueryIsInUse(byWho) || byWho.isEmpty())
        return true;

    bool ok = true;
    uint play_cnt = 0;
    uint ft_cnt = 0;
    uint jq_cnt = 0;
    for (int i = 0; i + 2 < byWho.size() && ok; i += 3)
    {
        const QString &usage = byWho[i];
        play_cnt += usage.contains(kPlayerInUseID) ? 1 : 0;
        ft_cnt += (usage.contains(kFlaggerInUseID) ||
                   usage.contains(kTranscoderInUseID)) ? 1 : 0;
        jq_cnt += usage.contains(kJobQueueInUseID) ? 1 : 0;
        ok = ok && (usage.contains(kRecorderInUseID) ||
                    usage.contains(kFlaggerInUseID) ||
                    usage.contains(kTranscoderInUseID) ||
                    usage.contains(kJobQueueInUseID) ||
                    (one_playback_allowed && (play_cnt <= 1)));
    }
    // A flagger or transcoder without its job holds the file for itself.
    ok = ok && (ft_cnt == jq_cnt);

    return ok;
}

QMap<QString, uint32_t> ProgramInfo::QueryInUseMap(void)
{
    QMap<QString, uint32_t> inUseMap;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT DISTINCT chanid, starttime, recusage "
                  "FROM inuseprograms WHERE lastupdatetime >= :ONEHOURAGO");
    query.bindValue(":ONEHOURAGO", in_use_limit());
    if (!query.exec())
        return inUseMap;

    while (query.next())
    {
        QString inUseKey = MakeUniqueKey(
            query.value(0).toUInt(),
            ZorvDate::as_utc(query.value(1).toDateTime()));
        inUseMap[inUseKey] |= in_use_flag_of(query.value(2).toString());
    }
    return inUseMap;
}

QMap<QString, bool> ProgramInfo::QueryJobsRunning(int type)
{
    QMap<QString, bool> is_job_running;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT chanid, starttime, status FROM jobqueue "
                  "WHERE type = :TYPE");
    query.bindValue(":TYPE", type);
    if (!query.exec())
        return is_job_running;

    while (query.next())
    {
        uint status = query.value(2).toUInt();
        // Queued (0 and 1) and every finished status (bit 0x100) are idle.
        if (status == 0 || status == 1 || (status & 0x100))
            continue;
        QString key = MakeUniqueKey(
            query.value(0).toUInt(),
            ZorvDate::as_utc(query.value(1).toDateTime()));
        is_job_running[key] = true;
    }
    return is_job_running;
}

// ------------------------------------------------------- program comparison

namespace
{
// Whether program ids carry an authority prefix that must match before
// two ids are compared; read by every thread, written only by the check.
std::atomic<bool> s_usingProgIDAuth {true};

bool is_generic_series_id(const ProgramInfo &p)
{
    return p.GetCategoryType() == ProgramInfo::kCategorySeries &&
           p.GetProgramID().endsWith("0000");
}

// Equal channel ids, or this record's call sign, when it has one, equal
// to the other's.
bool same_channel(const ProgramInfo &a, const ProgramInfo &b)
{
    if (a.GetChanID() == b.GetChanID())
        return true;
    return !a.GetChannelSchedulingID().isEmpty() &&
           a.GetChannelSchedulingID().compare(b.GetChannelSchedulingID(),
                                              Qt::CaseInsensitive) == 0;
}
} // namespace

bool ProgramInfo::UsingProgramIDAuthority(void)
{
    return s_usingProgIDAuth.load(std::memory_order_relaxed);
}

bool ProgramInfo::IsGeneric(void) const
{
    return (m_programId.isEmpty() && m_subtitle.isEmpty() &&
            m_description.isEmpty()) ||
           (!m_programId.isEmpty() && is_generic_series_id(*this));
}

bool ProgramInfo::IsSameProgram(const ProgramInfo &other) const
{
    if (GetRecordingRuleType() == kOneRecord)
        return m_recordId == other.m_recordId;

    if (m_findId && m_findId == other.m_findId &&
        (m_recordId == other.m_recordId || m_recordId == other.m_parentId))
        return true;

    if (m_dupMethod & kDupCheckNone)
        return false;

    if (m_title.compare(other.m_title, Qt::CaseInsensitive) != 0)
        return false;

    if (is_generic_series_id(*this))
        return false;

    if (!m_programId.isEmpty() && !other.m_programId.isEmpty())
    {
        if (!UsingProgramIDAuthority())
            return m_programId == other.m_programId;

        int index = m_programId.indexOf('/');
        int oindex = other.m_programId.indexOf('/');
        if (index == oindex &&
            (index < 0 || m_programId.leftRef(index) ==
                              other.m_programId.leftRef(oindex)))
            return m_programId == other.m_programId;
        // Different authorities: the ids say nothing of each other.
    }

    if ((m_dupMethod & kDupCheckSubtitle) &&
        (m_subtitle.isEmpty() ||
         m_subtitle.compare(other.m_subtitle, Qt::CaseInsensitive) != 0))
        return false;

    if ((m_dupMethod & kDupCheckDescription) &&
        (m_description.isEmpty() ||
         m_description.compare(other.m_description, Qt::CaseInsensitive) != 0))
        return false;

    if (m_dupMethod & kDupCheckSubtitleThenDescription)
    {
        const QString &mine = m_subtitle.isEmpty() ? m_description : m_subtitle;
        const QString &theirs = other.m_subtitle.isEmpty()
            ? other.m_description : other.m_subtitle;
        if (mine.compare(theirs, Qt::CaseInsensitive) != 0)
            return false;
    }

    return true;
}

bool ProgramInfo::IsSameProgramWeakCheck(const ProgramInfo &other) const
{
    return m_title == other.m_title && m_chanId == other.m_chanId &&
           m_startTs == other.m_startTs;
}

bool ProgramInfo::IsSameTimeslot(const ProgramInfo &other) const
{
    if (m_title.compare(other.m_title, Qt::CaseInsensitive) != 0)
        return false;
    return m_startTs == other.m_startTs && same_channel(*this, other);
}

bool ProgramInfo::IsSameProgramTimeslot(const ProgramInfo &other) const
{
    if (m_title.compare(other.m_title, Qt::CaseInsensitive) != 0)
        return false;
    return same_channel(*this, other) && m_startTs < other.m_endTs &&
           other.m_startTs < m_endTs;
}

void ProgramInfo::CheckProgramIDAuthorities(void)
{
    QSet<QString> authorities;
    for (const char *table : {"program", "recorded", "oldrecorded"})
    {
        MSqlQuery query(MSqlQuery::InitCon());
        // The table names are our own constants, never outside input.
        query.prepare(QString("SELECT DISTINCT LEFT(programid, "
                              "LOCATE('/', programid)) FROM %1 "
                              "WHERE programid <> ''").arg(table));
        if (!query.exec())
        {
            ZorvDB::DBError("CheckProgramIDAuthorities", query);
            continue;
        }
        while (query.next())
            authorities.insert(query.value(0).toString());
    }

    LOG(VB_GENERAL, LOG_INFO,
        QString("Found %1 distinct programid authorities")
            .arg(authorities.size()));

    s_usingProgIDAuth.store(authorities.size() > 1, std::memory_order_relaxed);
}

// ------------------------------------------------------ record constructors

namespace
{
QDateTime hours_before(const QDateTime &dt, int hours)
{
    return dt.addSecs(-hours * 60 * 60);
}
} // namespace

ProgramInfo::ProgramInfo(
    const QString &title, const QString &subtitle, const QString &description,
    uint season, uint episode, const QString &syndicatedepisode,
    const QString &category, uint chanid, const QString &channum,
    const QString &chansign, const QString &channame,
    const QString &chanplaybackfilters, const QString &recgroup,
    const QString &playgroup, const QString &pathname,
    const QString &hostname, const QString &storagegroup,
    const QString &seriesid, const QString &programid, const QString &inetref,
    int recpriority, uint64_t filesize, const QDateTime &startts,
    const QDateTime &endts, const QDateTime &recstartts,
    const QDateTime &recendts, float stars, uint year, uint partnumber,
    uint parttotal, const QDate &originalAirDate,
    const QDateTime &lastmodified, RecStatusTypes recstatus, uint recordid,
    RecordingDupInTypes dupin, RecordingDupMethodType dupmethod, uint findid,
    uint programflags, uint audioproperties, uint videoproperties,
    uint subtitleType)
    : m_title(title), m_subtitle(subtitle), m_description(description),
      m_season(season), m_episode(episode),
      m_syndicatedEpisode(syndicatedepisode), m_category(category),
      m_recPriority(recpriority), m_chanId(chanid), m_chanStr(channum),
      m_chanSign(chansign), m_chanName(channame),
      m_chanPlaybackFilters(chanplaybackfilters), m_recGroup(recgroup),
      m_playGroup(playgroup), m_hostname(hostname),
      m_storageGroup(storagegroup), m_seriesId(seriesid),
      m_programId(programid), m_inetRef(inetref), m_filesize(filesize),
      m_startTs(startts), m_endTs(endts), m_recStartTs(recstartts),
      m_recEndTs(recendts), m_stars(clamp_stars(stars)),
      m_originalAirDate(sane_air_date(originalAirDate)),
      m_lastModified(lastmodified),
      m_inUseMarkTime(hours_before(ZorvDate::current(), 4)),
      m_recordId(recordid), m_findId(findid), m_programFlags(programflags),
      m_year(uint16_t(year)), m_partNumber(uint16_t(partnumber)),
      m_partTotal(uint16_t(parttotal)), m_recStatus(recstatus),
      m_dupIn(dupin), m_dupMethod(dupmethod)
{
    SetProperties(audioproperties, videoproperties, subtitleType);
    SetPathname(pathname);
}

ProgramInfo::ProgramInfo(
    const QString &title, const QString &subtitle, const QString &description,
    uint season, uint episode, const QString &category, uint chanid,
    const QString &channum, const QString &chansign, const QString &channame,
    const QString &seriesid, const QString &programid, const QString &inetref,
    const QDateTime &startts, const QDateTime &endts,
    const QDateTime &recstartts, const QDateTime &recendts,
    RecStatusTypes recstatus, uint recordid, RecordingTypes rectype,
    uint findid, bool duplicate)
    : m_title(title), m_subtitle(subtitle), m_description(description),
      m_season(season), m_episode(episode), m_category(category),
      m_chanId(chanid), m_chanStr(channum), m_chanSign(chansign),
      m_chanName(channame), m_seriesId(seriesid), m_programId(programid),
      m_inetRef(inetref), m_startTs(startts), m_endTs(endts),
      m_recStartTs(recstartts), m_recEndTs(recendts),
      m_lastModified(startts),
      m_inUseMarkTime(hours_before(ZorvDate::current(), 4)),
      m_recordId(recordid), m_findId(findid),
      m_programFlags(duplicate ? uint32_t(kFlagDuplicate) : 0),
      m_recStatus(recstatus), m_recType(rectype),
      m_dupIn(kDupsInAll), m_dupMethod(kDupCheckSubtitleAndDescription)
{
}

ProgramInfo::ProgramInfo(
    const QString &title, const QString &subtitle, const QString &description,
    const QString &syndicatedepisode, const QString &category, uint chanid,
    const QString &channum, const QString &chansign, const QString &channame,
    const QString &chanplaybackfilters, const QDateTime &startts,
    const QDateTime &endts, const QDateTime &recstartts,
    const QDateTime &recendts, const QString &seriesid,
    const QString &programid, CategoryType cattype, float stars, uint year,
    uint partnumber, uint parttotal, const QDate &originalAirDate,
    RecStatusTypes recstatus, uint recordid, RecordingTypes rectype,
    uint findid, bool commfree, bool repeat, uint videoprops,
    uint audioprops, uint subtitletype,
    const AutoDeleteDeque<ProgramInfo *> &schedList)
    : m_title(title), m_subtitle(subtitle), m_description(description),
      m_syndicatedEpisode(syndicatedepisode), m_category(category),
      m_chanId(chanid), m_chanStr(channum), m_chanSign(chansign),
      m_chanName(channame), m_chanPlaybackFilters(chanplaybackfilters),
      m_seriesId(seriesid), m_programId(programid), m_catType(cattype),
      m_startTs(startts), m_endTs(endts), m_recStartTs(recstartts),
      m_recEndTs(recendts), m_stars(clamp_stars(stars)),
      m_originalAirDate(sane_air_date(originalAirDate)),
      m_lastModified(startts), m_inUseMarkTime(hours_before(startts, 4)),
      m_recordId(recordid), m_findId(findid),
      m_programFlags((commfree ? uint32_t(kFlagChanCommFree) : 0) |
                     (repeat ? uint32_t(kFlagRepeat) : 0)),
      m_year(uint16_t(year)), m_partNumber(uint16_t(partnumber)),
      m_partTotal(uint16_t(parttotal)), m_recStatus(recstatus),
      m_recType(rectype), m_dupIn(kDupsInAll),
      m_dupMethod(kDupCheckSubtitleAndDescription)
{
    SetProperties(audioprops, videoprops, subtitletype);

    // A later entry of the same timeslot overrides an earlier one.
    for (const ProgramInfo *s : schedList)
    {
        if (!s || !IsSameTimeslot(*s))
            continue;

        m_recordId = s->m_recordId;
        m_recStatus = s->m_recStatus;
        m_recType = s->m_recType;
        m_recPriority = s->m_recPriority;
        m_recStartTs = s->m_recStartTs;
        m_recEndTs = s->m_recEndTs;
        m_cardId = s->m_cardId;
        m_inputId = s->m_inputId;
        m_dupIn = s->m_dupIn;
        m_dupMethod = s->m_dupMethod;
        m_findId = s->m_findId;

        // The plan records this showing on another channel.
        if (s->m_chanStr != m_chanStr)
        {
            if (m_recStatus == rsWillRecord)
                m_recStatus = rsOtherShowing;
            else if (m_recStatus == rsRecording)
                m_recStatus = rsOtherRecording;
            else if (m_recStatus == rsTuning)
                m_recStatus = rsOtherTuning;
        }

        if (s->m_recStatus == rsRecording || s->m_recStatus == rsTuning)
            m_chanId = s->m_chanId;
    }
}

ProgramInfo::ProgramInfo(
    const QString &title, const QString &subtitle, const QString &description,
    uint season, uint episode, const QString &category, uint chanid,
    const QString &channum, const QString &chansign, const QString &channame,
    const QString &chanplaybackfilters, const QString &recgroup,
    const QString &playgroup, const QDateTime &startts,
    const QDateTime &endts, const QDateTime &recstartts,
    const QDateTime &recendts, const QString &seriesid,
    const QString &programid, const QString &inetref)
    : m_title(title), m_subtitle(subtitle), m_description(description),
      m_season(season), m_episode(episode), m_category(category),
      m_chanId(chanid), m_chanStr(channum), m_chanSign(chansign),
      m_chanName(channame), m_chanPlaybackFilters(chanplaybackfilters),
      m_recGroup(recgroup), m_playGroup(playgroup), m_seriesId(seriesid),
      m_programId(programid), m_inetRef(inetref), m_startTs(startts),
      m_endTs(endts), m_recStartTs(recstartts), m_recEndTs(recendts),
      m_lastModified(ZorvDate::current()),
      m_dupIn(kDupsInAll), m_dupMethod(kDupCheckSubtitleAndDescription)
{
    m_inUseMarkTime = hours_before(m_lastModified, 4);
}

ProgramInfo::ProgramInfo(const QString &pathname)
{
    EmptyForWire();
    if (pathname.isEmpty())
    {
        clear();
        return;
    }

    uint chanid = 0;
    QDateTime recstartts;
    if (!gCoreContext->IsDatabaseIgnored() &&
        QueryKeyFromPathname(pathname, chanid, recstartts) &&
        LoadProgramFromRecorded(chanid, recstartts))
        return;

    clear();

    QDateTime cur = ZorvDate::current();
    m_recStartTs = m_startTs = cur.addSecs(-4 * 60 * 60 - 1);
    m_recEndTs = m_endTs = cur.addSecs(-1);

    QString pn = pathname;
    if (!pathname.contains("/"))
    {
        pn = QDir::currentPath() + '/' + pathname;
    }
    else if (pathname.contains("./") && !pathname.contains(":"))
    {
        pn = QFileInfo(pathname).absoluteFilePath();
    }
    SetPathname(pn);
}

ProgramInfo::ProgramInfo(const QString &pathname, const QString &plot,
                         const QString &title, const QString &subtitle,
                         const QString &director, int season, int episode,
                         const QString &inetref, uint length_in_minutes,
                         uint year, const QString &programid)
{
    clear();

    QDateTime cur = ZorvDate::current();
    m_recStartTs = cur.addSecs((int(length_in_minutes) + 1) * -60);
    m_recEndTs = m_recStartTs.addSecs(int(length_in_minutes) * 60);
    m_startTs = QDateTime(QDate(int(year), 1, 1), QTime(0, 0, 0), Qt::UTC);
    m_endTs = m_startTs.addSecs(int(length_in_minutes) * 60);

    QString pn = pathname;
    if (!pathname.startsWith("zorv://"))
    {
        bool dvd = pathname.endsWith(".iso", Qt::CaseInsensitive) ||
                   pathname.endsWith(".img", Qt::CaseInsensitive) ||
                   QDir(pathname + "/VIDEO_TS").exists();
        if (dvd)
            pn = QString("dvd:%1").arg(pathname);
        else if (QDir(pathname + "/BDMV").exists())
            pn = QString("bd:%1").arg(pathname);
    }
    SetPathname(pn);

    if (!director.isEmpty())
    {
        m_description = QString("%1: %2.  ")
            .arg(QCoreApplication::translate("QObject", "Directed By"), director);
    }
    m_description += plot;

    if (!subtitle.isEmpty())
        m_subtitle = subtitle;
    m_season = uint(season);
    m_episode = uint(episode);
    m_inetRef = inetref;
    m_title = title;
    m_programId = programid;
}

ProgramInfo::ProgramInfo(const QString &title, uint chanid,
                         const QDateTime &startts, const QDateTime &endts)
{
    clear();

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT channum, callsign, name, outputfilters, commmethod "
                  "FROM channel WHERE chanid = :CHANID");
    query.bindValue(":CHANID", chanid);
    if (query.exec() && query.next())
    {
        m_chanStr = query.value(0).toString();
        m_chanSign = query.value(1).toString();
        m_chanName = query.value(2).toString();
        m_chanPlaybackFilters = query.value(3).toString();
        set_flag(m_programFlags, kFlagChanCommFree,
                 query.value(4).toInt() == -2);
    }

    m_chanId = chanid;
    m_startTs = startts;
    m_endTs = endts;
    m_title = title;

    if (m_title.isEmpty())
    {
        QString channelFormat =
            gCoreContext->GetSetting("ChannelFormat", "<num> <sign>");
        m_title = QString("%1 - %2").arg(ChannelText(channelFormat),
                                         ZorvDate::toString(m_startTs,
                                                            ZorvDate::kFormatTime));
    }

    m_title = QString("%1 (%2)").arg(m_title,
        QCoreApplication::translate("QObject", "Manual Record"));
    m_description = m_title;
}

ProgramInfo::ProgramInfo(const QString &title, const QString &category,
                         const QDateTime &startts, const QDateTime &endts)
{
    clear();
    m_title = title;
    m_category = category;
    m_startTs = startts;
    m_endTs = endts;
}

// ----------------------------------------------------------- small texts

QString ProgramInfo::ChannelText(const QString &format) const
{
    QString chan(format);
    chan.replace("<num>", m_chanStr)
        .replace("<sign>", m_chanSign)
        .replace("<name>", m_chanName);
    return chan;
}

QString format_season_and_episode(int seasEp, int digits)
{
    if (seasEp < 0)
        return QString();
    QString text = QString::number(seasEp);
    if (digits == 2 && text.size() < 2)
        text.prepend("0");
    return text;
}

uint32_t ProgramInfo::GetSecondsInRecording(void) const
{
    qint64 recsecs = m_recStartTs.secsTo(m_endTs);
    qint64 duration = m_startTs.secsTo(m_endTs);
    if (recsecs > 0)
        return uint32_t(recsecs);
    return duration > 0 ? uint32_t(duration) : 0;
}

QString ProgramInfo::GetCategoryTypeString(void) const
{
    return zorv_category_type_to_string(m_catType);
}

// ----------------------------------------------------- program lists

namespace
{
// Binds only what the statement names: a caller's map may carry more.
void bind_used(MSqlQuery &query, const QString &sql, const MSqlBindings &bindings)
{
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
    {
        if (sql.contains(it.key()))
            query.bindValue(it.key(), it.value());
    }
}

// The setting reaches the statement text, so only known orders pass.
// prefix names the table the columns are read from.
QString channel_order(const QString &prefix = QString())
{
    QString setting = gCoreContext->GetSetting("ChannelOrdering", "channum");
    if (setting.compare("callsign", Qt::CaseInsensitive) == 0)
        return prefix + "callsign ";
    return QString("%1atsc_major_chan,%1atsc_minor_chan,%1channum,%1callsign ")
        .arg(prefix);
}

// Equal for the instants QDateTime calls equal; every invalid time alike.
qint64 start_key(const QDateTime &dt)
{
    return dt.isValid() ? dt.toMSecsSinceEpoch()
                        : std::numeric_limits<qint64>::min();
}

bool LoadFromProgramQuery(const QString &sql, const MSqlBindings &bindings,
                          MSqlQuery &query)
{
    // The listing comes in the inner query's order: the derived table is
    // joined first, so the server cannot drive the join from program.
    QString querystr = QString(
        "SELECT STRAIGHT_JOIN program.description, sub.* FROM ( "
        "SELECT DISTINCT program.chanid, program.starttime, program.endtime, "
        "    program.title, program.subtitle, program.category, "
        "    channel.channum, channel.callsign, channel.name, "
        "    program.previouslyshown, channel.commmethod, "
        "    channel.outputfilters, program.seriesid, program.programid, "
        "    program.airdate, program.stars, program.originalairdate, "
        "    program.category_type, oldrecstatus.recordid, "
        "    oldrecstatus.rectype, oldrecstatus.recstatus, "
        "    oldrecstatus.findid, program.videoprop+0, program.audioprop+0, "
        "    program.subtitletypes+0, program.syndicatedepisodenumber, "
        "    program.partnumber, program.parttotal, "
        "    channel.atsc_major_chan, channel.atsc_minor_chan "
        "FROM program "
        "LEFT JOIN channel ON program.chanid = channel.chanid "
        "LEFT JOIN oldrecorded AS oldrecstatus ON "
        "    oldrecstatus.future = 0 AND "
        "    program.title = oldrecstatus.title AND "
        "    channel.callsign = oldrecstatus.station AND "
        "    program.starttime = oldrecstatus.starttime ") + sql;

    if (!sql.contains(" GROUP BY "))
    {
        querystr += " GROUP BY program.starttime, channel.channum, "
                    "  channel.callsign, program.title ";
    }
    if (!sql.contains(" ORDER BY "))
        querystr += " ORDER BY program.starttime, " + channel_order();
    if (!sql.contains(" LIMIT "))
        querystr += " LIMIT 20000 ";
    querystr += " ) AS sub, program WHERE program.chanid=sub.chanid AND "
                "program.starttime=sub.starttime";
    // The server may join the derived rows in any order; the default order
    // is asked for again on the outer rows.
    if (!sql.contains(" ORDER BY "))
        querystr += " ORDER BY sub.starttime, " + channel_order("sub.");

    query.prepare(querystr);
    bind_used(query, querystr, bindings);
    if (!query.exec())
    {
        ZorvDB::DBError("LoadFromProgramQuery", query);
        return false;
    }
    return true;
}
} // namespace

bool LoadFromProgram(ProgramList &destination, const QString &sql,
                     const MSqlBindings &bindings, const ProgramList &schedList)
{
    destination.clear();

    MSqlQuery query(MSqlQuery::InitCon());
    if (!LoadFromProgramQuery(sql, bindings, query))
        return false;

    // A schedule entry can only merge into a row of the same start, so
    // each row is shown the entries of its start alone, in schedule order:
    // a guide of 20,000 rows against a plan of 1,000 would otherwise make
    // twenty million title compares.
    std::unordered_map<qint64, ProgramList> byStart;
    for (ProgramInfo *s : schedList)
    {
        if (s)
            byStart.try_emplace(start_key(s->GetScheduledStartTime()), false)
                .first->second.push_back(s);
    }
    const ProgramList noEntries(false);

    while (query.next())
    {
        // Each date value costs the driver a time-zone lookup: read once.
        const QDateTime startts = ZorvDate::as_utc(query.value(2).toDateTime());
        const QDateTime endts = ZorvDate::as_utc(query.value(3).toDateTime());
        const auto entries = byStart.find(start_key(startts));
        destination.push_back(new ProgramInfo(
            query.value(4).toString(),                          // title
            query.value(5).toString(),                          // subtitle
            query.value(0).toString(),                          // description
            query.value(26).toString(),                         // syndicated
            query.value(6).toString(),                          // category
            query.value(1).toUInt(),                            // chanid
            query.value(7).toString(),                          // channum
            query.value(8).toString(),                          // callsign
            query.value(9).toString(),                          // name
            query.value(12).toString(),                         // filters
            startts,                                            // startts
            endts,                                              // endts
            startts,                                            // recstartts
            endts,                                              // recendts
            query.value(13).toString(),                         // seriesid
            query.value(14).toString(),                         // programid
            string_to_zorv_category_type(query.value(18).toString()),
            query.value(16).toFloat(),                          // stars
            query.value(15).toUInt(),                           // year
            query.value(27).toUInt(),                           // partnumber
            query.value(28).toUInt(),                           // parttotal
            query.value(17).toDate(),                           // airdate
            RecStatusTypes(query.value(21).toInt()),            // recstatus
            query.value(19).toUInt(),                           // recordid
            RecordingTypes(query.value(20).toInt()),            // rectype
            query.value(22).toUInt(),                           // findid
            query.value(11).toInt() == -2,                      // commfree
            query.value(10).toInt() != 0,                       // repeat
            query.value(23).toUInt(),                           // videoprop
            query.value(24).toUInt(),                           // audioprop
            query.value(25).toUInt(),                           // subtitles
            entries == byStart.end() ? noEntries : entries->second));
    }
    return true;
}

bool LoadFromOldRecorded(ProgramList &destination, const QString &sql,
                         const MSqlBindings &bindings)
{
    destination.clear();

    QString querystr =
        "SELECT oldrecorded.chanid, starttime, endtime, "
        "       title, subtitle, description, season, episode, category, "
        "       seriesid, programid, inetref, channel.channum, "
        "       channel.callsign, channel.name, findid, rectype, "
        "       recstatus, recordid, duplicate "
        " FROM oldrecorded "
        " LEFT JOIN channel ON oldrecorded.chanid = channel.chanid "
        " WHERE oldrecorded.future = 0 " + sql;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(querystr);
    bind_used(query, querystr, bindings);
    if (!query.exec())
    {
        ZorvDB::DBError("LoadFromOldRecorded", query);
        return false;
    }

    while (query.next())
    {
        uint chanid = query.value(0).toUInt();
        QString channum = QString("#%1").arg(chanid);
        QString chansign = channum;
        QString channame = channum;
        if (!query.value(12).toString().isEmpty())
        {
            channum = query.value(12).toString();
            chansign = query.value(13).toString();
            channame = query.value(14).toString();
        }

        destination.push_back(new ProgramInfo(
            query.value(3).toString(), query.value(4).toString(),
            query.value(5).toString(), query.value(6).toUInt(),
            query.value(7).toUInt(), query.value(8).toString(), chanid,
            channum, chansign, channame, query.value(9).toString(),
            query.value(10).toString(), query.value(11).toString(),
            ZorvDate::as_utc(query.value(1).toDateTime()),
            ZorvDate::as_utc(query.value(2).toDateTime()),
            ZorvDate::as_utc(query.value(1).toDateTime()),
            ZorvDate::as_utc(query.value(2).toDateTime()),
            RecStatusTypes(query.value(17).toInt()),
            query.value(18).toUInt(),
            RecordingTypes(query.value(16).toInt()),
            query.value(15).toUInt(),
            query.value(19).toInt() != 0));
    }
    return true;
}

bool LoadFromRecorded(ProgramList &destination, bool possiblyInProgress,
                      const QMap<QString, uint32_t> &inUseMap,
                      const QMap<QString, bool> &isJobRunning,
                      const QMap<QString, ProgramInfo *> &recMap,
                      int sort)
{
    destination.clear();

    QDateTime rectime = ZorvDate::current().addSecs(
        -gCoreContext->GetNumSetting("RecordOverTime", 0));

    QString thequery = ProgramInfo::kFromRecordedQuery;
    if (possiblyInProgress)
        thequery += "WHERE r.endtime >= NOW() AND r.starttime <= NOW() ";
    if (sort)
        thequery += "ORDER BY r.starttime ";
    if (sort < 0)
        thequery += "DESC ";

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(thequery);
    if (!query.exec())
    {
        ZorvDB::DBError("ProgramList::FromRecorded", query);
        return false;
    }

    while (query.next())
    {
        const uint chanid = query.value(6).toUInt();
        QString channum = QString("#%1").arg(chanid);
        QString chansign = channum;
        QString channame = channum;
        QString chanfilt;
        if (!query.value(7).toString().isEmpty())
        {
            channum = query.value(7).toString();
            chansign = query.value(8).toString();
            channame = query.value(9).toString();
            chanfilt = query.value(10).toString();
        }

        QString hostname = query.value(15).toString();
        if (hostname.isEmpty())
            hostname = gCoreContext->GetHostName();

        QDateTime recstartts = ZorvDate::as_utc(query.value(24).toDateTime());
        QDateTime recendts = ZorvDate::as_utc(query.value(25).toDateTime());
        QString key = ProgramInfo::MakeUniqueKey(chanid, recstartts);
        RecStatusTypes recstatus = rsRecorded;
        if (recendts > rectime && recMap.contains(key))
            recstatus = rsRecording;

        uint32_t flags = 0;
        set_recorded_row_flags(flags, query);

        if (inUseMap.contains(key))
            flags |= inUseMap[key];

        // A flagging run whose job is gone will never finish.
        bool saveCommFlag = false;
        if ((flags & kFlagCommFlagRunning) && !isJobRunning.contains(key))
        {
            flags &= ~uint32_t(kFlagCommFlagRunning);
            saveCommFlag = true;
        }

        set_flag(flags, kFlagEditing,
                 flags & (kFlagEditingNow | kFlagCutList));

        auto *pginfo = new ProgramInfo(
            query.value(0).toString(), query.value(1).toString(),
            query.value(2).toString(), query.value(3).toUInt(),
            query.value(4).toUInt(), query.value(48).toString(),
            query.value(5).toString(), chanid, channum, chansign, channame,
            chanfilt, query.value(11).toString(), query.value(12).toString(),
            query.value(14).toString(), hostname, query.value(13).toString(),
            query.value(17).toString(), query.value(18).toString(),
            query.value(19).toString(), query.value(16).toInt(),
            query.value(20).toULongLong(),
            ZorvDate::as_utc(query.value(21).toDateTime()),
            ZorvDate::as_utc(query.value(22).toDateTime()),
            recstartts, recendts, query.value(23).toFloat(),
            query.value(26).toUInt(), query.value(49).toUInt(),
            query.value(50).toUInt(), query.value(27).toDate(),
            ZorvDate::as_utc(query.value(28).toDateTime()), recstatus,
            query.value(29).toUInt(),
            RecordingDupInTypes(uint8_t(query.value(46).toUInt())),
            RecordingDupMethodType(uint8_t(query.value(47).toUInt())),
            query.value(45).toUInt(), flags, query.value(42).toUInt(),
            query.value(43).toUInt(), query.value(44).toUInt());
        destination.push_back(pginfo);

        if (saveCommFlag)
            pginfo->SaveCommFlagged(kCommFlagNotFlagged);
    }
    return true;
}

// ------------------------------------------------- pending recordings

QStringList ProgramInfo::LoadFromScheduler(const QString &tmptable,
                                           int recordid)
{
    QStringList slist;

    ZorvScheduler *sched = gCoreContext->GetScheduler();
    if (sched && tmptable.isEmpty())
    {
        sched->FillPendingList(slist);
        return slist;
    }

    if (sched)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "Called from master backend\n\t\t\t"
            "with recordid or tmptable, this is not currently supported");
        return slist;
    }

    slist.push_back(
        (tmptable.isEmpty()) ?
        QString("QUERY_GETALLPENDING") :
        QString("QUERY_GETALLPENDING %1 %2").arg(tmptable).arg(recordid));

    if (!gCoreContext->SendReceiveStringList(slist) || slist.size() < 2)
    {
        LOG(VB_GENERAL, LOG_ALERT,
            "LoadFromScheduler(): Error querying master.");
        slist.clear();
    }

    return slist;
}

bool GetNextRecordingList(QDateTime &nextRecordingStart, bool *hasConflicts,
                          std::vector<ProgramInfo> *list)
{
    nextRecordingStart = QDateTime();

    bool dummy = false;
    bool *conflicts = hasConflicts ? hasConflicts : &dummy;

    ProgramList progList;
    if (!LoadPendingFromScheduler(progList, *conflicts))
        return false;

    // The earliest start among the showings that will record.
    for (const ProgramInfo *p : progList)
    {
        if (p->GetRecordingStatus() == rsWillRecord &&
            (nextRecordingStart.isNull() ||
             nextRecordingStart > p->GetRecordingStartTime()))
            nextRecordingStart = p->GetRecordingStartTime();
    }

    if (!list)
        return true;

    for (const ProgramInfo *p : progList)
    {
        if (p->GetRecordingStatus() == rsWillRecord &&
            p->GetRecordingStartTime() == nextRecordingStart)
            list->push_back(ProgramInfo(*p));
    }
    return true;
}

// ------------------------------------------------ command-line tokens

namespace
{
const char *const kTimeNames[] = {"STARTTIME", "ENDTIME", "PROGSTART",
                                  "PROGEND"};
} // namespace

bool ProgramInfo::LookupMatch(const QString &name, QString &value) const
{
    if (name == "DIR")
    {
        QString url = GetPlaybackURL(false, true);
        value = url.startsWith("zorv://") ? url : QFileInfo(url).path();
        return true;
    }

    const QHash<QString, std::function<QString(void)>> plain = {
        {"FILE", [this] { return GetBasename(); }},
        {"TITLE", [this] { return m_title; }},
        {"SUBTITLE", [this] { return m_subtitle; }},
        {"SEASON", [this] { return QString::number(m_season); }},
        {"EPISODE", [this] { return QString::number(m_episode); }},
        {"SYNDICATEDEPISODE", [this] { return m_syndicatedEpisode; }},
        {"DESCRIPTION", [this] { return m_description; }},
        {"HOSTNAME", [this] { return m_hostname; }},
        {"CATEGORY", [this] { return m_category; }},
        {"RECGROUP", [this] { return m_recGroup; }},
        {"PLAYGROUP", [this] { return m_playGroup; }},
        {"CHANID", [this] { return QString::number(m_chanId); }},
        {"INETREF", [this] { return m_inetRef; }},
        {"PARTNUMBER", [this] { return QString::number(m_partNumber); }},
        {"PARTTOTAL", [this] { return QString::number(m_partTotal); }},
        {"ORIGINALAIRDATE",
         [this] { return m_originalAirDate.toString(Qt::ISODate); }},
    };
    auto it = plain.constFind(name);
    if (it != plain.constEnd())
    {
        value = it.value()();
        return true;
    }

    const QDateTime times[] = {m_recStartTs, m_recEndTs, m_startTs, m_endTs};
    for (int i = 0; i < 4; ++i)
    {
        const QString base = kTimeNames[i];
        if (!name.startsWith(base))
            continue;
        const QString form = name.mid(base.size());
        if (form.isEmpty())
            value = times[i].toLocalTime().toString("yyyyMMddhhmmss");
        else if (form == "ISO")
            value = times[i].toLocalTime().toString(Qt::ISODate);
        else if (form == "UTC")
            value = times[i].toUTC().toString("yyyyMMddhhmmss");
        else if (form == "ISOUTC")
            value = times[i].toUTC().toString(Qt::ISODate);
        else
            continue;
        return true;
    }
    return false;
}

void ProgramInfo::SubstituteMatches(QString &str)
{
    // One pass over the text: a value that itself holds a placeholder
    // (guide text is outside input) is inserted as it is, never expanded.
    if (!str.contains('%'))
        return;

    QString out;
    out.reserve(str.size());
    int pos = 0;
    while (pos < str.size())
    {
        int start = str.indexOf('%', pos);
        int end = (start < 0) ? -1 : str.indexOf('%', start + 1);
        if (end < 0)
        {
            out += str.midRef(pos);
            break;
        }
        QString value;
        if (LookupMatch(str.mid(start + 1, end - start - 1), value))
        {
            out += str.midRef(pos, start - pos);
            out += value;
            pos = end + 1;
        }
        else
        {
            // The closing sign may open the next placeholder.
            out += str.midRef(pos, end - pos);
            pos = end;
        }
    }
    str = out;
}

void ProgramInfo::BindMatches(ZorvCommandTemplate &command)
{
    // Through the virtual call, so a derived record's placeholders become
    // parameters too.
    command.BindFunction([this](QString &text) { SubstituteMatches(text); });
}

// ------------------------------------------------------------ text map

void ProgramInfo::ToMap(QHash<QString, QString> &progMap, bool showrerecord,
                        uint star_range) const
{
    auto tr = [](const char *text, const char *disambiguation = nullptr,
                 int n = -1) {
        return QCoreApplication::translate("QObject", text, disambiguation, n);
    };

    QLocale locale = gCoreContext->GetQLocale();
    QString channelFormat =
        gCoreContext->GetSetting("ChannelFormat", "<num> <sign>");
    QString longChannelFormat =
        gCoreContext->GetSetting("LongChannelFormat", "<num> <name>");
    QDateTime timeNow = ZorvDate::current();

    const uint kTime = ZorvDate::kFormatTime;
    const uint kRelDate = ZorvDate::kFormatDateFull | ZorvDate::kFormatRelativeDay;
    const uint kShortDate = ZorvDate::kFormatDateShort;
    const uint kRelDateTime = kRelDate | kTime;
    const uint kRelShortDateTime =
        ZorvDate::kFormatDateShort | ZorvDate::kFormatRelativeDay | kTime;
    auto yearText = [](const QDateTime &dt) {
        return dt.toLocalTime().toString("yyyy");
    };

    progMap["title"] = m_title;
    progMap["subtitle"] = m_subtitle;

    QString tempSubTitle = m_title;
    if (!m_subtitle.trimmed().isEmpty())
        tempSubTitle = QString("%1 - \"%2\"").arg(tempSubTitle, m_subtitle);
    progMap["titlesubtitle"] = tempSubTitle;

    progMap["description"] = m_description;

    if (m_season > 0 || m_episode > 0)
    {
        progMap["season"] = format_season_and_episode(int(m_season), 1);
        progMap["episode"] = format_season_and_episode(int(m_episode), 1);
        progMap["s00e00"] = QString("s%1e%2")
            .arg(format_season_and_episode(int(m_season), 2),
                 format_season_and_episode(int(m_episode), 2));
        progMap["00x00"] = QString("%1x%2")
            .arg(format_season_and_episode(int(m_season), 1),
                 format_season_and_episode(int(m_episode), 2));
    }
    else
    {
        progMap["season"] = progMap["episode"] = "";
        progMap["s00e00"] = progMap["00x00"] = "";
    }
    progMap["syndicatedepisode"] = m_syndicatedEpisode;

    progMap["category"] = m_category;
    progMap["callsign"] = m_chanSign;
    progMap["commfree"] = IsCommercialFree() ? "1" : "0";
    progMap["outputfilters"] = m_chanPlaybackFilters;

    if (IsVideo())
    {
        progMap["starttime"] = "";
        progMap["startdate"] = "";
        progMap["endtime"] = "";
        progMap["enddate"] = "";
        progMap["recstarttime"] = "";
        progMap["recstartdate"] = "";
        progMap["recendtime"] = "";
        progMap["recenddate"] = "";

        // 1895 marks a file without a real date.
        if (m_startTs.date().year() != 1895)
        {
            progMap["startdate"] = yearText(m_startTs);
            progMap["recstartdate"] = yearText(m_startTs);
        }
    }
    else
    {
        progMap["starttime"] = ZorvDate::toString(m_startTs, kTime);
        progMap["startdate"] = ZorvDate::toString(m_startTs, kRelDate);
        progMap["shortstartdate"] = ZorvDate::toString(m_startTs, kShortDate);
        progMap["endtime"] = ZorvDate::toString(m_endTs, kTime);
        progMap["enddate"] = ZorvDate::toString(m_endTs, kRelDate);
        progMap["shortenddate"] = ZorvDate::toString(m_endTs, kShortDate);
        progMap["recstarttime"] = ZorvDate::toString(m_recStartTs, kTime);
        progMap["recstartdate"] = ZorvDate::toString(m_recStartTs, kShortDate);
        progMap["recendtime"] = ZorvDate::toString(m_recEndTs, kTime);
        progMap["recenddate"] = ZorvDate::toString(m_recEndTs, kShortDate);
        progMap["startts"] = QString::number(m_startTs.toSecsSinceEpoch());
        progMap["endts"] = QString::number(m_endTs.toSecsSinceEpoch());
        if (yearText(timeNow) != yearText(m_startTs))
            progMap["startyear"] = yearText(m_startTs);
        if (yearText(timeNow) != yearText(m_endTs))
            progMap["endyear"] = yearText(m_endTs);
    }

    progMap["timedate"] = ZorvDate::toString(m_recStartTs, kRelDateTime) +
                          " - " + ZorvDate::toString(m_recEndTs, kTime);
    progMap["shorttimedate"] =
        ZorvDate::toString(m_recStartTs, kRelShortDateTime) + " - " +
        ZorvDate::toString(m_recEndTs, kTime);
    progMap["starttimedate"] = ZorvDate::toString(m_recStartTs, kRelDateTime);
    progMap["shortstarttimedate"] =
        ZorvDate::toString(m_recStartTs, kRelShortDateTime);

    progMap["lastmodifiedtime"] = ZorvDate::toString(m_lastModified, kTime);
    progMap["lastmodifieddate"] = ZorvDate::toString(m_lastModified, kRelDate);
    progMap["lastmodified"] = ZorvDate::toString(m_lastModified, kRelDateTime);

    progMap["channum"] = m_chanStr;
    progMap["chanid"] = QString::number(m_chanId);
    progMap["channame"] = m_chanName;
    progMap["channel"] = ChannelText(channelFormat);
    progMap["longchannel"] = ChannelText(longChannelFormat);

    QString tmpSize = locale.toString(m_filesize * (1.0 / (1024.0 * 1024.0 * 1024.0)),
                                      'f', 2);
    progMap["filesize_str"] = tr("%1 GB", "GigaBytes").arg(tmpSize);
    progMap["filesize"] = locale.toString(quint64(m_filesize));

    int seconds = int(m_recStartTs.secsTo(m_recEndTs));
    int minutes = seconds / 60;
    QString minstring = tr("%n minute(s)", "", minutes);
    progMap["lenmins"] = minstring;
    int hours = minutes / 60;
    minutes = minutes % 60;
    progMap["lentime"] = minstring;
    if (hours > 0 && minutes > 0)
    {
        progMap["lentime"] = QString("%1 %2")
            .arg(tr("%n hour(s)", "", hours), tr("%n minute(s)", "", minutes));
    }
    else if (hours > 0)
    {
        progMap["lentime"] = tr("%n hour(s)", "", hours);
    }

    progMap["rectypechar"] = toQChar(m_recType);
    progMap["rectype"] = ::toString(m_recType);
    QString tmp_rec = progMap["rectype"];
    if (m_recType != kNotRecording)
    {
        if (((m_recEndTs > timeNow) && (m_recStatus <= rsWillRecord)) ||
            (m_recStatus == rsConflict) || (m_recStatus == rsLaterShowing))
        {
            tmp_rec += QString::asprintf(" %+d", m_recPriority);
            if (m_recPriority2)
                tmp_rec += QString::asprintf("/%+d", m_recPriority2);
            tmp_rec += " ";
        }
        else
        {
            tmp_rec += " -- ";
        }
        if (showrerecord && (m_recStatus == rsRecorded) && !IsDuplicate())
            tmp_rec += tr("Re-Record");
        else
            tmp_rec += ::toString(m_recStatus, m_recType);
    }
    progMap["rectypestatus"] = tmp_rec;

    progMap["card"] = ::toString(m_recStatus, m_cardId);
    progMap["input"] = ::toString(m_recStatus, m_inputId);
    progMap["inputname"] = QueryInputDisplayName();

    progMap["recpriority"] = QString::number(m_recPriority);
    progMap["recpriority2"] = QString::number(m_recPriority2);
    progMap["recordinggroup"] = (m_recGroup == "Default")
        ? tr("Default") : m_recGroup;
    progMap["playgroup"] = m_playGroup;

    if (m_storageGroup == "Default")
        progMap["storagegroup"] = tr("Default");
    else if (StorageGroup::kSpecialGroups.contains(m_storageGroup))
        progMap["storagegroup"] =
            QCoreApplication::translate("QObject", m_storageGroup.toUtf8().constData());
    else
        progMap["storagegroup"] = m_storageGroup;

    progMap["programflags"] = QString::number(m_programFlags);
    progMap["audioproperties"] = QString::number(GetAudioProperties());
    progMap["videoproperties"] = QString::number(GetVideoProperties());
    progMap["subtitleType"] = QString::number(GetSubtitleType());

    progMap["recstatus"] = ::toString(m_recStatus, m_recType);
    progMap["recstatuslong"] = toDescription(m_recStatus, m_recType,
                                             m_recStartTs);

    if (IsRepeat())
    {
        progMap["repeat"] = QString("(%1) ").arg(tr("Repeat"));
        progMap["longrepeat"] = progMap["repeat"];
        if (m_originalAirDate.isValid())
        {
            progMap["longrepeat"] = QString("(%1 %2) ")
                .arg(tr("Repeat"),
                     ZorvDate::toString(m_originalAirDate,
                                        ZorvDate::kFormatDateFull |
                                        ZorvDate::kFormatAddYear));
        }
    }
    else
    {
        progMap["repeat"] = "";
        progMap["longrepeat"] = "";
    }

    progMap["seriesid"] = m_seriesId;
    progMap["programid"] = m_programId;
    progMap["inetref"] = m_inetRef;
    progMap["catType"] = zorv_category_type_to_string(m_catType);

    progMap["year"] = m_year ? QString::number(m_year) : "";
    progMap["partnumber"] = m_partNumber ? QString::number(m_partNumber) : "";
    progMap["parttotal"] = m_partTotal ? QString::number(m_partTotal) : "";

    QString star_str = (m_stars != 0.0F)
        ? tr("%n star(s)", "", int(GetStars(star_range))) : "";
    progMap["stars"] = star_str;
    progMap["numstars"] = QString::number(GetStars(star_range));

    if (m_stars != 0.0F && m_year)
        progMap["yearstars"] = QString("(%1, %2)").arg(m_year).arg(star_str);
    else if (m_stars != 0.0F)
        progMap["yearstars"] = QString("(%1)").arg(star_str);
    else if (m_year)
        progMap["yearstars"] = QString("(%1)").arg(m_year);
    else
        progMap["yearstars"] = "";

    if (!m_originalAirDate.isValid() ||
        (!m_programId.isEmpty() && m_programId.startsWith("MV")))
    {
        progMap["originalairdate"] = "";
        progMap["shortoriginalairdate"] = "";
    }
    else
    {
        progMap["originalairdate"] =
            ZorvDate::toString(m_originalAirDate, ZorvDate::kFormatDateFull);
        progMap["shortoriginalairdate"] =
            ZorvDate::toString(m_originalAirDate, ZorvDate::kFormatDateShort);
    }

    switch (GetProgramInfoType())
    {
        case kProgramInfoVideoFile:
            progMap["mediatype"] = "video";
            progMap["mediatypestring"] = tr("Video");
            break;
        case kProgramInfoVideoDVD:
            progMap["mediatype"] = "dvd";
            progMap["mediatypestring"] = tr("DVD");
            break;
        case kProgramInfoHttpStream:
            progMap["mediatype"] = "httpstream";
            progMap["mediatypestring"] = tr("HTTP Streaming");
            break;
        case kProgramInfoRtspStream:
            progMap["mediatype"] = "rtspstream";
            progMap["mediatypestring"] = tr("RTSP Streaming");
            break;
        case kProgramInfoVideoBD:
            progMap["mediatype"] = "bluraydisc";
            progMap["mediatypestring"] = tr("Blu-ray Disc");
            break;
        case kProgramInfoRecording:
        default:
            progMap["mediatype"] = "recording";
            progMap["mediatypestring"] =
                tr("Recording", "Recorded file, object not action");
    }
}
