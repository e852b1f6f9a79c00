#include "core/zorvcommandlineparser.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/zorvcorecontext.h"
#include "dates/zorvdate.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"
#include "system/zorvmiscutil.h"
#include "zorvversion.h"

namespace
{

// Fixed rather than read from the console, so help looks the same in a
// terminal, a pipe and a log.
constexpr int kTerminalWidth = 79;

std::atomic<int> gLiveArgs {0};

void writeStream(FILE *stream, const QByteArray &data)
{
    if (!data.isEmpty())
        fwrite(data.constData(), 1, static_cast<size_t>(data.size()), stream);
    fflush(stream);
}

void writeErr(const QString &text)
{
    writeStream(stderr, text.toLocal8Bit());
}

// Text types keep the command line's raw bytes until the first read-out;
// values put in by the program are already text.
QString decodeLocal(const QVariant &value)
{
    if (value.type() == QVariant::ByteArray)
        return QString::fromLocal8Bit(value.toByteArray());
    return value.toString();
}

QString joinPreferred(const QList<CommandLineArg *> &list)
{
    QString line;
    for (const auto *arg : list)
        line += " " + arg->GetPreferredKeyword();
    return line;
}

QString warningBlock(const QString &subject, const QString &note)
{
    const QString stars(52, '*');
    return stars + "\n" + " WARNING: " + subject + "\n" + "          " +
           note + "\n" + stars + "\n\n";
}

} // namespace

// ---------------------------------------------------------------------------
// CommandLineArg

CommandLineArg::CommandLineArg(const QString &name, QVariant::Type type,
                               const QVariant &def, QString help,
                               QString longhelp)
    : ReferenceCounter(QString("CommandLineArg:%1").arg(name), true),
      m_name(name),
      m_type(type),
      m_default(def),
      m_help(std::move(help)),
      m_longHelp(std::move(longhelp))
{
    m_converted = (type != QVariant::String && type != QVariant::StringList &&
                   type != QVariant::Map);
    gLiveArgs++;
}

CommandLineArg::CommandLineArg(const QString &name, QVariant::Type type,
                               const QVariant &def)
    : CommandLineArg(name, type, def, QString(), QString())
{
}

CommandLineArg::CommandLineArg(const QString &name)
    : ReferenceCounter(QString("CommandLineArg:%1").arg(name), true),
      m_name(name)
{
    gLiveArgs++;
}

CommandLineArg::~CommandLineArg()
{
    // A placeholder that links back to registered options holds references
    // to them; give those back with the placeholder.
    CleanupLinks();
    gLiveArgs--;
}

int CommandLineArg::LiveCount(void)
{
    return gLiveArgs.load();
}

QString CommandLineArg::GetKeywordString(void) const
{
    return m_keywords.join(" OR ");
}

int CommandLineArg::GetKeywordLength(void) const
{
    int len = GetKeywordString().length();
    for (const auto *parent : m_parents)
        len = std::max(len, parent->GetKeywordLength() + 2);
    return len;
}

QString CommandLineArg::GetPreferredKeyword(void) const
{
    QString preferred;
    for (const auto &word : m_keywords)
    {
        if (word.length() > preferred.length())
            preferred = word;
    }
    return preferred;
}

QString CommandLineArg::GetHelpString(int off, const QString &group,
                                      bool force) const
{
    int termwidth = kTerminalWidth;
    if (off > termwidth)
        termwidth = off + 40;

    if (m_help.isEmpty() && !force)
        return QString();
    if (m_group != group && !force)
        return QString();
    if (!m_parents.isEmpty() && !force)
        return QString();
    if (!m_deprecated.isEmpty() || !m_removed.isEmpty())
        return QString();

    QStringList help = m_help.split('\n');
    wrapList(help, termwidth - off);

    QString text;
    if (!m_parents.isEmpty())
        text += "  ";
    text += GetKeywordString().leftJustified(off, ' ') + help.value(0) + "\n";

    const QString pad(off, ' ');
    for (int i = 1; i < help.size(); ++i)
        text += pad + help[i] + "\n";

    for (const auto *child : m_children)
        text += child->GetHelpString(off, group, true);

    return text;
}

QString CommandLineArg::GetLongHelpString(const QString &keyword) const
{
    if (!m_keywords.contains(keyword))
        return QString();

    if (!m_removed.isEmpty())
        PrintRemovedWarning(keyword);
    else if (!m_deprecated.isEmpty())
        PrintDeprecatedWarning(keyword);

    const QString pad(13, ' ');
    QString text = "Option:      " + keyword + "\n\n";

    bool first = true;
    for (const auto &word : m_keywords)
    {
        if (word == keyword)
            continue;
        text += (first ? QString("Aliases:     ") : pad) + word + "\n";
        first = false;
    }

    text += QString("Type:        ") + QVariant::typeToName(m_type) + "\n";
    if (m_default.canConvert(QVariant::String))
        text += "Default:     " + m_default.toString() + "\n";

    QStringList help = (m_longHelp.isEmpty() ? m_help : m_longHelp).split('\n');
    wrapList(help, kTerminalWidth - 13);
    text += "Description: " + help.value(0) + "\n";
    for (int i = 1; i < help.size(); ++i)
        text += pad + help[i] + "\n";

    struct Section
    {
        const QList<CommandLineArg *> &list;
        const char *heading;
    };
    const Section sections[] = {
        { m_parents,  "Can be used in combination with:" },
        { m_children, "Allows the use of:" },
        { m_requires, "Requires the use of:" },
        { m_blocks,   "Prevents the use of:" },
    };
    for (const auto &section : sections)
    {
        if (section.list.isEmpty())
            continue;
        text += QString("\n") + section.heading + "\n" +
                joinPreferred(section.list) + "\n";
    }

    return text;
}

bool CommandLineArg::Set(const QString &opt)
{
    m_usedKeyword = opt;

    switch (m_type)
    {
        case QVariant::Bool:
            m_value = QVariant(!m_default.toBool());
            break;

        case QVariant::Int:
            if (m_value.isNull())
                m_value = QVariant(1);
            else
                m_value = QVariant(m_value.toInt() + 1);
            break;

        case QVariant::String:
            m_value = m_default;
            m_converted = false;
            break;

        default:
            writeErr("Command line option did not receive value:\n    " +
                     opt + "\n");
            return false;
    }

    m_given = true;
    return true;
}

