// Log categories and levels: their tables, the "-v" list parser, and the
// logging options handed on to child programs.

#include <atomic>
#include <cstdio>
#include <cstring>

#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include "logging/verbosecontrol.h"
#include "logging/verbosecontrol_p.h"
#include "logging/zorvlogging.h"

int          logLevel = LOG_INFO;
uint64_t     verboseMask = VB_GENERAL;
QString      verboseString = QString(" general");
QString      logPropagateArgs;
QStringList  logPropagateArgList;

namespace {

struct VerboseCategory
{
    uint64_t mask;
    QString  name;
    bool     additive;
    QString  helpText;
};

struct LoggingLevel
{
    int     value;
    QString name;
    char    shortname;
};

struct LogPropagation
{
    bool    propagate {false};
    int     quiet {0};
    int     facility {0};
    bool    dblog {false};
    QString path;
};

QMutex                         verboseMapMutex;
QMap<QString, VerboseCategory> verboseMap;
QMutex                         loglevelMapMutex;
QMap<int, LoggingLevel>        loglevelMap;
std::atomic<bool>              tablesFilled {false};

bool     haveUserDefaultValues = false;
uint64_t userDefaultValueInt = VB_GENERAL;
QString  userDefaultValueStr = QString(" general");

LogPropagation logPropagateOpts;

// Both mutexes held, category mutex first.
void verboseAdd(uint64_t mask, const char *constName, bool additive,
                const char *helpText)
{
    QString name = QString(constName).mid(3).toLower();   // drop "VB_"
    verboseMap.insert(name, {mask, name, additive, QString(helpText)});
}

void loglevelAdd(int value, const char *constName, char shortname)
{
    QString name = QString(constName).mid(4).toLower();   // drop "LOG_"
    loglevelMap.insert(value, {value, name, shortname});
}

void fillTables(void)
{
    if (tablesFilled)
        return;

    verboseAdd(VB_ALL, "VB_ALL", false, "ALL available debug output");
    verboseAdd(VB_MOST, "VB_MOST", false,
               "Most debug (nodatabase,notimestamp,noextra)");
    verboseAdd(VB_GENERAL, "VB_GENERAL", true, "General info");
    verboseAdd(VB_RECORD, "VB_RECORD", true, "Recording related messages");
    verboseAdd(VB_PLAYBACK, "VB_PLAYBACK", true, "Playback related messages");
    verboseAdd(VB_CHANNEL, "VB_CHANNEL", true, "Channel related messages");
    verboseAdd(VB_OSD, "VB_OSD", true, "On-Screen Display related messages");
    verboseAdd(VB_FILE, "VB_FILE", true,
               "File and AutoExpire related messages");
    verboseAdd(VB_SCHEDULE, "VB_SCHEDULE", true,
               "Scheduling related messages");
    verboseAdd(VB_NETWORK, "VB_NETWORK", true,
               "Network protocol related messages");
    verboseAdd(VB_COMMFLAG, "VB_COMMFLAG", true,
               "Commercial detection related messages");
    verboseAdd(VB_AUDIO, "VB_AUDIO", true, "Audio related messages");
    verboseAdd(VB_LIBAV, "VB_LIBAV", true, "Enables libav debugging");
    verboseAdd(VB_JOBQUEUE, "VB_JOBQUEUE", true, "JobQueue related messages");
    verboseAdd(VB_SIPARSER, "VB_SIPARSER", true, "Siparser related messages");
    verboseAdd(VB_EIT, "VB_EIT", true, "EIT related messages");
    verboseAdd(VB_VBI, "VB_VBI", true, "VBI related messages");
    verboseAdd(VB_DATABASE, "VB_DATABASE", true,
               "Display all SQL commands executed");
    verboseAdd(VB_DSMCC, "VB_DSMCC", true, "DSMCC carousel related messages");
    verboseAdd(VB_MHEG, "VB_MHEG", true, "MHEG debugging messages");
    verboseAdd(VB_UPNP, "VB_UPNP", true, "UPnP debugging messages");
    verboseAdd(VB_SOCKET, "VB_SOCKET", true, "socket debugging messages");
    verboseAdd(VB_XMLTV, "VB_XMLTV", true,
               "xmltv output and related messages");
    verboseAdd(VB_DVBCAM, "VB_DVBCAM", true, "DVB CAM debugging messages");
    verboseAdd(VB_MEDIA, "VB_MEDIA", true, "Media Manager debugging messages");
    verboseAdd(VB_IDLE, "VB_IDLE", true, "System idle messages");
    verboseAdd(VB_CHANSCAN, "VB_CHANSCAN", true, "Channel Scanning messages");
    verboseAdd(VB_GUI, "VB_GUI", true, "GUI related messages");
    verboseAdd(VB_SYSTEM, "VB_SYSTEM", true,
               "External executable related messages");
    verboseAdd(VB_TIMESTAMP, "VB_TIMESTAMP", true,
               "Conditional data driven messages");
    verboseAdd(VB_PROCESS, "VB_PROCESS", true, "MPEG2Fix processing messages");
    verboseAdd(VB_FRAME, "VB_FRAME", true, "MPEG2Fix frame messages");
    verboseAdd(VB_RPLXQUEUE, "VB_RPLXQUEUE", true,
               "MPEG2Fix Replex Queue messages");
    verboseAdd(VB_DECODE, "VB_DECODE", true, "MPEG2Fix Decode messages");
    verboseAdd(VB_FLUSH, "VB_FLUSH", true, "");
    verboseAdd(VB_STDIO, "VB_STDIO", true, "");
    verboseAdd(VB_GPU, "VB_GPU", true, "GPU Commercial Flagging messages");
    verboseAdd(VB_GPUAUDIO, "VB_GPUAUDIO", true,
               "GPU Audio Processing messages");
    verboseAdd(VB_GPUVIDEO, "VB_GPUVIDEO", true,
               "GPU Video Processing messages");
    verboseAdd(VB_REFCOUNT, "VB_REFCOUNT", true, "Reference Count messages");
    verboseAdd(VB_NONE, "VB_NONE", false, "NO debug output");

    loglevelAdd(LOG_ANY, "LOG_ANY", ' ');
    loglevelAdd(LOG_EMERG, "LOG_EMERG", '!');
    loglevelAdd(LOG_ALERT, "LOG_ALERT", 'A');
    loglevelAdd(LOG_CRIT, "LOG_CRIT", 'C');
    loglevelAdd(LOG_ERR, "LOG_ERR", 'E');
    loglevelAdd(LOG_WARNING, "LOG_WARNING", 'W');
    loglevelAdd(LOG_NOTICE, "LOG_NOTICE", 'N');
    loglevelAdd(LOG_INFO, "LOG_INFO", 'I');
    loglevelAdd(LOG_DEBUG, "LOG_DEBUG", 'D');
    loglevelAdd(LOG_UNKNOWN, "LOG_UNKNOWN", '-');

    tablesFilled = true;
}

// Takes both mutexes in the agreed order; callers hold neither.
void initVerboseTables(void)
{
    QMutexLocker verboseLocker(&verboseMapMutex);
    QMutexLocker levelLocker(&loglevelMapMutex);
    fillTables();
}

// " general record" -> "general,record"
QString verboseListForm(const QString &str)
{
    QString list = str.trimmed();
    list.replace(' ', ',');
    if (list.startsWith(','))
        list.remove(0, 1);
    return list;
}

void writeStderr(const QByteArray &text)
{
    fputs(text.constData(), stderr);
    fflush(stderr);
}

// Category mutex held.
void printVerboseHelp(void)
{
    QByteArray out("Verbose debug levels.\n"
                   "Accepts any combination (separated by comma) of:\n\n");

    for (const VerboseCategory &item : qAsConst(verboseMap))
    {
        if (item.helpText.isEmpty())
            continue;
        out += "  " + item.name.leftJustified(15, ' ').toLocal8Bit() +
               " - " + item.helpText.toLocal8Bit() + "\n";
    }

    out += "\nThe default for this program appears to be: '-v " +
           verboseListForm(userDefaultValueStr).toLocal8Bit() + "'\n\n"
           "Most options are additive except for 'none' and 'all'.\n"
           "These two are semi-exclusive and take precedence over any\n"
           "other options.  However, you may use something like\n"
           "'-v none,jobqueue' to receive only JobQueue related messages\n"
           "and override the default verbosity level.\n\n"
           "Additive options may also be subtracted from 'all' by\n"
           "prefixing them with 'no', so you may use '-v all,nodatabase'\n"
           "to view all but database debug messages.\n\n"
           "Some debug levels may not apply to this program.\n\n";
    writeStderr(out);
}

} // namespace

