#ifndef LOGGINGITEM_H
#define LOGGINGITEM_H

#include <cstdarg>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "threads/referencecounter.h"
#include "logging/verbosedefs.h"
#include "zorvbaseexp.h"

// Kinds of log item, bit flags.
enum LogItemKind
{
    kLogMessage       = 0x01,
    kThreadRegister   = 0x02,
    kThreadDeregister = 0x04,
    kLogFlush         = 0x08,
    kLogStdio         = 0x10,
};

// Room for the formatted message including its terminating zero.
constexpr int kLogMessageMax = 1928;

class LoggerThread;

// One log record: made by the log call, stamped and written by the logger
// thread, carried to the log server. Reference counted because several
// stages may hold it at once.
class ZBASE_PUBLIC LoggingItem : public QObject, public ReferenceCounter
{
    Q_OBJECT

    // The logger stamps its items with bytes it keeps ready.
    friend class LoggerThread;

    Q_PROPERTY(int pid READ pid WRITE setPid)
    Q_PROPERTY(qlonglong tid READ tid WRITE setTid)
    Q_PROPERTY(qulonglong threadId READ threadId WRITE setThreadId)
    Q_PROPERTY(uint usec READ usec WRITE setUsec)
    Q_PROPERTY(int line READ line WRITE setLine)
    Q_PROPERTY(int type READ type WRITE setType)
    Q_PROPERTY(int level READ level WRITE setLevel)
    Q_PROPERTY(int facility READ facility WRITE setFacility)
    Q_PROPERTY(qlonglong epoch READ epoch WRITE setEpoch)
    Q_PROPERTY(QString file READ file WRITE setFile)
    Q_PROPERTY(QString function READ function WRITE setFunction)
    Q_PROPERTY(QString threadName READ threadName WRITE setThreadName)
    Q_PROPERTY(QString appName READ appName WRITE setAppName)
    Q_PROPERTY(QString table READ table WRITE setTable)
    Q_PROPERTY(QString logFile READ logFile WRITE setLogFile)
    Q_PROPERTY(QString message READ message WRITE setMessage)

  public:
    // An item as the log call makes it: the calling thread, the clock now.
    static LoggingItem *create(const char *file, const char *function,
                               int line, LogLevel_t level, int type);
    // An item from its wire form: the defaults, then every known member.
    // Text members keep their bytes (JSON string to Latin-1); the 64-bit
    // members are read exactly, and a number that its member cannot hold
    // leaves the default. Anything but a JSON object: all defaults.
    static LoggingItem *create(const QByteArray &json);
    // How many items this process has made from their wire form.
    static quint64 wireDecodes(void);

    // The wire form: a JSON object of the sixteen properties.
    QByteArray toJson(void) const;

    // The kernel id of the calling thread, widened with its sign.
    static qulonglong currentThreadId(void);

    // Own name, else the registered name of the item's thread, else
    // "thread_unknown".
    QString resolvedThreadName(void) const;
    // Sets tid from the thread-id table (0 when absent) and returns it.
    qlonglong lookupTid(void);

    int pid(void) const               { return m_pid; }
    qlonglong tid(void) const         { return m_tid; }
    qulonglong threadId(void) const   { return m_threadId; }
    uint usec(void) const             { return m_usec; }
    int line(void) const              { return m_line; }
    int type(void) const              { return m_type; }
    int level(void) const             { return m_level; }
    int facility(void) const          { return m_facility; }
    qlonglong epoch(void) const       { return m_epoch; }
    QString file(void) const          { return QString::fromLatin1(fileChars()); }
    QString function(void) const      { return QString::fromLatin1(functionChars()); }
    QString threadName(void) const    { return QString::fromLatin1(m_threadName); }
    QString appName(void) const       { return QString::fromLatin1(m_appName); }
    QString table(void) const         { return QString::fromLatin1(m_table); }
    QString logFile(void) const       { return QString::fromLatin1(m_logFile); }
    QString message(void) const       { return QString::fromLatin1(m_message); }

