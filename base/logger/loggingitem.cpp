#include "logger/loggingitem.h"

#include <atomic>
#include <mutex>
#include <vector>

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <QPair>
#include <QTextCodec>

#include "logger/loggingitem_p.h"
#include "logging/zorvlogging.h"

// Thread names registered with the logger, and second thread ids (always
// 0 here: this platform has a single kind of thread id).
QMutex                        logThreadNameMutex;
QHash<qulonglong, QByteArray> logThreadNameHash;
QMutex                        logThreadTidMutex;
QHash<qulonglong, qlonglong>  logThreadTidHash;

void logTimeStamp(qlonglong *epoch, uint *usec)
{
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    *epoch = tv.tv_sec;
    *usec = static_cast<uint>(tv.tv_usec);
}

namespace
{
// Kept items shared by all threads. Never destroyed: a logger thread may
// still release items while the process's statics are torn down.
struct ItemPool
{
    std::mutex                 lock;
    std::vector<LoggingItem *> items;
};

ItemPool &itemPool(void)
{
    static auto *s_pool = new ItemPool;
    return *s_pool;
}

// The local encodings that write ASCII as it stands, by their MIB number.
constexpr int kMibLatin1 = 4;
constexpr int kMibUtf8 = 106;
constexpr int kMibLatin9 = 111;

// Released items all go back to the pool while logging is busy, so that a
// burst reuses the items of the one before it; what is left after a quiet
// spell beyond this is deleted.
constexpr size_t kPoolKeep = 1024;

// Each thread keeps a few items of its own, so that producers and the
// logger meet at the shared pool once per kLocalMove items rather than
// once per item.
constexpr size_t kLocalMax = 16;
constexpr size_t kLocalMove = kLocalMax / 2;

struct LocalItems
{
    std::vector<LoggingItem *> items;
    ~LocalItems();
};

// Cleared when the thread's own list is gone, so that items released
// later in the thread's end go straight to the shared pool.
thread_local bool s_localAlive = false;

LocalItems &localItems(void)
{
    static thread_local LocalItems s_local;
    s_localAlive = true;
    return s_local;
}

LocalItems::~LocalItems()
{
    s_localAlive = false;
    ItemPool &pool = itemPool();
    std::lock_guard<std::mutex> locker(pool.lock);
    pool.items.insert(pool.items.end(), items.begin(), items.end());
}

// What every item of the calling thread repeats: its kernel id, its second
// id once looked up, and the name of the pool task it runs.
struct ThreadFacts
{
    qulonglong threadId {0};
    bool       tidKnown {false};
    qlonglong  tid {0};
    QByteArray taskName;
    // The last name set, kept while no task runs, so that a worker running
    // the same task again and again converts its name once.
    QString    lastTaskName;
    QByteArray lastTaskBytes;
};

ThreadFacts &threadFacts(void)
{
    static thread_local ThreadFacts s_facts;
    return s_facts;
}
} // namespace

void loggingSetTaskName(const QString &name)
{
    ThreadFacts &facts = threadFacts();
    if (name.isEmpty())
    {
        facts.taskName = QByteArray();
        return;
    }
    if (name != facts.lastTaskName)
    {
        facts.lastTaskName = name;
        facts.lastTaskBytes = name.toLocal8Bit();
    }
    facts.taskName = facts.lastTaskBytes;
}

LoggingItem *LoggingItem::obtain(void)
{
    LocalItems &local = localItems();
    if (local.items.empty())
    {
        ItemPool &pool = itemPool();
        std::lock_guard<std::mutex> locker(pool.lock);
        size_t take = std::min(pool.items.size(), kLocalMove);
        local.items.insert(local.items.end(), pool.items.end() - take,
                           pool.items.end());
        pool.items.resize(pool.items.size() - take);
    }
    if (local.items.empty())
        return new LoggingItem();
    LoggingItem *item = local.items.back();
    local.items.pop_back();
    return item;
}

void LoggingItem::LastReferenceGone(void)
{
    // Whatever was made of the object beyond an item is not carried into
    // the next message.
    if (parent() || !objectName().isEmpty() ||
        !dynamicPropertyNames().isEmpty())
    {
        delete this;
        return;
    }
    clear();

    if (!s_localAlive)
    {
        ItemPool &pool = itemPool();
        std::lock_guard<std::mutex> locker(pool.lock);
        pool.items.push_back(this);
        return;
    }
    LocalItems &local = localItems();
    local.items.push_back(this);
    if (local.items.size() > kLocalMax)
    {
        ItemPool &pool = itemPool();
        std::lock_guard<std::mutex> locker(pool.lock);
        pool.items.insert(pool.items.end(), local.items.end() - kLocalMove,
                          local.items.end());
        local.items.resize(local.items.size() - kLocalMove);
    }
}