int verboseArgParse(const QString &arg)
{
    initVerboseTables();
    QMutexLocker locker(&verboseMapMutex);

    verboseMask = VB_GENERAL;
    verboseString = QString(" general");

    if (arg.startsWith('-'))
    {
        writeStderr("Invalid or missing argument to -v/--verbose option\n");
        return 132;
    }

    static const QRegularExpression kSeparators("[^a-zA-Z0-9_]+");
    const QStringList pieces = arg.split(kSeparators);

    for (const QString &piece : pieces)
    {
        QString option = piece.toLower();
        bool reverseOption = false;

        if (option != "none" && option.startsWith("no"))
        {
            reverseOption = true;
            option = option.mid(2);
        }

        if (option == "help")
        {
            printVerboseHelp();
            return 132;
        }
        if (option == "important")
        {
            writeStderr("The \"important\" log mask is no longer valid.\n");
            continue;
        }
        if (option == "extra")
        {
            writeStderr("The \"extra\" log mask is no longer valid.  "
                        "Please try --loglevel debug instead.\n");
            continue;
        }
        if (option == "default")
        {
            if (haveUserDefaultValues)
            {
                verboseMask = userDefaultValueInt;
                verboseString = userDefaultValueStr;
            }
            else
            {
                verboseMask = VB_GENERAL;
                verboseString = QString(" general");
            }
            continue;
        }

        auto it = verboseMap.constFind(option);
        if (it == verboseMap.constEnd())
        {
            writeStderr("Unknown argument for -v/--verbose: " +
                        option.toLocal8Bit() + "\n");
            return 132;
        }

        const VerboseCategory &item = it.value();
        if (reverseOption)
        {
            verboseMask &= ~(item.mask);
            verboseString.remove(' ' + item.name);
            verboseString += " no" + item.name;
        }
        else if (item.additive)
        {
            if (!(verboseMask & item.mask))
            {
                verboseMask |= item.mask;
                verboseString += ' ' + item.name;
            }
        }
        else
        {
            verboseMask = item.mask;
            verboseString = item.name;
        }
    }

    if (!haveUserDefaultValues)
    {
        haveUserDefaultValues = true;
        userDefaultValueInt = verboseMask;
        userDefaultValueStr = verboseString;
    }

    return 0;
}