bool CommandLineArg::Set(const QString &opt, const QByteArray &val)
{
    m_usedKeyword = opt;

    switch (m_type)
    {
        case QVariant::Bool:
            writeErr("Boolean type options do not accept values:\n    " +
                     opt + "\n");
            return false;

        case QVariant::Int:
            m_value = QVariant(val.toInt());
            break;

        case QVariant::UInt:
            m_value = QVariant(val.toUInt());
            break;

        case QVariant::LongLong:
            m_value = QVariant(val.toLongLong());
            break;

        case QVariant::Double:
            m_value = QVariant(val.toDouble());
            break;

        case QVariant::Map:
        {
            if (!val.contains('='))
            {
                writeErr("Command line option did not get expected "
                         "key/value pair\n");
                return false;
            }
            QList<QByteArray> pieces = val.split('=');
            QVariantMap map = m_value.toMap();
            map[QString::fromLatin1(pieces[0])] = QVariant(pieces[1]);
            m_value = QVariant(map);
            m_converted = false;
            break;
        }

        case QVariant::String:
            m_value = QVariant(val);
            m_converted = false;
            break;

        case QVariant::StringList:
        {
            QVariantList list = m_value.toList();
            list << QVariant(val);
            m_value = QVariant(list);
            m_converted = false;
            break;
        }

        case QVariant::DateTime:
            m_value = QVariant(ZorvDate::fromString(QString::fromLatin1(val)));
            break;

        case QVariant::Size:
        {
            if (!val.contains('x'))
            {
                writeErr("Command line option did not get expected "
                         "XxY pair\n");
                return false;
            }
            QList<QByteArray> pieces = val.split('x');
            m_value = QVariant(QSize(pieces[0].toInt(), pieces[1].toInt()));
            break;
        }

        default:
            m_value = QVariant(val);
            break;
    }

    m_given = true;
    return true;
}

void CommandLineArg::Set(const QVariant &val)
{
    m_value = val;
    m_given = true;
    // A text value put in by the program may still need the list or map
    // of raw bytes around it decoded.
    if (m_type == QVariant::String || m_type == QVariant::StringList ||
        m_type == QVariant::Map)
        m_converted = false;
}

CommandLineArg *CommandLineArg::AddPlaceholders(QList<CommandLineArg *> &list,
                                                const QStringList &opts)
{
    for (const auto &opt : opts)
        list << new CommandLineArg(opt);
    return this;
}

CommandLineArg *CommandLineArg::SetParentOf(const QString &opt)
{
    return AddPlaceholders(m_children, QStringList(opt));
}

CommandLineArg *CommandLineArg::SetParentOf(const QStringList &opts)
{
    return AddPlaceholders(m_children, opts);
}

CommandLineArg *CommandLineArg::SetChild(const QString &opt)
{
    return AddPlaceholders(m_children, QStringList(opt));
}

CommandLineArg *CommandLineArg::SetChild(const QStringList &opts)
{
    return AddPlaceholders(m_children, opts);
}

CommandLineArg *CommandLineArg::SetChildOf(const QString &opt)
{
    return AddPlaceholders(m_parents, QStringList(opt));
}

CommandLineArg *CommandLineArg::SetChildOf(const QStringList &opts)
{
    return AddPlaceholders(m_parents, opts);
}

CommandLineArg *CommandLineArg::SetParent(const QString &opt)
{
    return AddPlaceholders(m_parents, QStringList(opt));
}

CommandLineArg *CommandLineArg::SetParent(const QStringList &opts)
{
    return AddPlaceholders(m_parents, opts);
}

CommandLineArg *CommandLineArg::SetRequiredChild(const QString &opt)
{
    return SetRequiredChild(QStringList(opt));
}

CommandLineArg *CommandLineArg::SetRequiredChild(const QStringList &opts)
{
    AddPlaceholders(m_children, opts);
    return AddPlaceholders(m_requires, opts);
}

CommandLineArg *CommandLineArg::SetRequiredChildOf(const QString &opt)
{
    return SetRequiredChildOf(QStringList(opt));
}

CommandLineArg *CommandLineArg::SetRequiredChildOf(const QStringList &opts)
{
    AddPlaceholders(m_parents, opts);
    return AddPlaceholders(m_requiredBy, opts);
}

CommandLineArg *CommandLineArg::SetRequires(const QString &opt)
{
    return AddPlaceholders(m_requires, QStringList(opt));
}

CommandLineArg *CommandLineArg::SetRequires(const QStringList &opts)
{
    return AddPlaceholders(m_requires, opts);
}

CommandLineArg *CommandLineArg::SetBlocks(const QString &opt)
{
    return AddPlaceholders(m_blocks, QStringList(opt));
}

CommandLineArg *CommandLineArg::SetBlocks(const QStringList &opts)
{
    return AddPlaceholders(m_blocks, opts);
}

CommandLineArg *CommandLineArg::SetDeprecated(QString depstr)
{
    if (depstr.isEmpty())
        depstr = "and will be removed in a future version.";
    m_deprecated = depstr;
    return this;
}

CommandLineArg *CommandLineArg::SetRemoved(QString remstr, QString remver)
{
    if (remstr.isEmpty())
        remstr = "and is no longer available in this version.";
    m_removed = remstr;
    m_removedVersion = remver;
    return this;
}

// Puts other in place of the first entry of its name (the placeholder it
// replaces) or appends it; the list holds one reference to it.
void CommandLineArg::LinkTo(QList<CommandLineArg *> &list,
                            CommandLineArg *other)
{
    other->IncrRef();
    for (auto &entry : list)
    {
        if (entry->m_name == other->m_name)
        {
            CommandLineArg *old = entry;
            entry = other;
            old->DecrRef();
            return;
        }
    }
    list << other;
}

void CommandLineArg::SetParentOf(CommandLineArg *other, bool forward)
{
    LinkTo(m_children, other);
    if (forward)
        other->SetChildOf(this, false);
}

void CommandLineArg::SetChildOf(CommandLineArg *other, bool forward)
{
    LinkTo(m_parents, other);
    if (forward)
        other->SetParentOf(this, false);
}

void CommandLineArg::SetRequires(CommandLineArg *other, bool /*forward*/)
{
    LinkTo(m_requires, other);
}

void CommandLineArg::SetBlocks(CommandLineArg *other, bool forward)
{
    LinkTo(m_blocks, other);
    if (forward)
        other->SetBlocks(this, false);
}

