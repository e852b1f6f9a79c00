// Options, tokens, links, help and the standard option sets of the
// command-line parser.
#include <gtest/gtest.h>

#include <functional>

#include <QDateTime>
#include <QSize>

#include "commandlinetesthelpers.h"
#include "core/zorvcommandlineparser.h"
#include "system/zorvmiscutil.h"
#include "zorvversion.h"

namespace
{

// A parser with a handful of typed options of its own.
class TypedParser : public ZorvCommandLineParser
{
  public:
    TypedParser() : ZorvCommandLineParser("typedtest")
    {
        addHelp();
        add("--count", "count", 0, "A counter.", "");
        add("--flag", "flag", false, "A flag.", "");
        add("--on", "on", true, "A flag that starts on.", "");
        add("--name", "name", "dflt", "A name.", "");
        add("--num", "num", 0U, "An unsigned.", "");
        add("--big", "big", 0LL, "A long number.", "");
        add("--ratio", "ratio", 0.0, "A ratio.", "");
        add("--list", "list", QVariant::StringList, "A list.", "");
        add("--map", "map", QVariant::Map, "A map.", "");
        add("--size", "size", QSize(1, 2), "A size.", "");
        add("--when", "when", QDateTime(), "A moment.", "");
        add("--logpath", "logpath", "", "A path.", "");
        add(QStringList{ "-q", "--quiet" }, "quiet", 0, "Quiet.", "");
        add(QStringList{ "-d", "--daemon" }, "daemon", false, "Daemon.", "");
    }
};

struct TokenCase
{
    const char *label;
    QStringList args;
    bool allowArgs;
    bool allowExtras;
    bool allowPass;
    bool ok;
    const char *err;   // expected on standard error, "" for none
    std::function<void(TypedParser &)> check;
};

} // namespace

TEST(CommandLineParser, TokensTable)
{
    const TokenCase cases[] = {
        { "combined", { "--count=5" }, false, false, false, true, "",
          [](TypedParser &p) { EXPECT_EQ(5, p.toInt("count")); } },
        { "separate", { "--count", "5" }, false, false, false, true, "",
          [](TypedParser &p) { EXPECT_EQ(5, p.toInt("count")); } },
        { "combined negative", { "--count=-5" }, false, false, false, true, "",
          [](TypedParser &p) { EXPECT_EQ(-5, p.toInt("count")); } },
        { "separate negative", { "--count", "-5" }, false, false, false, false,
          "Unhandled option given on command line:\n    -5\n",
          [](TypedParser &p) {
              EXPECT_EQ(1, p.toInt("count"));
              EXPECT_EQ(QString(""), p.toString("showhelp"));
              EXPECT_TRUE(p.toBool("showhelp"));
          } },
        { "two equals", { "--opt=a=b" }, false, false, false, false,
          "Invalid option received:\n    --opt=a=b", nullptr },
        { "out of sequence", { "a.mpg", "--daemon" }, true, false, false, false,
          "Command line arguments received out of sequence\n",
          [](TypedParser &p) { EXPECT_FALSE(p.toBool("daemon")); } },
        { "value then arg", { "--logpath", "/tmp", "a.mpg" }, true, false,
          false, true, "",
          [](TypedParser &p) {
              EXPECT_EQ(QString("/tmp"), p.toString("logpath"));
              EXPECT_EQ(QStringList{ "a.mpg" }, p.GetArgs());
          } },
        { "int eats word", { "--quiet", "a.mpg" }, true, false, false, true, "",
          [](TypedParser &p) {
              EXPECT_EQ(0, p.toInt("quiet"));
              EXPECT_TRUE(p.toBool("quiet"));
              EXPECT_TRUE(p.GetArgs().isEmpty());
          } },
        { "bool refuses word", { "--flag", "word", "b" }, true, false, false,
          true, "Boolean type options do not accept values:\n    --flag\n",
          [](TypedParser &p) {
              EXPECT_TRUE(p.toBool("flag"));
              EXPECT_EQ((QStringList{ "word", "b" }), p.GetArgs());
          } },
        { "bare arg not allowed", { "a.mpg" }, false, false, false, false,
          "Received 'a.mpg' but unassociated arguments have not been enabled\n",
          nullptr },
        { "passthrough", { "--", "-x", "", "y" }, false, false, true, true, "",
          [](TypedParser &p) {
              EXPECT_EQ(QString(" -x y"), p.GetPassthrough());
          } },
        { "passthrough off", { "--count", "2", "--", "-x" }, false, false,
          false, false, "Received '--' but passthrough has not been enabled\n",
          [](TypedParser &p) { EXPECT_EQ(2, p.toInt("count")); } },
        { "extras", { "--foo", "bar", "--baz" }, false, true, false, true, "",
          [](TypedParser &p) {
              QMap<QString, QString> want { { "--baz", "" }, { "--foo", "bar" } };
              EXPECT_EQ(want, p.GetExtra());
          } },
        { "empty token", { "", "--count", "", "--flag" }, false, false, false,
          true, "",
          [](TypedParser &p) {
              EXPECT_EQ(1, p.toInt("count"));
              EXPECT_TRUE(p.toBool("flag"));
          } },
        { "stops at failure", { "--bogus", "--count", "4" }, false, false,
          false, false, "Unhandled option given on command line:\n    --bogus\n",
          [](TypedParser &p) { EXPECT_FALSE(p.toBool("count")); } },
        { "no value for uint", { "--num" }, false, false, false, false,
          "Command line option did not receive value:\n    --num\n", nullptr },
        { "lone dash is arg", { "-" }, true, false, false, true, "",
          [](TypedParser &p) { EXPECT_EQ(QStringList{ "-" }, p.GetArgs()); } },
    };

    for (const auto &tc : cases)
    {
        SCOPED_TRACE(tc.label);
        TypedParser parser;
        parser.allowArgs(tc.allowArgs);
        parser.allowExtras(tc.allowExtras);
        parser.allowPassthrough(tc.allowPass);
        bool ok = false;
        QByteArray err = ParseCaptured(parser, tc.args, &ok);
        EXPECT_EQ(tc.ok, ok) << err.constData();
        if (*tc.err)
        {
            EXPECT_TRUE(err.contains(tc.err)) << err.constData();
        }
        else
        {
            EXPECT_TRUE(err.isEmpty()) << err.constData();
        }
        if (!tc.ok)
        {
            EXPECT_EQ(QString(""), parser.toString("showhelp"));
        }
        if (tc.check)
            tc.check(parser);
    }
}