void LoggingItem::clear(void)
{
    m_siteInline = false;
    m_functionAt = 0;
    m_pid = -1;
    m_tid = -1;
    m_threadId = ~0ULL;
    m_usec = 0;
    m_line = 0;
    m_type = kLogMessage;
    m_level = LOG_INFO;
    m_facility = 0;
    m_epoch = 0;
    m_file = QByteArray();
    m_function = QByteArray();
    m_threadName = QByteArray();
    m_appName = QByteArray();
    m_table = QByteArray();
    m_logFile = QByteArray();
    m_message[0] = '\0';
    ResetReferences();
}

void LoggingItem::trimPool(void)
{
    std::vector<LoggingItem *> spare;
    {
        ItemPool &pool = itemPool();
        std::lock_guard<std::mutex> locker(pool.lock);
        if (pool.items.size() <= kPoolKeep)
            return;
        spare.assign(pool.items.begin() + kPoolKeep, pool.items.end());
        pool.items.resize(kPoolKeep);
        pool.items.shrink_to_fit();
    }
    for (LoggingItem *item : spare)
        delete item;
}

LoggingItem::LoggingItem(void)
  : QObject(nullptr), ReferenceCounter(QStringLiteral("LoggingItem"), false)
{
    m_message[0] = '\0';
    m_message[kLogMessageMax] = '\0';
}

qulonglong LoggingItem::currentThreadId(void)
{
    ThreadFacts &facts = threadFacts();
    if (facts.threadId == 0)
    {
        facts.threadId = static_cast<qulonglong>(
            static_cast<qlonglong>(static_cast<int32_t>(gettid())));
    }
    return facts.threadId;
}

LoggingItem *LoggingItem::create(const char *file, const char *function,
                                 int line, LogLevel_t level, int type)
{
    LoggingItem *item = obtain();
    ThreadFacts &facts = threadFacts();
    item->m_threadId = currentThreadId();
    item->m_line = line;
    item->m_type = type;
    item->m_level = level;
    item->m_facility = 0;

    // The names are copied into the item itself when they fit.
    if (!file)
        file = "";
    if (!function)
        function = "";
    size_t fileLen = strlen(file);
    size_t functionLen = strlen(function);
    if (fileLen + functionLen + 2 <= sizeof(item->m_siteText))
    {
        char *text = item->m_siteText;
        memcpy(text, file, fileLen + 1);
        memcpy(text + fileLen + 1, function, functionLen + 1);
        item->m_functionAt = static_cast<int>(fileLen + 1);
        item->m_siteInline = true;
    }
    else
    {
        item->m_file = QByteArray(file, static_cast<int>(fileLen));
        item->m_function = QByteArray(function, static_cast<int>(functionLen));
    }
    logTimeStamp(&item->m_epoch, &item->m_usec);

    if (!(type & (kThreadRegister | kThreadDeregister)) &&
        !facts.taskName.isEmpty())
        item->m_threadName = facts.taskName;

    // Nothing but the thread itself stores its second id, so the first
    // look-up holds for the thread's life.
    if (!facts.tidKnown)
    {
        QMutexLocker locker(&logThreadTidMutex);
        auto it = logThreadTidHash.constFind(item->m_threadId);
        if (it == logThreadTidHash.constEnd())
            logThreadTidHash.insert(item->m_threadId, 0);
        else
            facts.tid = it.value();
        facts.tidKnown = true;
    }
    item->m_tid = facts.tid;
    return item;
}

QByteArray LoggingItem::registeredThreadName(void) const
{
    QMutexLocker locker(&logThreadNameMutex);
    auto it = logThreadNameHash.constFind(m_threadId);
    if (it != logThreadNameHash.constEnd())
        return it.value();
    return QByteArrayLiteral("thread_unknown");
}

QString LoggingItem::resolvedThreadName(void) const
{
    if (!m_threadName.isEmpty())
        return threadName();
    return QString::fromLatin1(registeredThreadName());
}

qlonglong LoggingItem::lookupTid(void)
{
    QMutexLocker locker(&logThreadTidMutex);
    m_tid = logThreadTidHash.value(m_threadId, 0);
    return m_tid;
}