void CommandLineArg::AllowOneOf(const QList<CommandLineArg *> &args)
{
    if (args.size() < 2)
        return;

    for (int i = 0; i < args.size() - 1; ++i)
    {
        for (int j = i + 1; j < args.size(); ++j)
            args[i]->SetBlocks(args[j], true);
    }

    // The links now hold the placeholders; the caller's references go.
    for (auto *arg : args)
    {
        if (arg->m_type == QVariant::Invalid)
            arg->DecrRef();
    }
}

void CommandLineArg::ReleaseList(QList<CommandLineArg *> &list)
{
    // Taken out first: releasing may delete an option whose destructor
    // comes back here through its own links.
    QList<CommandLineArg *> taken;
    taken.swap(list);
    for (auto *arg : taken)
        arg->DecrRef();
}

void CommandLineArg::CleanupLinks(void)
{
    ReleaseList(m_parents);
    ReleaseList(m_children);
    ReleaseList(m_blocks);
    ReleaseList(m_requires);
    ReleaseList(m_requiredBy);
}

void CommandLineArg::Convert(void)
{
    if (!QCoreApplication::instance())
        return;

    if (m_converted)
        return;

    if (!m_given)
    {
        m_converted = true;
        return;
    }

    if (m_type == QVariant::String)
    {
        if (m_value.type() == QVariant::ByteArray)
            m_value = QVariant(decodeLocal(m_value));
    }
    else if (m_type == QVariant::StringList)
    {
        if (m_value.type() == QVariant::List ||
            m_value.type() == QVariant::StringList)
        {
            QStringList list;
            for (const auto &entry : m_value.toList())
                list << decodeLocal(entry);
            m_value = QVariant(list);
        }
    }
    else if (m_type == QVariant::Map)
    {
        QVariantMap map = m_value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = QVariant(decodeLocal(it.value()));
        m_value = QVariant(map);
    }
    else
    {
        return;
    }

    m_converted = true;
}

bool CommandLineArg::TestLinks(void) const
{
    if (!m_given)
        return true;

    if (!m_parents.isEmpty())
    {
        bool found = std::any_of(m_parents.cbegin(), m_parents.cend(),
                                 [](const CommandLineArg *p)
                                 { return p->m_given; });
        if (!found)
        {
            writeErr("ERROR: " + m_usedKeyword +
                     " requires at least one of the following arguments\n" +
                     joinPreferred(m_parents) + "\n\n");
            return false;
        }
    }

    for (const auto *req : m_requires)
    {
        if (!req->m_given)
        {
            writeErr("ERROR: " + m_usedKeyword +
                     " requires all of the following be defined as well\n" +
                     joinPreferred(m_requires) + "\n\n");
            return false;
        }
    }

    for (const auto *blocked : m_blocks)
    {
        if (blocked->m_given)
        {
            writeErr("ERROR: " + m_usedKeyword +
                     " requires that none of the following be defined\n" +
                     joinPreferred(m_blocks) + "\n\n");
            return false;
        }
    }

    return true;
}

void CommandLineArg::PrintVerbose(void) const
{
    if (!m_given)
        return;

    QString text = "  " + m_name.leftJustified(30, ' ');

    switch (m_type)
    {
        case QVariant::Bool:
            text += m_value.toBool() ? "True" : "False";
            break;

        case QVariant::Int:
        case QVariant::UInt:
        case QVariant::LongLong:
        case QVariant::Double:
            text += m_value.toString();
            break;

        case QVariant::String:
            text += "\"" + decodeLocal(m_value) + "\"";
            break;

        case QVariant::StringList:
        {
            QStringList quoted;
            for (const auto &entry : m_value.toList())
                quoted << "\"" + decodeLocal(entry) + "\"";
            text += quoted.join(", ");
            break;
        }

        case QVariant::Map:
        {
            const QVariantMap map = m_value.toMap();
            if (map.isEmpty())
                return;
            bool first = true;
            for (auto it = map.cbegin(); it != map.cend(); ++it)
            {
                if (!first)
                    text += "\n" + QString(32, ' ');
                text += it.key() + "=" + decodeLocal(it.value());
                first = false;
            }
            break;
        }

        case QVariant::DateTime:
            text += m_value.toDateTime().toString(Qt::ISODate);
            break;

        case QVariant::Size:
        {
            QSize size = m_value.toSize();
            text += QString("x=%1 y=%2").arg(size.width()).arg(size.height());
            break;
        }

        default:
            break;
    }

    writeErr(text + "\n");
}

void CommandLineArg::PrintRemovedWarning(const QString &keyword) const
{
    QString subject = QString("%1 has been removed").arg(keyword);
    if (!m_removedVersion.isEmpty())
        subject += QString(" as of ZorvTV %1").arg(m_removedVersion);
    writeErr(warningBlock(subject, m_removed));
}

void CommandLineArg::PrintDeprecatedWarning(const QString &keyword) const
{
    writeErr(warningBlock(QString("%1 has been deprecated").arg(keyword),
                          m_deprecated));
}

// ---------------------------------------------------------------------------
// ZorvCommandLineParser: registration and parsing

ZorvCommandLineParser::ZorvCommandLineParser(QString appname)
    : m_appName(std::move(appname))
{
    if (qEnvironmentVariableIsSet("VERBOSE_PARSER"))
    {
        writeErr("ZorvCommandLineParser is now operating verbosely.\n");
        m_verbose = true;
    }

    // Only this class's own (empty) hook: a derived parser is not
    // constructed yet.
    ZorvCommandLineParser::LoadArguments();
}

ZorvCommandLineParser::~ZorvCommandLineParser()
{
    // Links form reference cycles; break them all before letting go.
    for (auto *arg : qAsConst(m_argsByName))
        arg->CleanupLinks();

    QMap<QString, CommandLineArg *> byName;
    byName.swap(m_argsByName);
    for (auto *arg : qAsConst(byName))
        arg->DecrRef();

    QMap<QString, CommandLineArg *> byKeyword;
    byKeyword.swap(m_argsByKeyword);
    for (auto *arg : qAsConst(byKeyword))
        arg->DecrRef();
}

CommandLineArg *ZorvCommandLineParser::Find(const QString &key) const
{
    return m_argsByName.value(key, nullptr);
}

CommandLineArg *ZorvCommandLineParser::add(const QStringList &arglist,
                                           const QString &name,
                                           QVariant::Type type, QVariant def,
                                           QString help, QString longhelp)
{
    CommandLineArg *arg = Find(name);
    if (!arg)
    {
        arg = new CommandLineArg(name, type, def, std::move(help),
                                 std::move(longhelp));
        m_argsByName.insert(name, arg);
    }

    for (const auto &keyword : arglist)
    {
        if (m_argsByKeyword.contains(keyword))
            continue;

        arg->AddKeyword(keyword);
        if (m_verbose)
        {
            writeErr("Adding " + keyword + " as taking type '" +
                     QVariant::typeToName(type) + "'\n");
        }
        arg->IncrRef();
        m_argsByKeyword.insert(keyword, arg);
    }

    return arg;
}