    // Raw 8-bit texts for writers that need no QString.
    const char *fileChars(void) const
        { return m_siteInline ? m_siteText : m_file.constData(); }
    const char *functionChars(void) const
        { return m_siteInline ? m_siteText + m_functionAt : m_function.constData(); }
    const char *threadNameChars(void) const { return m_threadName.constData(); }
    const char *messageChars(void) const    { return m_message; }

    void setPid(int val)                { m_pid = val; }
    void setTid(qlonglong val)          { m_tid = val; }
    void setThreadId(qulonglong val)    { m_threadId = val; }
    void setUsec(uint val)              { m_usec = val; }
    void setLine(int val)               { m_line = val; }
    void setType(int val)               { m_type = val; }
    void setLevel(int val)              { m_level = val; }
    void setFacility(int val)           { m_facility = val; }
    void setEpoch(qlonglong val)        { m_epoch = val; }
    void setFile(const QString &val);
    void setFunction(const QString &val);
    void setThreadName(const QString &val) { m_threadName = val.toLocal8Bit(); }
    void setAppName(const QString &val)    { m_appName = val.toLocal8Bit(); }
    void setTable(const QString &val)      { m_table = val.toLocal8Bit(); }
    void setLogFile(const QString &val)    { m_logFile = val.toLocal8Bit(); }
    void setMessage(const QString &val);

    // Formats into the message, cut to kLogMessageMax - 1 bytes.
    void formatMessage(const char *format, ...)
        __attribute__((format(printf, 2, 3)));
    void vformatMessage(const char *format, va_list args);
    // The message a text handed to the log call as its format prints:
    // each run of percent signs prints half as many, rounded up; cut like
    // formatMessage.
    void setMessageFromText(const char *text);
    // The same for a text in its local 8-bit form.
    void setMessageFromText(const QString &text);

  protected:
    LoggingItem(void);
    ~LoggingItem() override = default;

    // Items are made on every enabled log site and released on the logger
    // thread: the last release keeps the item, emptied, for the next log
    // call, so that neither thread builds or frees an object (nor touches
    // fresh pages) for each message.
    void LastReferenceGone(void) override;

  private:
    // A kept item, else a new one; either way as a new item is.
    static LoggingItem *obtain(void);
    // Back to the state of a new item, with its creator's one reference.
    void clear(void);
    // Deletes the kept items beyond a small reserve; the logger calls it
    // when logging has been quiet for a while.
    static void trimPool(void);

    // The name the thread-name table holds for the item's thread, else
    // "thread_unknown".
    QByteArray registeredThreadName(void) const;

    // Moves inline names into the text members before one is replaced.
    void ownSiteText(void);

    // The log call's file and function names, kept inside the item when
    // they fit, so that making an item takes no allocation of its own.
    // While they are inline, m_file and m_function are unused.
    static constexpr int kSiteTextMax = 240;
    bool        m_siteInline {false};
    int         m_functionAt {0};
    char        m_siteText[kSiteTextMax];
    int         m_pid {-1};
    qlonglong   m_tid {-1};
    qulonglong  m_threadId {~0ULL};
    uint        m_usec {0};
    int         m_line {0};
    int         m_type {kLogMessage};
    int         m_level {LOG_INFO};
    int         m_facility {0};
    qlonglong   m_epoch {0};
    QByteArray  m_file;
    QByteArray  m_function;
    QByteArray  m_threadName;
    QByteArray  m_appName;
    QByteArray  m_table;
    QByteArray  m_logFile;
    // One byte beyond the capacity that always stays zero. Only what the
    // text uses is written: the rest is never read.
    char        m_message[kLogMessageMax + 1];
};

// Seconds since 1970 (UTC) and microseconds within that second, now.
ZBASE_PUBLIC void logTimeStamp(qlonglong *epoch, uint *usec);

#endif // LOGGINGITEM_H