void LoggingItem::ownSiteText(void)
{
    if (!m_siteInline)
        return;
    m_file = QByteArray(m_siteText);
    m_function = QByteArray(m_siteText + m_functionAt);
    m_siteInline = false;
}

void LoggingItem::setFile(const QString &val)
{
    ownSiteText();
    m_file = val.toLocal8Bit();
}

void LoggingItem::setFunction(const QString &val)
{
    ownSiteText();
    m_function = val.toLocal8Bit();
}

void LoggingItem::setMessage(const QString &val)
{
    QByteArray bytes = val.toLocal8Bit();
    size_t len = std::min<size_t>(bytes.size(), kLogMessageMax);
    memcpy(m_message, bytes.constData(), len);
    m_message[len] = '\0';
    m_message[kLogMessageMax] = '\0';
}

void LoggingItem::formatMessage(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vformatMessage(format, args);
    va_end(args);
}

void LoggingItem::setMessageFromText(const char *text)
{
    char *out = m_message;
    char *end = m_message + kLogMessageMax - 1;
    for (const char *p = text; *p && out < end; )
    {
        if (*p != '%')
        {
            *out++ = *p++;
            continue;
        }
        int run = 0;
        while (p[run] == '%')
            run++;
        p += run;
        for (int signs = (run + 1) / 2; signs > 0 && out < end; --signs)
            *out++ = '%';
    }
    *out = '\0';
}

void LoggingItem::setMessageFromText(const QString &text)
{
    // Most texts are plain ASCII, which every local encoding of ours
    // writes as it stands: those are copied here without an 8-bit copy of
    // the whole text. Anything else goes through the codec.
    const QTextCodec *codec = QTextCodec::codecForLocale();
    const int mib = codec ? codec->mibEnum() : 0;
    if (mib == kMibUtf8 || mib == kMibLatin1 || mib == kMibLatin9)
    {
        const QChar *p = text.constData();
        const QChar *textEnd = p + text.size();
        char *out = m_message;
        char *end = m_message + kLogMessageMax - 1;
        bool plain = true;
        while (p < textEnd && out < end)
        {
            ushort c = p->unicode();
            if (c >= 0x80)
            {
                plain = false;
                break;
            }
            if (c == 0)
                break;
            if (c != '%')
            {
                *out++ = static_cast<char>(c);
                ++p;
                continue;
            }
            int run = 0;
            while (p + run < textEnd && p[run].unicode() == '%')
                run++;
            p += run;
            for (int signs = (run + 1) / 2; signs > 0 && out < end; --signs)
                *out++ = '%';
        }
        if (plain)
        {
            *out = '\0';
            return;
        }
    }
    setMessageFromText(text.toLocal8Bit().constData());
}

void LoggingItem::vformatMessage(const char *format, va_list args)
{
    vsnprintf(m_message, kLogMessageMax, format, args);
    m_message[kLogMessageMax] = '\0';
}

// ---- Wire form --------------------------------------------------------
//
// Written and read by hand rather than through QJsonDocument, which keeps
// numbers as doubles: thread ids and times must travel as exact 64-bit
// integers.

namespace
{

// The wire form is written straight into a buffer sized for the worst
// case, since the logger writes it for every item.
class JsonWriter
{
  public:
    explicit JsonWriter(char *out) : m_p(out), m_start(out) {}

    int size(void) const { return static_cast<int>(m_p - m_start); }

    void raw(const char *text, size_t len)
    {
        memcpy(m_p, text, len);
        m_p += len;
    }
    template <size_t N>
    void raw(const char (&text)[N]) { raw(text, N - 1); }