CommandLineArg *ZorvCommandLineParser::add(const QString &arg,
                                           const QString &name,
                                           QVariant::Type type, QVariant def,
                                           QString help, QString longhelp)
{
    return add(QStringList(arg), name, type, std::move(def), std::move(help),
               std::move(longhelp));
}

#define ZORV_TYPED_ADD(DEFTYPE, QTYPE, VALUE)                                 \
    CommandLineArg *ZorvCommandLineParser::add(                               \
        const QStringList &arglist, const QString &name, DEFTYPE def,         \
        QString help, QString longhelp)                                       \
    {                                                                         \
        return add(arglist, name, QTYPE, VALUE, std::move(help),              \
                   std::move(longhelp));                                      \
    }                                                                         \
    CommandLineArg *ZorvCommandLineParser::add(                               \
        const QString &arg, const QString &name, DEFTYPE def, QString help,   \
        QString longhelp)                                                     \
    {                                                                         \
        return add(QStringList(arg), name, QTYPE, VALUE, std::move(help),     \
                   std::move(longhelp));                                      \
    }

ZORV_TYPED_ADD(bool, QVariant::Bool, QVariant(def))
ZORV_TYPED_ADD(int, QVariant::Int, QVariant(def))
ZORV_TYPED_ADD(unsigned int, QVariant::UInt, QVariant(def))
ZORV_TYPED_ADD(long long, QVariant::LongLong, QVariant(def))
ZORV_TYPED_ADD(double, QVariant::Double, QVariant(def))
ZORV_TYPED_ADD(const char *, QVariant::String, QVariant(QString(def)))
ZORV_TYPED_ADD(const QString &, QVariant::String, QVariant(def))
ZORV_TYPED_ADD(const QSize &, QVariant::Size, QVariant(def))
ZORV_TYPED_ADD(const QDateTime &, QVariant::DateTime, QVariant(def))
ZORV_TYPED_ADD(QVariant::Type, def, QVariant(def))

#undef ZORV_TYPED_ADD

void ZorvCommandLineParser::AllowSpecial(const QString &name,
                                         QVariant::Type type,
                                         const QVariant &def, bool allow)
{
    CommandLineArg *old = m_argsByName.take(name);
    if (old)
    {
        old->CleanupLinks();
        old->DecrRef();
    }
    if (allow)
        m_argsByName.insert(name, new CommandLineArg(name, type, def));
}

void ZorvCommandLineParser::allowArgs(bool allow)
{
    AllowSpecial("_args", QVariant::StringList, QVariant(QStringList()),
                 allow);
}

void ZorvCommandLineParser::allowExtras(bool allow)
{
    AllowSpecial("_extra", QVariant::Map, QVariant(QVariantMap()), allow);
}

void ZorvCommandLineParser::allowPassthrough(bool allow)
{
    AllowSpecial("_passthrough", QVariant::StringList,
                 QVariant(QStringList()), allow);
}

int ZorvCommandLineParser::getOpt(int argc, const char *const *argv,
                                  int &argpos, QString &opt, QByteArray &val)
{
    opt.clear();
    val.clear();

    if (argpos >= argc)
        return kEnd;

    QByteArray tmp(argv[argpos]);
    if (tmp.isEmpty())
        return kEmpty;

    if (m_inPassthrough)
    {
        val = tmp;
        return kArg;
    }

    if (tmp.startsWith('-') && tmp.size() > 1)
    {
        if (tmp == "--")
        {
            m_inPassthrough = true;
            return kPassthrough;
        }

        if (tmp.contains('='))
        {
            QList<QByteArray> pieces = tmp.split('=');
            if (pieces.size() == 2)
            {
                opt = QString::fromLatin1(pieces[0]);
                val = pieces[1];
                return kCombOptVal;
            }
            opt = QString::fromLatin1(tmp);
            return kInvalid;
        }

        opt = QString::fromLatin1(tmp);

        if (argpos + 1 >= argc)
            return kOptOnly;

        ++argpos;
        tmp = QByteArray(argv[argpos]);
        if (tmp.isEmpty())
            return kOptOnly;

        if (tmp.startsWith('-') && tmp.size() > 1)
        {
            --argpos;
            return kOptOnly;
        }

        val = tmp;
        return kOptVal;
    }

    val = tmp;
    return kArg;
}

static const char *resultName(int result)
{
    switch (result)
    {
        case ZorvCommandLineParser::kEnd:         return "kEnd";
        case ZorvCommandLineParser::kEmpty:       return "kEmpty";
        case ZorvCommandLineParser::kOptOnly:     return "kOptOnly";
        case ZorvCommandLineParser::kOptVal:      return "kOptVal";
        case ZorvCommandLineParser::kCombOptVal:  return "kCombOptVal";
        case ZorvCommandLineParser::kArg:         return "kArg";
        case ZorvCommandLineParser::kPassthrough: return "kPassthrough";
        case ZorvCommandLineParser::kInvalid:     return "kInvalid";
        default:                                  return "kUnknown";
    }
}

bool ZorvCommandLineParser::Fail(void)
{
    SetValue("showhelp", QVariant(QString("")));
    return false;
}