TEST(CommandLineParser, DefaultsAndUnknownNames)
{
    TypedParser parser;
    bool ok = false;
    ParseCaptured(parser, {}, &ok);
    ASSERT_TRUE(ok);

    EXPECT_EQ(0, parser.toInt("count"));
    EXPECT_FALSE(parser.toBool("flag"));
    EXPECT_TRUE(parser.toBool("on"));
    EXPECT_FALSE(parser.toBool("name"));
    EXPECT_EQ(QString("dflt"), parser.toString("name"));
    EXPECT_EQ(QSize(1, 2), parser.toSize("size"));
    EXPECT_FALSE(parser.toDateTime("when").isValid());
    EXPECT_TRUE(parser.toMap("map").isEmpty());
    EXPECT_TRUE(parser.toStringList("list").isEmpty());

    // Unregistered names read empty and register nothing.
    EXPECT_EQ(QVariant(QString("")), parser["nosuch"]);
    EXPECT_FALSE(parser.toBool("nosuch"));
    EXPECT_EQ(0, parser.toInt("nosuch"));
    EXPECT_EQ(0u, parser.toUInt("nosuch"));
    EXPECT_EQ(0.0, parser.toDouble("nosuch"));
    EXPECT_EQ(QSize(0, 0), parser.toSize("nosuch"));
    EXPECT_FALSE(parser.toDateTime("nosuch").isValid());
    EXPECT_TRUE(parser.toString("nosuch").isEmpty());
    EXPECT_TRUE(parser.toStringList("nosuch").isEmpty());
    EXPECT_TRUE(parser.toMap("nosuch").isEmpty());
    EXPECT_FALSE(parser.toBool("nosuch"));
}

TEST(CommandLineParser, TypedValues)
{
    TypedParser parser;
    bool ok = false;
    QByteArray err = ParseCaptured(parser,
        { "--count", "--count", "--count", "--on", "--name",
          "--list", "b", "--list", "a", "--list=c",
          "--map", "a=1=2", "--map", "k=w", "--map=k",
          "--size", "640x480", "--when", "20130907043011",
          "--num", "7", "--big", "-", "--ratio=2.5" }, &ok);
    // "-" after --big is a bare word: it is taken as the value.
    // "--map=k" is refused, so the parse stops there.
    EXPECT_FALSE(ok);
    EXPECT_TRUE(err.contains("key/value pair")) << err.constData();

    EXPECT_EQ(3, parser.toInt("count"));
    EXPECT_FALSE(parser.toBool("on"));
    EXPECT_TRUE(parser.toBool("name"));
    EXPECT_EQ(QString("dflt"), parser.toString("name"));
    EXPECT_EQ((QStringList{ "b", "a", "c" }), parser.toStringList("list"));
    // a=1=2 keeps its first value.
    QMap<QString, QString> want { { "a", "1" }, { "k", "w" } };
    EXPECT_EQ(want, parser.toMap("map"));
    EXPECT_FALSE(parser.toBool("size"));

    TypedParser more;
    err = ParseCaptured(more,
        { "--size", "640x480", "--when", "20130907043011",
          "--num", "7", "--big", "-", "--ratio=2.5", "--big=-9000000000" },
        &ok);
    ASSERT_TRUE(ok) << err.constData();
    EXPECT_EQ(QSize(640, 480), more.toSize("size"));
    QDateTime when = more.toDateTime("when");
    EXPECT_EQ(Qt::UTC, when.timeSpec());
    EXPECT_EQ(QDateTime(QDate(2013, 9, 7), QTime(4, 30, 11), Qt::UTC), when);
    EXPECT_EQ(7u, more.toUInt("num"));
    EXPECT_EQ(-9000000000LL, more.toLongLong("big"));
    EXPECT_DOUBLE_EQ(2.5, more.toDouble("ratio"));
}

TEST(CommandLineParser, ValueRefusalsAndNonNumbers)
{
    struct Case
    {
        QStringList args;
        bool ok;
        const char *err;
        std::function<void(TypedParser &)> check;
    };
    const Case cases[] = {
        { { "--count=12abc" }, true, "",
          [](TypedParser &p) {
              EXPECT_TRUE(p.toBool("count"));
              EXPECT_EQ(0, p.toInt("count"));
          } },
        { { "--map", "noequals" }, false,
          "Command line option did not get expected key/value pair\n",
          [](TypedParser &p) { EXPECT_FALSE(p.toBool("map")); } },
        { { "--map=a" }, false,
          "Command line option did not get expected key/value pair\n",
          nullptr },
        { { "--map", "a=1", "--map", "a=2" }, true, "",
          [](TypedParser &p) {
              EXPECT_EQ((QMap<QString, QString>{ { "a", "2" } }),
                        p.toMap("map"));
          } },
        { { "--size", "640X480" }, false,
          "Command line option did not get expected XxY pair\n",
          [](TypedParser &p) { EXPECT_EQ(QSize(1, 2), p.toSize("size")); } },
        { { "--when", "yesterday" }, true, "",
          [](TypedParser &p) {
              EXPECT_TRUE(p.toBool("when"));
              EXPECT_FALSE(p.toDateTime("when").isValid());
          } },
        { { "--flag=1" }, false,
          "Boolean type options do not accept values:\n    --flag\n",
          [](TypedParser &p) { EXPECT_FALSE(p.toBool("flag")); } },
    };
    for (const auto &tc : cases)
    {
        SCOPED_TRACE(tc.args.join(' ').toStdString());
        TypedParser parser;
        bool ok = false;
        QByteArray err = ParseCaptured(parser, tc.args, &ok);
        EXPECT_EQ(tc.ok, ok);
        if (*tc.err)
        {
            EXPECT_TRUE(err.contains(tc.err)) << err.constData();
        }
        else
        {
            EXPECT_TRUE(err.isEmpty()) << err.constData();
        }
        if (tc.check)
            tc.check(parser);
    }
}

