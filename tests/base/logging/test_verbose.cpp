// Log categories and levels: the "-v" parser, level names and the small
// helpers around them.

#include <cerrno>
#include <cstring>

#include "outputcapture.h"
#include "logging/zorvlogging.h"
#include "logging/verbosecontrol.h"

namespace {

// The parser changes process-wide settings; every test leaves them as found.
class Verbose : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        m_mask = verboseMask;
        m_string = verboseString;
    }
    void TearDown(void) override
    {
        verboseMask = m_mask;
        verboseString = m_string;
    }

    uint64_t m_mask {0};
    QString  m_string;
};

} // namespace

TEST_F(Verbose, ParseTable)
{
    struct Case
    {
        const char *arg;
        int         result;
        uint64_t    mask;
        const char *string;
        const char *err;
    };
    const Case cases[] = {
        {"record", 0, VB_GENERAL | VB_RECORD, " general record", ""},
        {"none,jobqueue", 0, VB_JOBQUEUE, "none jobqueue", ""},
        {"all,nodatabase", 0, ~VB_DATABASE, "all nodatabase", ""},
        {"general,general", 0, VB_GENERAL, " general", ""},
        {"RECORD channel", 0, VB_GENERAL | VB_RECORD | VB_CHANNEL,
         " general record channel", ""},
        {"record,norecord", 0, VB_GENERAL, " general norecord", ""},
        {"most", 0, VB_MOST, "most", ""},
        {"important,record", 0, VB_GENERAL | VB_RECORD, " general record",
         "The \"important\" log mask is no longer valid.\n"},
        {"extra", 0, VB_GENERAL, " general",
         "The \"extra\" log mask is no longer valid.  "
         "Please try --loglevel debug instead.\n"},
        {"nonsense", 132, VB_GENERAL, " general",
         "Unknown argument for -v/--verbose: nsense\n"},
        {"record,", 132, VB_GENERAL | VB_RECORD, " general record",
         "Unknown argument for -v/--verbose: \n"},
        {"-record", 132, VB_GENERAL, " general",
         "Invalid or missing argument to -v/--verbose option\n"},
    };

    for (const Case &c : cases)
    {
        OutputCapture err(2);
        int result = verboseArgParse(c.arg);
        QByteArray text = err.Stop();
        EXPECT_EQ(result, c.result) << c.arg;
        EXPECT_EQ(verboseMask, c.mask) << c.arg;
        EXPECT_EQ(verboseString, QString(c.string)) << c.arg;
        EXPECT_EQ(text, QByteArray(c.err)) << c.arg;
    }
}

TEST_F(Verbose, HelpListsCategoriesAndDefault)
{
    for (const char *arg : {"help", "nohelp", "record,help"})
    {
        OutputCapture err(2);
        EXPECT_EQ(verboseArgParse(arg), 132) << arg;
        QByteArray text = err.Stop();
        EXPECT_TRUE(text.startsWith("Verbose debug levels.\n"
                                    "Accepts any combination (separated by "
                                    "comma) of:\n\n")) << arg;
        EXPECT_TRUE(text.contains("  all             - ALL available debug output\n"));
        EXPECT_TRUE(text.contains("  refcount        - Reference Count messages\n"));
        // Categories without help text are left out.
        EXPECT_FALSE(text.contains("  flush "));
        EXPECT_FALSE(text.contains("  stdio "));
        EXPECT_TRUE(text.contains("The default for this program appears to be: '-v "));
        EXPECT_TRUE(text.endsWith("Some debug levels may not apply to this program.\n\n"));
        // Name order: "all" comes before "audio", "general" before "gpu".
        EXPECT_LT(text.indexOf("  all "), text.indexOf("  audio "));
        EXPECT_LT(text.indexOf("  general "), text.indexOf("  gpu "));
    }
}

TEST_F(Verbose, DefaultRestoresTheFirstSuccessfulParse)
{
    // The first successful parse of the process may have happened in an
    // earlier test; whatever it was, "default" restores it.
    ASSERT_EQ(verboseArgParse("record"), 0);
    uint64_t firstMask = verboseMask;
    QString firstString = verboseString;
    ASSERT_EQ(verboseArgParse("none"), 0);
    ASSERT_EQ(verboseArgParse("default"), 0);
    if (firstString == " general record")
    {
        EXPECT_EQ(verboseMask, firstMask);
    }
    EXPECT_NE(verboseString, QString("none"));
}

TEST(LogLevels, NamesAndValues)
{
    EXPECT_EQ(logLevelGet("DEBUG"), LOG_DEBUG);
    EXPECT_EQ(logLevelGet("err"), LOG_ERR);
    EXPECT_EQ(logLevelGet("any"), LOG_ANY);
    EXPECT_EQ(logLevelGet("verbose"), LOG_UNKNOWN);
    EXPECT_EQ(logLevelGet(""), LOG_UNKNOWN);
    EXPECT_EQ(logLevelGetName(LOG_WARNING), QString("warning"));
    EXPECT_EQ(logLevelGetName(LOG_EMERG), QString("emerg"));
    EXPECT_EQ(logLevelGetName(static_cast<LogLevel_t>(9)), QString("unknown"));
    EXPECT_EQ(logLevelGetName(static_cast<LogLevel_t>(-2)), QString("unknown"));
}

TEST(LogLevels, SyslogAndStrerror)
{
    EXPECT_EQ(syslogGetFacility("daemon"), -2);
    EXPECT_EQ(logStrerror(ENOENT),
              QString("%1 (%2)").arg(strerror(ENOENT)).arg(ENOENT));
}

TEST(LogLevels, DisabledSiteBuildsNoText)
{
    uint64_t saved = verboseMask;
    verboseMask = VB_GENERAL;
    int built = 0;
    auto text = [&built] { ++built; return QString("text"); };
    LOG(VB_RECORD, LOG_INFO, text());
    LOG(VB_GENERAL, LOG_DEBUG, text());
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(logWanted(VB_GENERAL, LOG_INFO));
    EXPECT_FALSE(logWanted(VB_GENERAL | VB_RECORD, LOG_INFO));
    verboseMask = saved;
}