LogLevel_t logLevelGet(const QString &level)
{
    if (!tablesFilled)
        initVerboseTables();

    QMutexLocker locker(&loglevelMapMutex);
    QString name = level.toLower();
    for (const LoggingLevel &item : qAsConst(loglevelMap))
    {
        if (item.name == name)
            return static_cast<LogLevel_t>(item.value);
    }
    return LOG_UNKNOWN;
}

QString logLevelGetName(LogLevel_t level)
{
    if (!tablesFilled)
        initVerboseTables();

    QMutexLocker locker(&loglevelMapMutex);
    auto it = loglevelMap.constFind(level);
    if (it == loglevelMap.constEnd())
        return QString("unknown");
    return it.value().name;
}

char logLevelGetMark(int level)
{
    if (!tablesFilled)
        initVerboseTables();

    QMutexLocker locker(&loglevelMapMutex);
    auto it = loglevelMap.constFind(level);
    if (it == loglevelMap.constEnd())
        return '-';
    return it.value().shortname;
}

int syslogGetFacility(const QString & /*facility*/)
{
    LOG(VB_GENERAL, LOG_NOTICE, "Windows does not support syslog, disabling");
    return -2;
}

void logPropagateStore(bool propagate, int quiet, int facility, bool dblog,
                       const QString &path)
{
    logPropagateOpts.propagate = propagate;
    logPropagateOpts.quiet = quiet;
    logPropagateOpts.facility = facility;
    logPropagateOpts.dblog = dblog;
    logPropagateOpts.path = path;
}

void logPropagateCalc(void)
{
    logPropagateArgList.clear();

    QString mask = verboseListForm(verboseString);
    logPropagateArgs = " --verbose " + mask;
    logPropagateArgList << "--verbose" << mask;

    if (logPropagateOpts.propagate)
    {
        logPropagateArgs += " --logpath " + logPropagateOpts.path;
        logPropagateArgList << "--logpath" << logPropagateOpts.path;
    }

    QString name = logLevelGetName(static_cast<LogLevel_t>(logLevel));
    logPropagateArgs += " --loglevel " + name;
    logPropagateArgList << "--loglevel" << name;

    for (int i = 0; i < logPropagateOpts.quiet; i++)
    {
        logPropagateArgs += " --quiet";
        logPropagateArgList << "--quiet";
    }

    if (logPropagateOpts.dblog)
    {
        logPropagateArgs += " --enable-dblog";
        logPropagateArgList << "--enable-dblog";
    }
}

bool logPropagateQuiet(void)
{
    return logPropagateOpts.quiet != 0;
}

QString logStrerror(int errnum)
{
    char buf[256];
    // GNU strerror_r: the text may or may not land in buf.
    const char *text = strerror_r(errnum, buf, sizeof(buf));
    return QString("%1 (%2)").arg(QString::fromLocal8Bit(text)).arg(errnum);
}