bool ZorvCommandLineParser::Parse(int argc, const char *const *argv)
{
    if (!ReconcileLinks())
        return false;

    for (int argpos = 1; argpos < argc; ++argpos)
    {
        QString opt;
        QByteArray val;
        int res = getOpt(argc, argv, argpos, opt, val);

        if (m_verbose)
        {
            writeErr(QString("res: ") + resultName(res) + "\nopt:  " + opt +
                     "\n");
            writeStream(stderr, "val:  " + val + "\n\n");
        }

        if (res == kPassthrough && !Find("_passthrough"))
        {
            writeErr("Received '--' but passthrough has not been enabled\n");
            return Fail();
        }

        if (res == kEnd)
            break;
        if (res == kEmpty)
            continue;

        if (res == kInvalid)
        {
            writeErr("Invalid option received:\n    " + opt);
            return Fail();
        }

        if (m_inPassthrough)
        {
            if (CommandLineArg *pass = Find("_passthrough"))
                pass->Set("", val);
            continue;
        }

        if (res == kArg)
        {
            CommandLineArg *args = Find("_args");
            if (!args)
            {
                writeStream(stderr, "Received '" + val +
                            "' but unassociated arguments have not been "
                            "enabled\n");
                return Fail();
            }
            args->Set("", val);
            continue;
        }

        if (toBool("_args"))
        {
            writeErr("Command line arguments received out of sequence\n");
            return Fail();
        }

        CommandLineArg *argdef = m_argsByKeyword.value(opt, nullptr);
        if (!argdef)
        {
            argdef = Find("_extra");
            if (!argdef)
            {
                writeErr("Unhandled option given on command line:\n    " +
                         opt + "\n");
                return Fail();
            }
            val = opt.toLocal8Bit() + "=" + val;
            res = kOptVal;
        }

        if (!argdef->m_removed.isEmpty())
        {
            argdef->PrintRemovedWarning(opt);
            return Fail();
        }

        if (!argdef->m_deprecated.isEmpty())
            argdef->PrintDeprecatedWarning(opt);

        if (m_verbose)
            writeErr("name: " + argdef->GetName() + "\n");

        if (res == kOptOnly)
        {
            if (!argdef->Set(opt))
                return Fail();
        }
        else if (res == kCombOptVal)
        {
            if (!argdef->Set(opt, val))
                return Fail();
        }
        else if (res == kOptVal)
        {
            if (!argdef->Set(opt, val))
            {
                // The word after a flag that takes no value is a token of
                // its own.
                if (!argdef->Set(opt))
                    return Fail();
                --argpos;
            }
        }

        if (m_verbose)
            writeErr("value: " + toString(argdef->GetName()) + "\n");
    }

    if (m_verbose)
    {
        writeErr("Processed option list:\n");
        for (const auto *arg : qAsConst(m_argsByName))
            arg->PrintVerbose();

        if (Find("_args"))
        {
            QString text = "\nExtra argument list:\n";
            for (const auto &arg : GetArgs())
                text += "  " + arg + "\n";
            writeErr(text);
        }

        if (Find("_passthrough"))
            writeErr("\nPassthrough string:\n  " + GetPassthrough() + "\n");

        writeErr("\n");
    }

    for (auto *arg : qAsConst(m_argsByName))
    {
        if (arg->TestLinks())
            continue;

        QString keyword = arg->m_usedKeyword;
        if (keyword.startsWith("--"))
            keyword.remove(0, 2);
        else if (keyword.startsWith('-'))
            keyword.remove(0, 1);
        SetValue("showhelp", QVariant(keyword));
        return false;
    }

    return true;
}

bool ZorvCommandLineParser::ReconcileLinks(void)
{
    if (m_verbose)
        writeErr("Reconciling links for option interdependencies.\n");

    auto unresolved = [](const CommandLineArg *arg, const CommandLineArg *ph)
    {
        writeErr("ERROR: could not reconcile linked argument.\n  '" +
                 arg->m_name + "' could not find '" + ph->m_name + "'.\n" +
                 "  Please resolve dependency and recompile.\n");
    };

    using Links = QList<CommandLineArg *> CommandLineArg::*;
    using Setter = void (CommandLineArg::*)(CommandLineArg *, bool);

    // Links made before their target existed point at placeholders; each is
    // swapped for the real argument. A link to an unknown argument is a
    // build fault, except a block, which is simply dropped.
    auto relink = [this, &unresolved](CommandLineArg *arg, Links links,
                                      Setter set, const char *verb,
                                      bool dropUnknown)
    {
        const QList<CommandLineArg *> list = arg->*links;
        for (auto *ph : list)
        {
            CommandLineArg *target = Find(ph->m_name);
            if (!target)
            {
                if (!dropUnknown)
                {
                    unresolved(arg, ph);
                    return false;
                }
                (arg->*links).removeOne(ph);
                ph->DecrRef();
                continue;
            }
            if (target == ph)
                continue;
            if (m_verbose)
            {
                writeErr(QString("  Setting %1 as %2 %3\n")
                         .arg(arg->m_name, verb, target->m_name));
            }
            (arg->*set)(target, true);
        }
        return true;
    };

    for (auto *arg : qAsConst(m_argsByName))
    {
        if (!relink(arg, &CommandLineArg::m_parents,
                    &CommandLineArg::SetChildOf, "child of", false) ||
            !relink(arg, &CommandLineArg::m_children,
                    &CommandLineArg::SetParentOf, "parent of", false) ||
            !relink(arg, &CommandLineArg::m_requires,
                    &CommandLineArg::SetRequires, "requiring", false))
        {
            return false;
        }

        QList<CommandLineArg *> requiredBy;
        requiredBy.swap(arg->m_requiredBy);
        for (auto *ph : requiredBy)
        {
            CommandLineArg *target = Find(ph->m_name);
            if (target)
            {
                if (m_verbose)
                {
                    writeErr(QString("  Setting %1 as requiring %2\n")
                             .arg(target->m_name, arg->m_name));
                }
                target->SetRequires(arg, false);
            }
            ph->DecrRef();
        }

        relink(arg, &CommandLineArg::m_blocks, &CommandLineArg::SetBlocks,
               "blocking", true);
    }

    return true;
}

// ---------------------------------------------------------------------------
// Read-outs

QVariant ZorvCommandLineParser::operator[](const QString &name)
{
    CommandLineArg *arg = Find(name);
    if (!arg)
        return QVariant(QString(""));
    if (!arg->m_given)
        return arg->m_default;
    arg->Convert();
    return arg->m_value;
}

QStringList ZorvCommandLineParser::GetArgs(void) const
{
    return toStringList("_args");
}

QMap<QString, QString> ZorvCommandLineParser::GetExtra(void) const
{
    return toMap("_extra");
}

QString ZorvCommandLineParser::GetPassthrough(void) const
{
    return toStringList("_passthrough").join(" ");
}

bool ZorvCommandLineParser::toBool(const QString &key) const
{
    CommandLineArg *arg = Find(key);
    if (!arg)
        return false;
    if (arg->m_type == QVariant::Bool)
        return arg->m_given ? arg->m_value.toBool() : arg->m_default.toBool();
    return arg->m_given;
}

int ZorvCommandLineParser::toInt(const QString &key) const
{
    CommandLineArg *arg = Find(key);
    if (!arg)
        return 0;
    return (arg->m_given ? arg->m_value : arg->m_default).toInt();
}

unsigned int ZorvCommandLineParser::toUInt(const QString &key) const
{
    CommandLineArg *arg = Find(key);
    if (!arg)
        return 0;
    return (arg->m_given ? arg->m_value : arg->m_default).toUInt();
}