TEST(CommandLineParser, TextValuesDecodeFromLocalEncoding)
{
    TypedParser parser;
    // What survives the local encoding both ways.
    QString word = QString::fromLocal8Bit(
        QString::fromUtf8("caf\xc3\xa9").toLocal8Bit());
    bool ok = false;
    ParseCaptured(parser, { "--name", word, "--list", word,
                            "--map", "k=" + word }, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(word, parser.toString("name"));
    EXPECT_EQ(QStringList{ word }, parser.toStringList("list"));
    EXPECT_EQ(word, parser.toMap("map").value("k"));
    // Read-outs repeat.
    EXPECT_EQ(word, parser.toString("name"));
    EXPECT_EQ(QVariant(word), parser["name"]);
    EXPECT_EQ((QStringList{ "c", word.mid(2) }),
              parser.toStringList("name", "a"));
}

TEST(CommandLineParser, SetValueAndKeywordClash)
{
    TypedParser parser;
    EXPECT_TRUE(parser.SetValue("newopt", QVariant(QString("x"))));
    EXPECT_EQ(QString("x"), parser.toString("newopt"));
    EXPECT_TRUE(parser.toBool("newopt"));
    EXPECT_FALSE(parser.SetValue("newopt", QVariant(5)));
    EXPECT_EQ(QString("x"), parser.toString("newopt"));
    EXPECT_TRUE(parser.SetValue("count", QVariant(9)));
    EXPECT_EQ(9, parser.toInt("count"));

    // A second option with the same keyword silently does without it.
    CommandLineArg *dup = parser.add("--count", "count2", 0, "Other.", "");
    EXPECT_TRUE(dup->GetKeywordString().isEmpty());
    // Registering a known name again changes nothing of it.
    CommandLineArg *again = parser.add("--count-again", "count", "text",
                                       "Changed.", "");
    EXPECT_EQ(QString("--count OR --count-again"), again->GetKeywordString());
    bool ok = false;
    ParseCaptured(parser, { "--count-again", "4" }, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(4, parser.toInt("count"));
    EXPECT_EQ(0, parser.toInt("count2"));
}

TEST(CommandLineParser, AllowCollectionsToggle)
{
    TypedParser parser;
    parser.allowArgs(true);
    parser.allowArgs(true);
    bool ok = false;
    ParseCaptured(parser, { "a", "b" }, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ((QStringList{ "a", "b" }), parser.GetArgs());
    parser.allowArgs(true);
    EXPECT_TRUE(parser.GetArgs().isEmpty());

    TypedParser off;
    off.allowArgs(true);
    off.allowArgs(false);
    QByteArray err = ParseCaptured(off, { "a" }, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(err.contains("unassociated arguments")) << err.constData();
}

TEST(CommandLineArg, KeywordsAndWarnings)
{
    ZorvCommandLineParser parser("kw");
    CommandLineArg *v = parser.add(QStringList{ "-v", "--verbose" }, "v", "",
                                   "x", "");
    EXPECT_EQ(QString("--verbose"), v->GetPreferredKeyword());
    EXPECT_EQ(QString("-v OR --verbose"), v->GetKeywordString());
    EXPECT_EQ(15, v->GetKeywordLength());
    CommandLineArg *eq = parser.add(QStringList{ "--aaa", "--bbb" }, "eq", "",
                                    "x", "");
    EXPECT_EQ(QString("--aaa"), eq->GetPreferredKeyword());

    // Child keyword length counts the parent's plus 2.
    parser.add("-c", "c", false, "child", "")->SetChildOf("v");
    parser.add("--dep", "dep", false, "dep", "")->SetDeprecated();
    parser.add("--gone", "gone", false, "gone", "")->SetRemoved();
    parser.add("--gone2", "gone2", false, "gone", "")->SetRemoved("why", "0.9");

    bool ok = false;
    QByteArray err = ParseCaptured(parser, { "--dep" }, &ok);
    EXPECT_TRUE(ok);
    const QByteArray stars(52, '*');
    EXPECT_EQ(stars + "\n WARNING: --dep has been deprecated\n"
              "          and will be removed in a future version.\n" +
              stars + "\n\n", err);

    ZorvCommandLineParser p2("kw2");
    p2.add("--gone", "gone", false, "gone", "")->SetRemoved();
    p2.add("--gone2", "gone2", false, "gone", "")->SetRemoved("why", "0.9");
    p2.allowExtras(true);
    err = ParseCaptured(p2, { "--gone" }, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(stars + "\n WARNING: --gone has been removed\n"
              "          and is no longer available in this version.\n" +
              stars + "\n\n", err);
    err = ParseCaptured(p2, { "--gone2" }, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(err.contains(" WARNING: --gone2 has been removed as of "
                             "ZorvTV 0.9\n          why\n"))
        << err.constData();
}

// -------------------------------------------------------------------------
// Links

TEST(CommandLineParser, RequiresFailsAfterAllTokens)
{
    ZorvCommandLineParser parser("links");
    parser.addHelp();
    parser.addRecording();
    parser.add("--later", "later", 0, "Later.", "");

    bool ok = false;
    QByteArray err = ParseCaptured(parser, { "--chanid", "1001", "--later",
                                             "3" }, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(3, parser.toInt("later"));
    EXPECT_EQ(QByteArray("ERROR: --chanid requires all of the following be "
                         "defined as well\n --starttime\n\n"), err);
    EXPECT_EQ(QString("chanid"), parser.toString("showhelp"));

    QString help = parser.GetHelpString();
    EXPECT_TRUE(help.contains("\nOption:      --chanid\n\n")) << qPrintable(help);
    EXPECT_TRUE(help.contains("Type:        uint\n")) << qPrintable(help);
    EXPECT_TRUE(help.contains("\nRequires the use of:\n --starttime\n"))
        << qPrintable(help);

    ZorvCommandLineParser good("links");
    good.addRecording();
    err = ParseCaptured(good, { "--chanid", "1001", "--starttime",
                                "2013-09-07T04:30:11Z" }, &ok);
    EXPECT_TRUE(ok) << err.constData();
    EXPECT_EQ(1001u, good.toUInt("chanid"));
    EXPECT_TRUE(good.toDateTime("starttime").isValid());
}

TEST(CommandLineParser, UnresolvedLinkStopsParseBeforeTokens)
{
    using Linker = std::function<void(CommandLineArg *)>;
    const Linker linkers[] = {
        [](CommandLineArg *a) { a->SetParent("ghost"); },
        [](CommandLineArg *a) { a->SetChild("ghost"); },
        [](CommandLineArg *a) { a->SetRequires("ghost"); },
        [](CommandLineArg *a) { a->SetRequiredChild("ghost"); },
    };
    for (const auto &link : linkers)
    {
        ZorvCommandLineParser parser("unres");
        parser.addHelp();
        link(parser.add("--real", "real", 0, "Real.", ""));
        bool ok = true;
        QByteArray err = ParseCaptured(parser, { "--real", "2" }, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(QByteArray("ERROR: could not reconcile linked argument.\n"
                             "  'real' could not find 'ghost'.\n"
                             "  Please resolve dependency and recompile.\n"),
                  err);
        EXPECT_FALSE(parser.toBool("real"));
        EXPECT_FALSE(parser.toBool("showhelp"));
    }

    // Blocked and required-by placeholders naming nothing are dropped.
    ZorvCommandLineParser parser("unres");
    parser.add("--real", "real", 0, "Real.", "")
        ->SetBlocks("ghost")
        ->SetRequiredChildOf("other");
    parser.add("--other", "other", false, "Other.", "");
    bool ok = false;
    QByteArray err = ParseCaptured(parser, { "--other", "--real", "2" }, &ok);
    EXPECT_TRUE(ok) << err.constData();
    // "other" now requires "real", and "real" is its child.
    ZorvCommandLineParser p3("unres");
    p3.add("--real", "real", 0, "Real.", "")->SetRequiredChildOf("other");
    p3.add("--other", "other", false, "Other.", "");
    err = ParseCaptured(p3, { "--other" }, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(err.contains("ERROR: --other requires all of the following "
                             "be defined as well\n --real\n"))
        << err.constData();
    EXPECT_EQ(QString("other"), p3.toString("showhelp"));
}

TEST(CommandLineParser, ParentsAndBlocks)
{
    auto make = [](ZorvCommandLineParser &p) {
        p.add("--a", "a", false, "A.", "");
        p.add("--b", "b", false, "B.", "");
        p.add("-c", "c", false, "C.", "")->SetChildOf(QStringList{ "a", "b" });
        p.add("--x", "x", false, "X.", "")->SetBlocks("y");
        p.add("--y", "y", false, "Y.", "");
    };
    struct Case
    {
        QStringList args;
        bool ok;
        const char *err;
        const char *showhelp;
    };
    const Case cases[] = {
        { { "-c" }, false,
          "ERROR: -c requires at least one of the following arguments\n"
          " --a --b\n\n", "c" },
        { { "-c", "--b" }, true, "", "" },
        { { "--a", "-c" }, true, "", "" },
        { { "--x", "--y" }, false,
          "ERROR: --x requires that none of the following be defined\n"
          " --y\n\n", "x" },
        { { "--y", "--x" }, false,
          "ERROR: --x requires that none of the following be defined\n",
          "x" },
    };
    for (const auto &tc : cases)
    {
        SCOPED_TRACE(tc.args.join(' ').toStdString());
        ZorvCommandLineParser parser("pb");
        make(parser);
        bool ok = false;
        QByteArray err = ParseCaptured(parser, tc.args, &ok);
        EXPECT_EQ(tc.ok, ok);
        EXPECT_TRUE(err.startsWith(tc.err)) << err.constData();
        EXPECT_EQ(QString(tc.showhelp), parser.toString("showhelp"));
    }

    // y blocks x too: "--y" alone passes, and the page of --y shows it.
    ZorvCommandLineParser parser("pb");
    make(parser);
    bool ok = false;
    ParseCaptured(parser, { "--y" }, &ok);
    EXPECT_TRUE(ok);
    parser.SetValue("showhelp", QVariant(QString("y")));
    EXPECT_TRUE(parser.GetHelpString().contains("\nPrevents the use of:\n --x\n"));
    parser.SetValue("showhelp", QVariant(QString("a")));
    EXPECT_TRUE(parser.GetHelpString().contains("\nAllows the use of:\n -c\n"));
    parser.SetValue("showhelp", QVariant(QString("c")));
    EXPECT_TRUE(parser.GetHelpString().contains(
        "\nCan be used in combination with:\n --a --b\n"));
}

TEST(CommandLineParser, AllowOneOfBlocksEveryPair)
{
    const char *names[] = { "one", "two", "three" };
    for (const char *given : names)
    {
        for (const char *other : names)
        {
            if (QByteArray(given) == other)
                continue;
            ZorvCommandLineParser parser("oneof");
            CommandLineArg::AllowOneOf(QList<CommandLineArg *>{
                parser.add("--one", "one", false, "1", ""),
                parser.add("--two", "two", false, "2", ""),
                parser.add("--three", "three", false, "3", "") });
            bool ok = true;
            ParseCaptured(parser, { QString("--") + given,
                                    QString("--") + other }, &ok);
            EXPECT_FALSE(ok) << given << " " << other;
        }
        ZorvCommandLineParser parser("oneof");
        CommandLineArg::AllowOneOf(QList<CommandLineArg *>{
            parser.add("--one", "one", false, "1", ""),
            parser.add("--two", "two", false, "2", ""),
            parser.add("--three", "three", false, "3", "") });
        bool ok = false;
        ParseCaptured(parser, { QString("--") + given }, &ok);
        EXPECT_TRUE(ok) << given;
    }

    // Placeholders handed over are released with the links; nothing is
    // left behind.
    int before = CommandLineArg::LiveCount();
    {
        ZorvCommandLineParser parser("oneof");
        CommandLineArg *a = parser.add("--a", "a", false, "A", "");
        CommandLineArg::AllowOneOf(QList<CommandLineArg *>{
            a, new CommandLineArg("b") });
        parser.add("--b", "b", false, "B", "");
        CommandLineArg::AllowOneOf({});
        bool ok = true;
        ParseCaptured(parser, { "--a", "--b" }, &ok);
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(before, CommandLineArg::LiveCount());
}

TEST(CommandLineParser, DestroyingFreesLinkedOptions)
{
    int before = CommandLineArg::LiveCount();
    {
        ZorvCommandLineParser parser("leaks");
        parser.addHelp();
        parser.addWindowed();
        parser.addMouse();
        parser.addRecording();
        parser.addLogging();
        parser.allowArgs();
        parser.allowExtras();
        parser.allowPassthrough();
        parser.add("--p", "p", false, "P", "")
            ->SetParentOf(QStringList{ "c1", "c2" })
            ->SetBlocks("nothing")
            ->SetRequiredChildOf("other");
        parser.add("--c1", "c1", false, "C1", "")->SetRequiredChild("c2");
        parser.add("--c2", "c2", false, "C2", "")->SetChildOf("p");
        parser.add("--other", "other", false, "O", "");
        CommandLineArg::AllowOneOf(QList<CommandLineArg *>{
            parser.add("--x", "x", false, "X", ""),
            parser.add("--y", "y", false, "Y", "") });
        EXPECT_GT(CommandLineArg::LiveCount(), before);
        bool ok = false;
        ParseCaptured(parser, { "--p", "--c1", "--c2", "--other" }, &ok);
        EXPECT_TRUE(ok);
        parser.SetValue("later", QVariant(1));
    }
    EXPECT_EQ(before, CommandLineArg::LiveCount());

    // A parser that never parsed still holds placeholders; they go too.
    {
        ZorvCommandLineParser parser("leaks");
        parser.addWindowed();
        parser.add("--p", "p", false, "P", "")->SetParentOf("missing");
    }
    EXPECT_EQ(before, CommandLineArg::LiveCount());
}

// -------------------------------------------------------------------------
// Help

namespace
{

class FullParser : public ZorvCommandLineParser
{
  public:
    FullParser() : ZorvCommandLineParser("fulltest") { LoadArguments(); }
    void LoadArguments(void) override
    {
        addHelp();
        addVersion();
        addWindowed();
        addMouse();
        addDaemon();
        addSettingsOverride();
        addRecording();
        addGeometry();
        addDisplay();
        addUPnP();
        addLogging();
        addPIDFile();
        addJob();
        addInFile(true);
    }
};

} // namespace

TEST(CommandLineParser, HelpListing)
{
    FullParser parser;
    parser.SetValue("showhelp", QVariant(QString("")));
    const QString help = parser.GetHelpString();
    const QStringList lines = help.split('\n');

    EXPECT_EQ(QString("fulltest version: %1 [%2] %3")
              .arg(ZORV_SOURCE_BRANCH, ZORV_SOURCE_VERSION, ZORV_WEB_ADDRESS),
              lines.value(0));
    EXPECT_EQ(QString("Misc. Options:"), lines.value(1));
    int misc = help.indexOf("\nMisc. Options:\n");
    int logging = help.indexOf("\nLogging Options:\n");
    int ui = help.indexOf("\nUser Interface Options:\n");
    EXPECT_LT(misc, logging);
    EXPECT_LT(logging, ui);

    // Widest keyword string: "--override-settings-file" (24) + 4.
    const int col = 28;
    const QString daemonLine =
        QString("-d OR --daemon").leftJustified(col, ' ') +
        "Fork application into background after startup.";
    EXPECT_TRUE(lines.contains(daemonLine)) << qPrintable(help);

    for (const auto &line : lines)
    {
        EXPECT_LE(line.length(), 79) << qPrintable(line);
        // Continuation lines start at the column.
        if (line.startsWith(' ') && !line.trimmed().isEmpty())
        {
            EXPECT_EQ(QString(col, ' '), line.left(col)) << qPrintable(line);
        }
    }

    // The logging path help is wrapped at 79 - 28 = 51 columns.
    QStringList wrapped {
        "Writes logging messages to a file in the directory logpath with "
        "filenames in the format: applicationName.date.pid.log.",
        "This is typically used in combination with --daemon, and if used "
        "in combination with --pidfile, this can be used with log "
        "rotators, using the HUP call to inform ZorvTV to reload the file" };
    wrapList(wrapped, 79 - col);
    QString expect = QString("--logpath").leftJustified(col, ' ') + wrapped[0] +
                     "\n";
    for (int i = 1; i < wrapped.size(); ++i)
        expect += QString(col, ' ') + wrapped[i] + "\n";
    EXPECT_TRUE(help.contains("\n" + expect)) << qPrintable(help);

    // Options without a short help, deprecated or removed never show.
    for (const char *hidden : { "-V", "--jobid", "--nodblog", "--logfile" })
        EXPECT_FALSE(help.contains(hidden)) << hidden;
    EXPECT_TRUE(help.contains("--enable-dblog"));
}

TEST(CommandLineParser, HelpChildrenAndWideColumn)
{
    ZorvCommandLineParser parser("kids");
    parser.add("--parent", "parent", false, "Parent help.", "")
        ->SetGroup("Zed");
    parser.add("--kid", "kid", false, "", "")->SetChildOf("parent")
        ->SetGroup("Other");
    parser.add("--olddep", "olddep", false, "Old.", "")->SetChildOf("parent")
        ->SetDeprecated();
    bool ok = false;
    ParseCaptured(parser, {}, &ok);
    ASSERT_TRUE(ok);

    // "--kid" counts the parent's 8 + 2; column 10 + 4.
    QString help = parser.GetHelpString();
    EXPECT_TRUE(help.contains("Zed Options:\n" +
                              QString("--parent").leftJustified(14) +
                              "Parent help.\n  " +
                              QString("--kid").leftJustified(14) + "\n\n"))
        << qPrintable(help);
    EXPECT_TRUE(help.contains("Other Options:\n\n")) << qPrintable(help);
    EXPECT_FALSE(help.contains("--olddep"));

    // A column wider than the terminal gives the help 40 columns.
    CommandLineArg *wide = parser.add("--w", "w", false,
        QString("word ").repeated(20).trimmed(), "");
    QString lines = wide->GetHelpString(85, "", false);
    QStringList split = lines.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(3, split.size()) << qPrintable(lines);
    EXPECT_EQ(QString("--w").leftJustified(85) + "word word word word word "
              "word word word", split[0]);
    EXPECT_EQ(QString(85, ' ') + "word word word word word word word word",
              split[1]);
    // Offset 20: 59 columns.
    lines = parser.add("--z", "z", false, QString("x").repeated(70), "")
                ->GetHelpString(20, "", false);
    EXPECT_EQ(QString("--z").leftJustified(20) + QString("x").repeated(58) +
              "-\n" + QString(20, ' ') + QString("x").repeated(12) + "\n",
              lines);
}

TEST(CommandLineParser, OptionPage)
{
    FullParser parser;
    parser.SetValue("showhelp", QVariant(QString("logpath")));
    QString page = parser.GetHelpString();
    QStringList lines = page.split('\n');
    EXPECT_TRUE(lines.value(0).startsWith("fulltest version: "));
    EXPECT_EQ(QString("Option:      --logpath"), lines.value(1));
    EXPECT_EQ(QString(""), lines.value(2));
    EXPECT_EQ(QString("Type:        QString"), lines.value(3));
    EXPECT_EQ(QString("Default:     "), lines.value(4));
    EXPECT_TRUE(lines.value(5).startsWith("Description: Writes logging"));
    for (int i = 6; i < lines.size() && !lines[i].isEmpty(); ++i)
    {
        EXPECT_EQ(QString(13, ' '), lines[i].left(13));
        EXPECT_LE(lines[i].length(), 13 + 66);
    }

    // Aliases and the long help; "h" matches "-h".
    parser.SetValue("showhelp", QVariant(QString("h")));
    page = parser.GetHelpString();
    QStringList desc {
        "Displays a list of all commands available for use with this "
        "application. If another option is provided as an argument, it "
        "will provide detailed information on that option." };
    wrapList(desc, 66);
    QString expect = "Option:      -h\n\nAliases:     --help\n" +
                     QString(13, ' ') + "--usage\nType:        QString\n"
                     "Default:     \nDescription: " + desc[0] + "\n";
    for (int i = 1; i < desc.size(); ++i)
        expect += QString(13, ' ') + desc[i] + "\n";
    EXPECT_TRUE(page.endsWith(expect)) << qPrintable(page);

    // Map defaults do not convert to text: no Default line.
    parser.SetValue("showhelp", QVariant(QString("O")));
    page = parser.GetHelpString();
    EXPECT_TRUE(page.contains("Type:        QVariantMap\nDescription: "))
        << qPrintable(page);

    parser.SetValue("showhelp", QVariant(QString("nosuch")));
    EXPECT_EQ(QString("Could not find option matching 'nosuch'\n"),
              parser.GetHelpString());

    // The page of a deprecated option warns on standard error.
    parser.SetValue("showhelp", QVariant(QString("nodblog")));
    OutputCapture err(2);
    page = parser.GetHelpString();
    QByteArray warned = err.Stop();
    EXPECT_TRUE(warned.contains(" WARNING: --nodblog has been deprecated\n"));
    EXPECT_TRUE(page.contains("Description: Disable database logging.\n"));

    // PrintHelp writes the same text to standard error.
    parser.SetValue("showhelp", QVariant(QString("nosuch")));
    OutputCapture err2(2);
    parser.PrintHelp();
    EXPECT_EQ(QByteArray("Could not find option matching 'nosuch'\n"),
              err2.Stop());
}

TEST(CommandLineParser, HelpHeaderAndVersion)
{
    class HeaderParser : public ZorvCommandLineParser
    {
      public:
        HeaderParser() : ZorvCommandLineParser("hdr") {}
        QString GetHelpHeader(void) const override { return "My header"; }
    };
    HeaderParser parser;
    QStringList lines = parser.GetHelpString().split('\n');
    EXPECT_EQ(QString(""), lines.value(1));
    EXPECT_EQ(QString("My header"), lines.value(2));
    EXPECT_EQ(QString(""), lines.value(3));
    EXPECT_EQ(QString("Misc. Options:"), lines.value(4));

    OutputCapture out(1);
    parser.PrintVersion();
    QByteArray text = out.Stop();
    QString opts;
    for (const auto &o : QString(ZORV_BUILD_OPTIONS).split(' ', Qt::SkipEmptyParts))
        opts += " " + o;
    EXPECT_EQ(QString("Please attach all output as a file in bug reports.\n"
                      "ZorvTV Version : %1\n"
                      "ZorvTV Branch : %2\n"
                      "Network Protocol : 77\n"
                      "Library API : %3\n"
                      "QT Version : %4\n"
                      "Options compiled in:\n%5\n")
              .arg(ZORV_SOURCE_VERSION, ZORV_SOURCE_BRANCH,
                   ZORV_LIB_API_VERSION, QT_VERSION_STR, opts),
              QString::fromLocal8Bit(text));
}

// -------------------------------------------------------------------------
// Standard option sets

TEST(CommandLineParser, StandardSetsRows)
{
    struct Row
    {
        const char *name;
        QStringList keywords;
        const char *type;
        const char *def;   // nullptr: no Default line
        const char *help;
        const char *group;
        const char *longHelp;
    };
    const QString l2 = "Set the logging level.  All log messages at lower "
        "levels will be discarded.\nIn descending order: emerg, alert, crit, "
        "err, warning, notice, info, debug\ndefaults to info";
    const Row rows[] = {
        { "showhelp", { "-h", "--help", "--usage" }, "QString", "",
          "Display this help printout, or give detailed information of "
          "selected option.", "",
          "Displays a list of all commands available for use with this "
          "application. If another option is provided as an argument, it "
          "will provide detailed information on that option." },
        { "showversion", { "--version" }, "bool", "false",
          "Display version information.", "",
          "Display informtion about build, including:\n version, branch, "
          "protocol, library API, Qt and compiled options." },
        { "notwindowed", { "-nw", "--no-windowed" }, "bool", "false",
          "Prevent application from running in a window.", "User Interface",
          "" },
        { "windowed", { "-w", "--windowed" }, "bool", "false",
          "Force application to run in a window.", "User Interface", "" },
        { "mousecursor", { "--mouse-cursor" }, "bool", "false",
          "Force visibility of the mouse cursor.", "User Interface", "" },
        { "nomousecursor", { "--no-mouse-cursor" }, "bool", "false",
          "Force the mouse cursor to be hidden.", "User Interface", "" },
        { "daemon", { "-d", "--daemon" }, "bool", "false",
          "Fork application into background after startup.", "",
          "Fork application into background, detatching from the local "
          "terminal.\nOften used with:  --logpath --pidfile --user" },
        { "overridesettings", { "-O", "--override-setting" }, "QVariantMap",
          nullptr, "Override a single setting defined by a key=value pair.", "",
          "Override a single setting from the database using options defined "
          "as one or more key=value pairs\nMultiple can be defined by "
          "multiple uses of the -O option." },
        { "overridesettingsfile", { "--override-settings-file" }, "QString",
          "", "Define a file of key=value pairs to be loaded for setting "
          "overrides.", "", "" },
        { "chanid", { "--chanid" }, "uint", "0",
          "Specify chanid of recording to operate on.", "", "" },
        { "starttime", { "--starttime" }, "QDateTime", "",
          "Specify start time of recording to operate on.", "", "" },
        { "geometry", { "-geometry", "--geometry" }, "QString", "",
          "Specify window size and position (WxH[+X+Y])", "User Interface",
          "" },
        { "noupnp", { "--noupnp" }, "bool", "false", "Disable use of UPnP.",
          "", "" },
        { "verbose", { "-v", "--verbose" }, "QString", "general",
          "Specify log filtering. Use '-v help' for level info.", "Logging",
          "" },
        { "verboseint", { "-V" }, "uint", "0", "", "Logging",
          "This option is intended for internal use only.\nThis option takes "
          "an unsigned value corresponding to the bitwise log verbosity "
          "operator." },
        { "logpath", { "--logpath" }, "QString", "",
          "Writes logging messages to a file in the directory logpath with "
          "filenames in the format: applicationName.date.pid.log.\nThis is "
          "typically used in combination with --daemon, and if used in "
          "combination with --pidfile, this can be used with log rotators, "
          "using the HUP call to inform ZorvTV to reload the file",
          "Logging", "" },
        { "quiet", { "-q", "--quiet" }, "int", "0",
          "Don't log to the console (-q).  Don't log anywhere (-q -q)",
          "Logging", "" },
        { "loglevel", { "--loglevel" }, "QString", "info", nullptr, "Logging",
          "" },
        { "syslog", { "--syslog" }, "QString", "none",
          "Set the syslog logging facility.\nSet to \"none\" to disable, "
          "defaults to none.", "Logging", "" },
        { "nodblog", { "--nodblog" }, "bool", "false",
          "Disable database logging.", "Logging", "" },
        { "enabledblog", { "--enable-dblog" }, "bool", "false",
          "Enable logging to database.", "Logging", "" },
        { "logfile", { "-l", "--logfile" }, "QString", "", "", "Logging", "" },
        { "pidfile", { "-p", "--pidfile" }, "QString", "",
          "Write PID of application to filename.", "",
          "Write the PID of the currently running process as a single line "
          "to this file. Used for init scripts to know what process to "
          "terminate, and with log rotators to send a HUP signal to process "
          "to have it re-open files." },
        { "jobid", { "-j", "--jobid" }, "int", "0", "", "",
          "Intended for internal use only, specify the JobID to match up with "
          "in the database for additional information and the ability to "
          "update runtime status in the database." },
        { "infile", { "--infile" }, "QString", "", "Input file URI", "", "" },
        { "outfile", { "--outfile" }, "QString", "", "Output file URI", "",
          "" },
    };
    ASSERT_EQ(26u, sizeof(rows) / sizeof(rows[0]));

    int before = CommandLineArg::LiveCount();
    FullParser parser;
    bool ok = false;
    ParseCaptured(parser, {}, &ok);
    ASSERT_TRUE(ok);
    // Once the links are resolved only the 26 options remain.
    EXPECT_EQ(before + 26, CommandLineArg::LiveCount());

    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.name);
        const QString first = row.keywords[0];
        // Each keyword's page names the option's type and default.
        parser.SetValue("showhelp", QVariant(first.mid(first.startsWith("--") ? 2 : 1)));
        OutputCapture warnings(2);
        QString page = parser.GetHelpString();
        warnings.Stop();
        EXPECT_TRUE(page.contains("\nOption:      " + first + "\n\n"))
            << qPrintable(page);
        for (int i = 1; i < row.keywords.size(); ++i)
            EXPECT_TRUE(page.contains(row.keywords[i] + "\n")) << qPrintable(page);
        EXPECT_TRUE(page.contains(QString("\nType:        ") + row.type + "\n"))
            << qPrintable(page);
        if (row.def)
        {
            EXPECT_TRUE(page.contains(QString("\nDefault:     ") + row.def + "\n"))
                << qPrintable(page);
        }
        else
        {
            EXPECT_FALSE(page.contains("\nDefault:")) << qPrintable(page);
        }

        // The description is the long help, or the short help without one.
        QString short_help = row.help ? QString(row.help) : l2;
        QString text = *row.longHelp ? QString(row.longHelp) : short_help;
        QStringList desc = text.split('\n');
        wrapList(desc, 66);
        QString expect = "Description: " + desc[0] + "\n";
        for (int i = 1; i < desc.size(); ++i)
            expect += QString(13, ' ') + desc[i] + "\n";
        EXPECT_TRUE(page.contains(expect)) << qPrintable(page);

        // The listing line carries the short help in the row's group.
        if (!short_help.isEmpty() && QString(row.name) != "nodblog")
        {
            parser.SetValue("showhelp", QVariant(QString("")));
            QString listing = parser.GetHelpString();
            QString heading = *row.group ? QString(row.group) + " Options:\n"
                                         : QString("Misc. Options:\n");
            int start = listing.indexOf(heading);
            int end = listing.indexOf("\n\n", start);
            QStringList wrapped = short_help.split('\n');
            wrapList(wrapped, 79 - 28);
            QString line = row.keywords.join(" OR ").leftJustified(28) +
                           wrapped[0] + "\n";
            int at = listing.indexOf(line, start);
            EXPECT_TRUE(at > start && at < end) << qPrintable(listing);
        }
    }
}

TEST(CommandLineParser, StandardSetsBehaviour)
{
    struct Case
    {
        QStringList args;
        bool ok;
        const char *err;
    };
    const QByteArray stars(52, '*');
    const Case cases[] = {
        { { "-V", "6", "--jobid", "4", "-j", "5" }, true, "" },
        { { "--nodblog" }, true,
          "\n WARNING: --nodblog has been deprecated\n"
          "          this is now the default, see --enable-dblog\n" },
        { { "-l", "x" }, false,
          " WARNING: -l has been removed as of ZorvTV 0.25\n"
          "          This option has been removed as part of rewrite of the "
          "logging interface. Please update your init scripts to use "
          "--syslog to interface with your system's existing system logging "
          "daemon, or --logpath to specify a dirctory for ZorvTV to write "
          "its logs to.\n" },
        { { "--logfile=x" }, false, " WARNING: --logfile has been removed" },
        { { "-w", "-nw" }, false,
          "ERROR: -nw requires that none of the following be defined\n"
          " --windowed\n\n" },
        { { "--no-mouse-cursor", "--mouse-cursor" }, false,
          "ERROR: --mouse-cursor requires that none of the following be "
          "defined\n --no-mouse-cursor\n\n" },
        { { "-q", "-q", "-O", "a=1", "-O", "b=2" }, true, "" },
    };
    for (const auto &tc : cases)
    {
        SCOPED_TRACE(tc.args.join(' ').toStdString());
        FullParser parser;
        bool ok = false;
        QByteArray err = ParseCaptured(parser, tc.args, &ok);
        EXPECT_EQ(tc.ok, ok);
        if (*tc.err)
        {
            EXPECT_TRUE(err.contains(tc.err)) << err.constData();
        }
        else
        {
            EXPECT_TRUE(err.isEmpty()) << err.constData();
        }
        if (QString(tc.err).contains("removed"))
        {
            EXPECT_TRUE(err.startsWith(stars + "\n")) << err.constData();
        }
    }

    FullParser parser;
    bool ok = false;
    ParseCaptured(parser, { "-q", "-q", "-O", "a=1", "-O", "b=2", "-V", "6" },
                  &ok);
    EXPECT_EQ(2, parser.toInt("quiet"));
    EXPECT_EQ(6u, parser.toUInt("verboseint"));
    EXPECT_EQ((QMap<QString, QString>{ { "a", "1" }, { "b", "2" } }),
              parser.toMap("overridesettings"));
}

TEST(CommandLineParser, AddLoggingLevelsAndOptionalSets)
{
    struct Case
    {
        int level;
        const char *name;
    };
    const Case cases[] = { { LOG_NOTICE, "notice" }, { 9, "info" },
                           { -1, "info" }, { LOG_EMERG, "emerg" },
                           { LOG_DEBUG, "debug" } };
    for (const auto &tc : cases)
    {
        ZorvCommandLineParser parser("lvl");
        parser.addLogging("general", static_cast<LogLevel_t>(tc.level));
        EXPECT_EQ(QString(tc.name), parser.toString("loglevel"));
        CommandLineArg *arg = parser.add("--loglevel", "loglevel", "", "", "");
        EXPECT_TRUE(arg->GetHelpString(0, "", true).trimmed()
                    .endsWith(QString("defaults to ") + tc.name));
    }

    int before = CommandLineArg::LiveCount();
    {
        ZorvCommandLineParser parser("opt");
        parser.addDisplay();
        EXPECT_EQ(before, CommandLineArg::LiveCount());
        parser.addInFile(false);
        EXPECT_EQ(before + 1, CommandLineArg::LiveCount());
        EXPECT_TRUE(parser.SetValue("infile", QVariant(QString("a"))));
        EXPECT_EQ(before + 1, CommandLineArg::LiveCount());
    }
    {
        ZorvCommandLineParser parser("opt");
        parser.addInFile(true);
        bool ok = false;
        ParseCaptured(parser, { "--infile", "a.ts", "--outfile", "b.ts" }, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(QString("b.ts"), parser.toString("outfile"));
    }

    // The typed one-keyword forms.
    ZorvCommandLineParser parser("typed");
    parser.add("--u", "u", 5u, "", "");
    parser.add("--m", "m", QVariant::Map, "", "");
    parser.add("--e", "e", QVariant::Int, QVariant(3), "", "");
    EXPECT_EQ(5u, parser.toUInt("u"));
    EXPECT_TRUE(parser["m"].isNull());
    EXPECT_EQ(QVariant::Map, parser["m"].type());
    EXPECT_EQ(3, parser.toInt("e"));
}

TEST(CommandLineParser, VerboseTrace)
{
    qputenv("VERBOSE_PARSER", "");
    OutputCapture err(2);
    {
        TypedParser parser;
        parser.allowArgs();
        parser.allowPassthrough();
        ArgVector vec({ "--map", "a=1", "--map", "b=2", "--flag", "x",
                        "--", "y" });
        EXPECT_TRUE(parser.Parse(vec.argc(), vec.argv()));
    }
    qunsetenv("VERBOSE_PARSER");
    QByteArray text = err.Stop();
    EXPECT_TRUE(text.startsWith("ZorvCommandLineParser is now operating "
                                "verbosely.\n"));
    EXPECT_TRUE(text.contains("Adding --count as taking type 'int'\n"));
    EXPECT_TRUE(text.contains("res: kOptVal\nopt:  --map\nval:  a=1\n\n"));
    EXPECT_TRUE(text.contains("res: kPassthrough\n"));
    EXPECT_TRUE(text.contains("name: map\n"));
    EXPECT_TRUE(text.contains("Processed option list:\n"));
    EXPECT_TRUE(text.contains("  " + QByteArray("flag").leftJustified(30) +
                              "True\n"));
    EXPECT_TRUE(text.contains("  " + QByteArray("map").leftJustified(30) +
                              "a=1\n" + QByteArray(32, ' ') + "b=2\n"));
    EXPECT_TRUE(text.contains("\nExtra argument list:\n  x\n"));
    EXPECT_TRUE(text.contains("\nPassthrough string:\n   y\n"));
}