    void number(qulonglong value, bool negative = false)
    {
        char digits[24];
        int n = 0;
        do
        {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        if (negative)
            *m_p++ = '-';
        while (n)
            *m_p++ = digits[--n];
    }
    void number(qlonglong value)
    {
        if (value < 0)
            number(~static_cast<qulonglong>(value) + 1, true);
        else
            number(static_cast<qulonglong>(value));
    }

    // Each byte is one Latin-1 character, written as UTF-8 JSON text.
    void string(const char *bytes, size_t len)
    {
        static const char kHex[] = "0123456789abcdef";
        *m_p++ = '"';
        for (size_t i = 0; i < len; ++i)
        {
            auto c = static_cast<unsigned char>(bytes[i]);
            if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\')
            {
                *m_p++ = static_cast<char>(c);
                continue;
            }
            switch (c)
            {
                case '"':  raw("\\\""); break;
                case '\\': raw("\\\\"); break;
                case '\b': raw("\\b"); break;
                case '\f': raw("\\f"); break;
                case '\n': raw("\\n"); break;
                case '\r': raw("\\r"); break;
                case '\t': raw("\\t"); break;
                default:
                    if (c < 0x20)
                    {
                        raw("\\u00");
                        *m_p++ = kHex[c >> 4];
                        *m_p++ = kHex[c & 0xF];
                    }
                    else
                    {
                        *m_p++ = static_cast<char>(0xC0 | (c >> 6));
                        *m_p++ = static_cast<char>(0x80 | (c & 0x3F));
                    }
            }
        }
        *m_p++ = '"';
    }
    void string(const QByteArray &bytes)
    {
        string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }

    // Room that a string of len bytes may take at most.
    static size_t stringRoom(size_t len) { return len * 6 + 2; }

  private:
    char *m_p;
    char *m_start;
};

// One member value of the top-level object as the scanner found it.
struct JsonValue
{
    enum Kind { kString, kNumber, kLiteral, kNested } kind {kNested};
    QString    text;    // decoded string
    QByteArray raw;     // number or literal as written
};

// A small scanner for one JSON object: members with string, number and
// literal values are kept, nested values are checked and skipped.
class JsonScanner
{
  public:
    explicit JsonScanner(const QByteArray &data)
      : m_p(data.constData()), m_end(data.constData() + data.size()) {}

    bool parseObject(QList<QPair<QString, JsonValue>> &members)
    {
        skipSpace();
        if (!take('{'))
            return false;
        skipSpace();
        if (take('}'))
            return atEnd();
        for (;;)
        {
            skipSpace();
            QString key;
            if (!parseString(key))
                return false;
            skipSpace();
            if (!take(':'))
                return false;
            JsonValue value;
            if (!parseValue(value, 0))
                return false;
            members.append(qMakePair(key, value));
            skipSpace();
            if (take(','))
                continue;
            if (take('}'))
                return atEnd();
            return false;
        }
    }

  private:
    bool atEnd(void)
    {
        skipSpace();
        return m_p == m_end;
    }