long long ZorvCommandLineParser::toLongLong(const QString &key) const
{
    CommandLineArg *arg = Find(key);
    if (!arg)
        return 0;
    return (arg->m_given ? arg->m_value : arg->m_default).toLongLong();
}

double ZorvCommandLineParser::toDouble(const QString &key) const
{
    CommandLineArg *arg = Find(key);
    if (!arg)
        return 0.0;
    return (arg->m_given ? arg->m_value : arg->m_default).toDouble();
}

QSize ZorvCommandLineParser::toSize(const QString &key) const
{
    CommandLineArg *arg = Find(key);
    if (!arg)
        return QSize(0, 0);
    const QVariant &value = arg->m_given ? arg->m_value : arg->m_default;
    if (!value.canConvert(QVariant::Size))
        return QSize(0, 0);
    QSize size = value.toSize();
    return size.isValid() ? size : QSize(0, 0);
}

QDateTime ZorvCommandLineParser::toDateTime(const QString &key) const
{
    CommandLineArg *arg = Find(key);
    if (!arg)
        return QDateTime();
    const QVariant &value = arg->m_given ? arg->m_value : arg->m_default;
    if (!value.canConvert(QVariant::DateTime))
        return QDateTime();
    return value.toDateTime();
}

QString ZorvCommandLineParser::toString(const QString &key) const
{
    CommandLineArg *arg = Find(key);
    if (!arg)
        return QString("");

    if (!arg->m_given)
    {
        if (!arg->m_default.canConvert(QVariant::String))
            return QString("");
        return arg->m_default.toString();
    }

    arg->Convert();
    if (arg->m_value.type() == QVariant::ByteArray)
        return QString::fromLocal8Bit(arg->m_value.toByteArray());
    if (!arg->m_value.canConvert(QVariant::String))
        return QString("");
    return arg->m_value.toString();
}

QStringList ZorvCommandLineParser::toStringList(const QString &key,
                                                const QString &sep) const
{
    CommandLineArg *arg = Find(key);
    if (!arg)
        return QStringList();

    if (arg->m_type == QVariant::String && !sep.isEmpty())
        return toString(key).split(sep);

    if (arg->m_given)
        arg->Convert();
    const QVariant &value = arg->m_given ? arg->m_value : arg->m_default;
    if (value.type() == QVariant::List || value.type() == QVariant::StringList)
    {
        QStringList list;
        for (const auto &entry : value.toList())
            list << decodeLocal(entry);
        return list;
    }
    if (!value.canConvert(QVariant::StringList))
        return QStringList();
    return value.toStringList();
}

QMap<QString, QString> ZorvCommandLineParser::toMap(const QString &key) const
{
    QMap<QString, QString> result;
    CommandLineArg *arg = Find(key);
    if (!arg)
        return result;

    if (arg->m_given)
        arg->Convert();
    const QVariant &value = arg->m_given ? arg->m_value : arg->m_default;
    if (value.type() != QVariant::Map)
        return result;

    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        result[it.key()] = decodeLocal(it.value());
    return result;
}

bool ZorvCommandLineParser::SetValue(const QString &key, const QVariant &value)
{
    CommandLineArg *arg = Find(key);
    if (!arg)
    {
        arg = new CommandLineArg(key, value.type(), value);
        m_argsByName.insert(key, arg);
    }
    else if (arg->m_type != value.type())
    {
        return false;
    }

    arg->Set(value);
    return true;
}

// ---------------------------------------------------------------------------
// Help and version

QString ZorvCommandLineParser::GetHelpString(void) const
{
    QString text = QString("%1 version: %2 [%3] %4\n")
        .arg(m_appName, ZORV_SOURCE_BRANCH, ZORV_SOURCE_VERSION,
             ZORV_WEB_ADDRESS);

    QString showhelp = toString("showhelp");
    if (showhelp.isEmpty())
    {
        QString header = GetHelpHeader();
        if (!header.isEmpty())
            text += "\n" + header + "\n\n";

        int maxlen = 0;
        for (const auto *arg : qAsConst(m_argsByName))
            maxlen = std::max(maxlen, arg->GetKeywordLength());
        maxlen += 4;

        QStringList groups("");
        for (const auto *arg : qAsConst(m_argsByName))
        {
            if (!groups.contains(arg->m_group))
                groups << arg->m_group;
        }

        for (const auto &group : qAsConst(groups))
        {
            text += group.isEmpty() ? QString("Misc. Options:\n")
                                    : group + " Options:\n";
            for (const auto *arg : qAsConst(m_argsByName))
                text += arg->GetHelpString(maxlen, group, false);
            text += "\n";
        }
        return text;
    }

    QString keyword = "-" + showhelp;
    CommandLineArg *arg = m_argsByKeyword.value(keyword, nullptr);
    if (!arg)
    {
        keyword = "-" + keyword;
        arg = m_argsByKeyword.value(keyword, nullptr);
    }
    if (!arg)
        return QString("Could not find option matching '%1'\n").arg(showhelp);

    return text + arg->GetLongHelpString(keyword);
}

void ZorvCommandLineParser::PrintHelp(void) const
{
    writeErr(GetHelpString());
}

void ZorvCommandLineParser::PrintVersion(void) const
{
    QString options;
    const QStringList names =
        QString(ZORV_BUILD_OPTIONS).split(' ', Qt::SkipEmptyParts);
    for (const auto &name : names)
        options += " " + name;

    QString text = QString(
        "Please attach all output as a file in bug reports.\n"
        "ZorvTV Version : %1\n"
        "ZorvTV Branch : %2\n"
        "Network Protocol : %3\n"
        "Library API : %4\n"
        "QT Version : %5\n"
        "Options compiled in:\n"
        "%6\n")
        .arg(ZORV_SOURCE_VERSION, ZORV_SOURCE_BRANCH, ZORV_PROTO_VERSION,
             ZORV_LIB_API_VERSION, ZORV_QT_BUILD_VERSION, options);
    writeStream(stdout, text.toLocal8Bit());
}

// ---------------------------------------------------------------------------
// Standard option sets

void ZorvCommandLineParser::addHelp(void)
{
    add(QStringList{ "-h", "--help", "--usage" }, "showhelp", "",
        "Display this help printout, or give detailed information of "
        "selected option.",
        "Displays a list of all commands available for use with this "
        "application. If another option is provided as an argument, it "
        "will provide detailed information on that option.");
}

void ZorvCommandLineParser::addVersion(void)
{
    add("--version", "showversion", false, "Display version information.",
        "Display informtion about build, including:\n"
        " version, branch, protocol, library API, Qt and compiled options.");
}

void ZorvCommandLineParser::addWindowed(void)
{
    add(QStringList{ "-nw", "--no-windowed" }, "notwindowed", false,
        "Prevent application from running in a window.", "")
        ->SetGroup("User Interface")
        ->SetBlocks("windowed");

    add(QStringList{ "-w", "--windowed" }, "windowed", false,
        "Force application to run in a window.", "")
        ->SetGroup("User Interface");
}

void ZorvCommandLineParser::addMouse(void)
{
    add("--mouse-cursor", "mousecursor", false,
        "Force visibility of the mouse cursor.", "")
        ->SetGroup("User Interface")
        ->SetBlocks("nomousecursor");

    add("--no-mouse-cursor", "nomousecursor", false,
        "Force the mouse cursor to be hidden.", "")
        ->SetGroup("User Interface");
}

void ZorvCommandLineParser::addDaemon(void)
{
    add(QStringList{ "-d", "--daemon" }, "daemon", false,
        "Fork application into background after startup.",
        "Fork application into background, detatching from the local "
        "terminal.\nOften used with:  --logpath --pidfile --user");
}

void ZorvCommandLineParser::addSettingsOverride(void)
{
    add(QStringList{ "-O", "--override-setting" }, "overridesettings",
        QVariant::Map,
        "Override a single setting defined by a key=value pair.",
        "Override a single setting from the database using options "
        "defined as one or more key=value pairs\nMultiple can be defined "
        "by multiple uses of the -O option.");

    add("--override-settings-file", "overridesettingsfile", "",
        "Define a file of key=value pairs to be loaded for setting "
        "overrides.", "");
}

void ZorvCommandLineParser::addRecording(void)
{
    add("--chanid", "chanid", 0U,
        "Specify chanid of recording to operate on.", "")
        ->SetRequires("starttime");

    add("--starttime", "starttime", QDateTime(),
        "Specify start time of recording to operate on.", "");
}

void ZorvCommandLineParser::addGeometry(void)
{
    add(QStringList{ "-geometry", "--geometry" }, "geometry", "",
        "Specify window size and position (WxH[+X+Y])", "")
        ->SetGroup("User Interface");
}

void ZorvCommandLineParser::addDisplay(void)
{
    // This platform has no display to choose.
}

void ZorvCommandLineParser::addUPnP(void)
{
    add("--noupnp", "noupnp", false, "Disable use of UPnP.", "");
}

void ZorvCommandLineParser::addLogging(const QString &defaultVerbosity,
                                       LogLevel_t defaultLogLevel)
{
    if (defaultLogLevel > LOG_DEBUG || defaultLogLevel < LOG_EMERG)
        defaultLogLevel = LOG_INFO;
    QString levelName = logLevelGetName(defaultLogLevel);

    add(QStringList{ "-v", "--verbose" }, "verbose", defaultVerbosity,
        "Specify log filtering. Use '-v help' for level info.", "")
        ->SetGroup("Logging");

    add("-V", "verboseint", 0U, "",
        "This option is intended for internal use only.\n"
        "This option takes an unsigned value corresponding to the "
        "bitwise log verbosity operator.")
        ->SetGroup("Logging");

    add("--logpath", "logpath", "",
        "Writes logging messages to a file in the directory logpath with "
        "filenames in the format: applicationName.date.pid.log.\n"
        "This is typically used in combination with --daemon, and if used "
        "in combination with --pidfile, this can be used with log "
        "rotators, using the HUP call to inform ZorvTV to reload the file",
        "")
        ->SetGroup("Logging");

    add(QStringList{ "-q", "--quiet" }, "quiet", 0,
        "Don't log to the console (-q).  Don't log anywhere (-q -q)", "")
        ->SetGroup("Logging");

    add("--loglevel", "loglevel", levelName,
        "Set the logging level.  All log messages at lower levels will be "
        "discarded.\nIn descending order: emerg, alert, crit, err, "
        "warning, notice, info, debug\ndefaults to " + levelName, "")
        ->SetGroup("Logging");

    add("--syslog", "syslog", "none",
        "Set the syslog logging facility.\nSet to \"none\" to disable, "
        "defaults to none.", "")
        ->SetGroup("Logging");

    add("--nodblog", "nodblog", false, "Disable database logging.", "")
        ->SetGroup("Logging")
        ->SetDeprecated("this is now the default, see --enable-dblog");

    add("--enable-dblog", "enabledblog", false,
        "Enable logging to database.", "")
        ->SetGroup("Logging");

    add(QStringList{ "-l", "--logfile" }, "logfile", "", "", "")
        ->SetGroup("Logging")
        ->SetRemoved("This option has been removed as part of rewrite of "
                     "the logging interface. Please update your init "
                     "scripts to use --syslog to interface with your "
                     "system's existing system logging daemon, or "
                     "--logpath to specify a dirctory for ZorvTV to write "
                     "its logs to.", "0.25");
}

void ZorvCommandLineParser::addPIDFile(void)
{
    add(QStringList{ "-p", "--pidfile" }, "pidfile", "",
        "Write PID of application to filename.",
        "Write the PID of the currently running process as a single line "
        "to this file. Used for init scripts to know what process to "
        "terminate, and with log rotators to send a HUP signal to process "
        "to have it re-open files.");
}

void ZorvCommandLineParser::addJob(void)
{
    add(QStringList{ "-j", "--jobid" }, "jobid", 0, "",
        "Intended for internal use only, specify the JobID to match up "
        "with in the database for additional information and the ability "
        "to update runtime status in the database.");
}

void ZorvCommandLineParser::addInFile(bool addOutFile)
{
    add("--infile", "infile", "", "Input file URI", "");
    if (addOutFile)
        add("--outfile", "outfile", "", "Output file URI", "");
}

// ---------------------------------------------------------------------------
// Configuration of the process