    void skipSpace(void)
    {
        while (m_p < m_end &&
               (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool take(char c)
    {
        if (m_p < m_end && *m_p == c)
        {
            ++m_p;
            return true;
        }
        return false;
    }

    bool hex4(uint &value)
    {
        if (m_end - m_p < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
        {
            char c = *m_p++;
            value <<= 4;
            if (c >= '0' && c <= '9')      value |= c - '0';
            else if (c >= 'a' && c <= 'f') value |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') value |= c - 'A' + 10;
            else return false;
        }
        return true;
    }

    bool parseString(QString &out)
    {
        if (!take('"'))
            return false;
        QByteArray utf8;
        while (m_p < m_end)
        {
            char c = *m_p++;
            if (c == '"')
            {
                out = QString::fromUtf8(utf8);
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\')
            {
                utf8.append(c);
                continue;
            }
            if (m_p >= m_end)
                return false;
            char e = *m_p++;
            switch (e)
            {
                case '"': utf8.append('"'); break;
                case '\\': utf8.append('\\'); break;
                case '/': utf8.append('/'); break;
                case 'b': utf8.append('\b'); break;
                case 'f': utf8.append('\f'); break;
                case 'n': utf8.append('\n'); break;
                case 'r': utf8.append('\r'); break;
                case 't': utf8.append('\t'); break;
                case 'u':
                {
                    uint code = 0;
                    if (!hex4(code))
                        return false;
                    if (code >= 0xD800 && code < 0xDC00 && m_end - m_p >= 6 &&
                        m_p[0] == '\\' && m_p[1] == 'u')
                    {
                        m_p += 2;
                        uint low = 0;
                        if (!hex4(low))
                            return false;
                        if (low >= 0xDC00 && low < 0xE000)
                            code = 0x10000 + ((code - 0xD800) << 10) +
                                   (low - 0xDC00);
                    }
                    char32_t ucs = code;
                    utf8.append(QString::fromUcs4(&ucs, 1).toUtf8());
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    bool parseValue(JsonValue &value, int depth)
    {
        if (depth > 64)
            return false;
        skipSpace();
        if (m_p >= m_end)
            return false;
        char c = *m_p;
        if (c == '"')
        {
            value.kind = JsonValue::kString;
            return parseString(value.text);
        }
        if (c == '-' || (c >= '0' && c <= '9'))
        {
            const char *start = m_p;
            // Not strchr: it finds the zero byte too, and a zero byte
            // in the input is no part of a number.
            while (m_p < m_end && ((*m_p >= '0' && *m_p <= '9') ||
                                   *m_p == '+' || *m_p == '-' ||
                                   *m_p == '.' || *m_p == 'e' || *m_p == 'E'))
                ++m_p;
            value.kind = JsonValue::kNumber;
            value.raw = QByteArray(start, static_cast<int>(m_p - start));
            return true;
        }
        if (c == '{' || c == '[')
        {
            char close = (c == '{') ? '}' : ']';
            ++m_p;
            value.kind = JsonValue::kNested;
            skipSpace();
            if (take(close))
                return true;
            for (;;)
            {
                skipSpace();
                if (close == '}')
                {
                    QString key;
                    if (!parseString(key))
                        return false;
                    skipSpace();
                    if (!take(':'))
                        return false;
                }
                JsonValue inner;
                if (!parseValue(inner, depth + 1))
                    return false;
                skipSpace();
                if (take(','))
                    continue;
                return take(close);
            }
        }
        for (const char *lit : {"true", "false", "null"})
        {
            size_t len = strlen(lit);
            if (static_cast<size_t>(m_end - m_p) >= len &&
                strncmp(m_p, lit, len) == 0)
            {
                value.kind = JsonValue::kLiteral;
                value.raw = QByteArray(lit);
                m_p += len;
                return true;
            }
        }
        return false;
    }

    const char *m_p;
    const char *m_end;
};

// A member's number as written: exact when it is an integer of 64 bits
// either way, else as a double. Literals read as 1 and 0, texts as the
// number they spell (0 when they spell none).
struct JsonNumber
{
    enum Kind { kSigned, kUnsigned, kReal } kind {kSigned};
    qlonglong  s {0};
    qulonglong u {0};
    double     d {0.0};
};

bool readJsonNumber(const JsonValue &value, JsonNumber &number)
{
    QByteArray text = value.raw;
    if (value.kind == JsonValue::kString)
        text = value.text.trimmed().toLatin1();
    else if (value.kind == JsonValue::kLiteral)
        text = (value.raw == "true") ? "1" : "0";
    else if (value.kind != JsonValue::kNumber)
        return false;

    bool ok = false;
    number.s = text.toLongLong(&ok);
    if (ok)
    {
        number.kind = JsonNumber::kSigned;
        return true;
    }
    number.u = text.toULongLong(&ok);
    if (ok)
    {
        number.kind = JsonNumber::kUnsigned;
        return true;
    }
    number.d = text.toDouble(&ok);
    number.kind = ok ? JsonNumber::kReal : JsonNumber::kSigned;
    if (!ok)
        number.s = 0;
    return true;
}

// The number as a field of type T: false when T cannot hold it, so that a
// sender's 1e300 leaves the field alone instead of wrapping or worse.
// Fractions are cut toward zero.
template <typename T>
bool jsonNumberAs(const JsonNumber &number, T &out)
{
    using Limits = std::numeric_limits<T>;
    switch (number.kind)
    {
        case JsonNumber::kSigned:
            if (number.s < 0)
            {
                if (!Limits::is_signed ||
                    number.s < static_cast<qlonglong>(Limits::min()))
                    return false;
            }
            else if (static_cast<qulonglong>(number.s) >
                     static_cast<qulonglong>(Limits::max()))
            {
                return false;
            }
            out = static_cast<T>(number.s);
            return true;
        case JsonNumber::kUnsigned:
            if (number.u > static_cast<qulonglong>(Limits::max()))
                return false;
            out = static_cast<T>(number.u);
            return true;
        case JsonNumber::kReal:
        {
            if (!std::isfinite(number.d))
                return false;
            const double whole = std::trunc(number.d);
            // Both bounds are powers of two, exact as doubles.
            if (whole < static_cast<double>(Limits::min()) ||
                whole >= static_cast<double>(Limits::max()) + 1.0)
                return false;
            out = static_cast<T>(whole);
            return true;
        }
    }
    return false;
}

} // namespace

QByteArray LoggingItem::toJson(void) const
{
    size_t messageLen = strlen(m_message);
    size_t fileLen = m_siteInline ? strlen(fileChars())
                                  : static_cast<size_t>(m_file.size());
    size_t functionLen = m_siteInline ? strlen(functionChars())
                                      : static_cast<size_t>(m_function.size());
    size_t room = 256 + JsonWriter::stringRoom(messageLen) +
                  JsonWriter::stringRoom(fileLen) +
                  JsonWriter::stringRoom(functionLen);
    for (const QByteArray *text : {&m_threadName, &m_appName, &m_table,
                                   &m_logFile})
        room += JsonWriter::stringRoom(static_cast<size_t>(text->size()));

    // Nearly always on the stack; long names and messages full of escapes
    // go to the heap.
    char stackBuffer[8192];
    std::vector<char> heapBuffer;
    char *buffer = stackBuffer;
    if (room > sizeof(stackBuffer))
    {
        heapBuffer.resize(room);
        buffer = heapBuffer.data();
    }
    JsonWriter json(buffer);
    json.raw("{\"pid\":");
    json.number(static_cast<qlonglong>(m_pid));
    json.raw(",\"tid\":");
    json.number(m_tid);
    json.raw(",\"threadId\":");
    json.number(m_threadId);
    json.raw(",\"usec\":");
    json.number(static_cast<qulonglong>(m_usec));
    json.raw(",\"line\":");
    json.number(static_cast<qlonglong>(m_line));
    json.raw(",\"type\":");
    json.number(static_cast<qlonglong>(m_type));
    json.raw(",\"level\":");
    json.number(static_cast<qlonglong>(m_level));
    json.raw(",\"facility\":");
    json.number(static_cast<qlonglong>(m_facility));
    json.raw(",\"epoch\":");
    json.number(m_epoch);
    json.raw(",\"file\":");
    json.string(fileChars(), fileLen);
    json.raw(",\"function\":");
    json.string(functionChars(), functionLen);
    json.raw(",\"threadName\":");
    json.string(m_threadName);
    json.raw(",\"appName\":");
    json.string(m_appName);
    json.raw(",\"table\":");
    json.string(m_table);
    json.raw(",\"logFile\":");
    json.string(m_logFile);
    json.raw(",\"message\":");
    json.string(m_message, messageLen);
    json.raw("}");
    return QByteArray(buffer, json.size());
}

namespace
{
std::atomic<quint64> s_wireDecodes {0};
} // namespace

quint64 LoggingItem::wireDecodes(void)
{
    return s_wireDecodes;
}

LoggingItem *LoggingItem::create(const QByteArray &json)
{
    s_wireDecodes.fetch_add(1, std::memory_order_relaxed);
    LoggingItem *item = obtain();

    QList<QPair<QString, JsonValue>> members;
    if (!JsonScanner(json).parseObject(members))
        return item;

    for (const auto &member : qAsConst(members))
    {
        const QString &key = member.first;
        const JsonValue &value = member.second;

        QByteArray *text = nullptr;
        if (key == "file")            text = &item->m_file;
        else if (key == "function")   text = &item->m_function;
        else if (key == "threadName") text = &item->m_threadName;
        else if (key == "appName")    text = &item->m_appName;
        else if (key == "table")      text = &item->m_table;
        else if (key == "logFile")    text = &item->m_logFile;

        if (text || key == "message")
        {
            QByteArray bytes;
            if (value.kind == JsonValue::kString)
                bytes = value.text.toLatin1();
            else if (value.kind != JsonValue::kLiteral || value.raw != "null")
                bytes = value.raw;
            if (text)
            {
                *text = bytes;
            }
            else
            {
                int len = std::min(bytes.size(), kLogMessageMax);
                memcpy(item->m_message, bytes.constData(), len);
                item->m_message[len] = '\0';
            }
            continue;
        }

        JsonNumber number;
        if (!readJsonNumber(value, number))
            continue;

        if (key == "pid")           jsonNumberAs(number, item->m_pid);
        else if (key == "tid")      jsonNumberAs(number, item->m_tid);
        else if (key == "threadId") jsonNumberAs(number, item->m_threadId);
        else if (key == "usec")     jsonNumberAs(number, item->m_usec);
        else if (key == "line")     jsonNumberAs(number, item->m_line);
        else if (key == "type")     jsonNumberAs(number, item->m_type);
        else if (key == "level")    jsonNumberAs(number, item->m_level);
        else if (key == "facility") jsonNumberAs(number, item->m_facility);
        else if (key == "epoch")    jsonNumberAs(number, item->m_epoch);
    }
    return item;
}