int ZorvCommandLineParser::ConfigureLogging(const QString &mask,
                                            unsigned int progress)
{
    verboseArgParse(mask);

    if (toBool("verbose"))
    {
        int err = verboseArgParse(toString("verbose"));
        if (err != 0)
            return err;
    }
    else if (toBool("verboseint"))
    {
        verboseMask = toUInt("verboseint");
    }

    verboseMask |= VB_STDIO | VB_FLUSH;

    int quiet = static_cast<int>(toUInt("quiet"));
    if (std::max(quiet, static_cast<int>(progress)) > 1)
        verboseArgParse("none");

    int facility = GetSyslogFacility();
    bool dblog = toBool("enabledblog");
    LogLevel_t level = GetLogLevel();
    if (level == LOG_UNKNOWN)
        return kExitInvalidCmdline;

    LOG(VB_GENERAL, LOG_CRIT, QString("%1 version: %2 [%3] %4")
        .arg(QCoreApplication::applicationName(), ZORV_SOURCE_BRANCH,
             ZORV_SOURCE_VERSION, ZORV_WEB_ADDRESS));
    LOG(VB_GENERAL, LOG_CRIT, QString("Qt version: compile: %1, runtime: %2")
        .arg(ZORV_QT_BUILD_VERSION, qVersion()));
    LOG(VB_GENERAL, LOG_NOTICE, QString("Enabled verbose msgs: %1")
        .arg(verboseString));

    QString logfile = GetLogFilePath();
    bool propagate = !logfile.isEmpty();

    if (toBool("daemon"))
        quiet = std::max(quiet, 1);

    logStart(logfile, static_cast<int>(progress), quiet, facility, level,
             dblog, propagate);

    return kExitOK;
}

QString ZorvCommandLineParser::GetLogFilePath(void)
{
    QString logdir = toString("logpath");
    pid_t pid = getpid();

    if (logdir.isEmpty())
        return QString();

    QFileInfo finfo(logdir);
    if (!finfo.isDir())
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("%1 is not a directory, disabling logfiles")
            .arg(logdir));
        return QString();
    }

    QString logfile = QString("%1.%2.%3.log")
        .arg(QCoreApplication::applicationName(),
             ZorvDate::toString(ZorvDate::current(),
                                ZorvDate::kFormatFileName))
        .arg(pid);

    SetValue("logdir", QVariant(logdir));
    SetValue("logfile", QVariant(logfile));
    SetValue("filepath", QVariant(QFileInfo(QDir(logdir), logfile).filePath()));

    return toString("filepath");
}

int ZorvCommandLineParser::GetSyslogFacility(void) const
{
    QString setting = toString("syslog").toLower();
    if (setting == "none")
        return -2;
    return syslogGetFacility(setting);
}

LogLevel_t ZorvCommandLineParser::GetLogLevel(void) const
{
    QString setting = toString("loglevel");
    if (setting.isEmpty())
        return LOG_INFO;

    LogLevel_t level = logLevelGet(setting);
    if (level == LOG_UNKNOWN)
        writeErr("Unknown log level: " + setting + "\n");
    return level;
}

QMap<QString, QString> ZorvCommandLineParser::GetSettingsOverride(void)
{
    QMap<QString, QString> overrides = toMap("overridesettings");

    if (!m_overridesImported)
    {
        QString filename = toString("overridesettingsfile");
        if (toBool("overridesettingsfile") && !filename.isEmpty())
        {
            QFile file(filename);
            if (!file.open(QIODevice::ReadOnly))
            {
                writeStream(stderr,
                            "Failed to open the override settings file: '" +
                            filename.toLatin1() + "'\n");
            }
            else
            {
                static const QRegularExpression kLeadQuote("^[\"']");
                static const QRegularExpression kTrailQuote("[\"']$");
                char buf[1024];
                qint64 len = 0;
                // At most 1022 bytes per piece: a longer line counts as
                // several lines.
                while ((len = file.readLine(buf, sizeof(buf) - 1)) > 0)
                {
                    if (buf[len - 1] == '\n')
                        --len;
                    QString line = QString::fromUtf8(buf, static_cast<int>(len));
                    QStringList tokens = line.split('=', Qt::SkipEmptyParts);
                    if (tokens.size() != 2)
                        continue;
                    for (auto &token : tokens)
                    {
                        token.remove(kLeadQuote);
                        token.remove(kTrailQuote);
                    }
                    if (!tokens[0].isEmpty())
                        overrides[tokens[0]] = tokens[1];
                }
            }
        }

        if (toBool("windowed"))
            overrides["RunFrontendInWindow"] = "1";
        else if (toBool("notwindowed"))
            overrides["RunFrontendInWindow"] = "0";

        if (toBool("mousecursor"))
            overrides["HideMouseCursor"] = "0";
        else if (toBool("nomousecursor"))
            overrides["HideMouseCursor"] = "1";

        m_overridesImported = true;

        if (!overrides.isEmpty())
        {
            QVariantMap vmap;
            for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
                vmap[it.key()] = QVariant(it.value());
            SetValue("overridesettings", QVariant(vmap));
        }
    }

    if (m_verbose)
    {
        QString text = "Option Overrides:\n";
        for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
            text += QString("    %1 - %2\n").arg(it.key(), 30).arg(it.value());
        writeErr(text);
    }

    return overrides;
}

void ZorvCommandLineParser::ApplySettingsOverride(void)
{
    if (m_verbose)
        writeErr("Applying settings override\n");

    QMap<QString, QString> overrides = GetSettingsOverride();
    if (overrides.isEmpty())
        return;

    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
    {
        LOG(VB_GENERAL, LOG_NOTICE, QString("Setting '%1' being forced to '%2'")
            .arg(it.key(), it.value()));
        gCoreContext->OverrideSettingForSession(it.key(), it.value());
    }
}

int ZorvCommandLineParser::Daemonize(void) const
{
    if (signal(SIGPIPE, SIG_IGN) == SIG_ERR)
        LOG(VB_GENERAL, LOG_WARNING, "Unable to ignore SIGPIPE");

    const QString errnoSuffix = "\n\t\t\teno: ";

    // Refusals come before the pid file is opened so that they leave no
    // empty pid file behind.
    if (toBool("daemon"))
    {
        int err = errno;
        writeErr("Failed to daemonize: " + errnoSuffix +
                 logStrerror(err) + "\n");
        return kExitDaemonizingError;
    }

    if (!toString("username").isEmpty())
    {
        writeErr("--user option is not supported on Windows\n");
        return kExitPermissionsError;
    }

    QString pidfile = toString("pidfile");
    if (!pidfile.isEmpty())
    {
        FILE *file = fopen(pidfile.toLatin1().constData(), "w");
        if (!file)
        {
            int err = errno;
            writeErr("Could not open pid file: " + errnoSuffix +
                     logStrerror(err) + "\n");
            return kExitPermissionsError;
        }
        fprintf(file, "%d\n", static_cast<int>(getpid()));
        fclose(file);
    }

    return kExitOK;
}
