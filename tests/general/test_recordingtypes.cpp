// The status and rule vocabulary, its translations and the debug texts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMutex>
#include <QTranslator>

#include "dates/zorvdate.h"
#include "programinfo.h"
#include "recordingtypes.h"

namespace
{
// Records every lookup; translates only what it is given.
class RecordingTranslator : public QTranslator
{
  public:
    QString translate(const char *context, const char *source,
                      const char *disambiguation, int) const override
    {
        QMutexLocker locker(&m_lock);
        m_lookups << QString("%1|%2|%3").arg(context, source,
                                             disambiguation ? disambiguation : "");
        return m_map.value(source);
    }
    bool isEmpty() const override { return false; }

    mutable QMutex      m_lock;
    mutable QStringList m_lookups;
    QMap<QString, QString> m_map;
};

struct ScopedTranslator
{
    explicit ScopedTranslator(RecordingTranslator *t) : m_t(t)
    {
        QCoreApplication::installTranslator(m_t);
    }
    ~ScopedTranslator() { QCoreApplication::removeTranslator(m_t); }
    RecordingTranslator *m_t;
};
} // namespace

TEST(RecordingTypes, StatusTable)
{
    struct Row
    {
        int         value;
        const char *character;   // "#" for the card number
        const char *shortText;
        const char *uiState;
        const char *description; // reason clause for 1 to 12
    };
    const Row rows[] = {
        {-13, "#", "Other Recording", "running", "This showing is being recorded on a different channel."},
        {-12, "#", "Other Tuning", "running", "The showing is being tuned on a different channel."},
        {-11, "M", "Missed Future", "disabled", "This showing was not recorded because the master backend was not running."},
        {-10, "#", "Tuning", "running", "The showing is being tuned."},
        {-9, "f", "Recorder Failed", "error", "This showing was not recorded because the recorder failed."},
        {-8, "B", "Tuner Busy", "error", "This showing was not recorded because the recorder was already in use."},
        {-7, "K", "Low Disk Space", "disabled", "This showing was not recorded because there wasn't enough disk space."},
        {-6, "c", "Manual Cancel", "disabled", "This showing was not recorded because it was manually cancelled."},
        {-5, "M", "Missed", "error", "This showing was not recorded because the master backend was not running."},
        {-4, "A", "Aborted", "error", "This showing was recorded but was aborted before completion."},
        {-3, "R", "Recorded", "normal", "This showing was recorded."},
        {-2, "#", "Recording", "running", "This showing is being recorded."},
        {-1, "#", "Will Record", "normal", "This showing will be recorded."},
        {1, "X", "Don't Record", "disabled", "it was manually set to not record."},
        {2, "P", "Previously Recorded", "disabled", "this episode was previously recorded according to the duplicate policy chosen for this title."},
        {3, "R", "Currently Recorded", "disabled", "this episode was previously recorded and is still available in the list of recordings."},
        {4, "E", "Earlier Showing", "disabled", "this episode will be recorded at an earlier time instead."},
        {5, "T", "Max Recordings", "warning", "too many recordings of this program have already been recorded."},
        {6, "N", "Not Listed", "warning", "this rule does not match any showings in the current program listings."},
        {7, "C", "Conflicting", "error", "another program with a higher priority will be recorded."},
        {8, "L", "Later Showing", "warning", "this episode will be recorded at a later time instead."},
        {9, "r", "Repeat", "disabled", "this episode is a repeat."},
        {10, "x", "Inactive", "warning", "this recording rule is inactive."},
        {11, "V", "Never Record", "disabled", "it was marked to never be recorded."},
        {12, "F", "Recorder Off-Line", "error", "the required recorder is off-line."},
        {13, "#", "Other Showing", "normal", "This showing will be recorded on a different channel."},
        {14, "-", "Unknown", "warning", nullptr},
        {-14, "-", "Unknown", "disabled", "The status of this showing is unknown."},
    };
    const QDateTime future = ZorvDate::current().addSecs(3600);
    const QDateTime past = ZorvDate::current().addSecs(-3600);
    for (const Row &r : rows)
    {
        SCOPED_TRACE(r.value);
        auto status = RecStatusTypes(r.value);
        QString ch = QString(r.character) == "#" ? "3" : r.character;
        EXPECT_EQ(toString(status, 3u), ch);
        if (QString(r.character) == "#")
        {
            EXPECT_EQ(toString(status, 0u), "0");
        }
        EXPECT_EQ(toString(status, kSingleRecord), r.shortText);
        EXPECT_EQ(toUIState(status), r.uiState);
        if (r.value >= 1 && r.value <= 12)
        {
            EXPECT_EQ(toDescription(status, kAllRecord, future),
                      QString("This showing will not be recorded because ") +
                          r.description);
            EXPECT_EQ(toDescription(status, kAllRecord, past),
                      QString("This showing was not recorded because ") +
                          r.description);
        }
        else if (r.description)
        {
            EXPECT_EQ(toDescription(status, kAllRecord, future), r.description);
        }
    }
    EXPECT_EQ(toString(rsUnknown, 3u), "-");
    EXPECT_EQ(toString(rsUnknown, kNotRecording), "Not Recording");
    EXPECT_EQ(toString(rsUnknown, kSingleRecord), "Unknown");
    EXPECT_EQ(toDescription(rsUnknown, kNotRecording, future),
              "This showing is not scheduled to record");
    for (int v : {0, 14})
    {
        EXPECT_EQ(toDescription(RecStatusTypes(v), kSingleRecord, future),
                  "This showing will not be recorded.");
        EXPECT_EQ(toDescription(RecStatusTypes(v), kSingleRecord, past),
                  "This showing was not recorded.");
    }
}

TEST(RecordingTypes, RuleTable)
{
    struct Row { int value, precedence; const char *text, *raw; QChar ch; };
    const Row rows[] = {
        {0, 0, "Not Recording", "Not Recording", ' '},
        {1, 3, "Single Record", "Single Record", 'S'},
        {2, 8, "Record Daily", "Record Daily", 'D'},
        {3, 11, "Not Recording", "Not Recording", ' '},
        {4, 9, "Record All", "Record All", 'A'},
        {5, 6, "Record Weekly", "Record Weekly", 'W'},
        {6, 4, "Record One", "Record One", '1'},
        {7, 2, "Override Recording", "Override Recording", 'O'},
        {8, 1, "Override Recording", "Override Recording", 'O'},
        {11, 0, "Template Recording", "Not Recording", 'T'},
        {12, 11, "Not Recording", "Not Recording", ' '},
    };
    for (const Row &r : rows)
    {
        SCOPED_TRACE(r.value);
        auto t = RecordingTypes(r.value);
        EXPECT_EQ(RecTypePrecedence(t), r.precedence);
        EXPECT_EQ(toString(t), r.text);
        EXPECT_EQ(toRawString(t), r.raw);
        EXPECT_EQ(toQChar(t), r.ch);
    }

    struct Parse { const char *text; int value; };
    const Parse parses[] = {
        {"not recording", 0}, {"NOT", 0}, {"Single Record", 1}, {"single", 1},
        {"record daily", 2}, {"Daily", 2}, {"find daily", 2}, {"FindDaily", 2},
        {"record all", 4}, {"all", 4}, {"Record Weekly", 5}, {"rEcOrD wEeKlY", 5},
        {"weekly", 5}, {"find weekly", 5}, {"findweekly", 5}, {"record one", 6},
        {"one", 6}, {"find one", 6}, {"FINDONE", 6}, {"override recording", 7},
        {"override", 7}, {"template", 11}, {"Template Recording", 8}, {"", 8},
        {" weekly", 8}, {"weekly ", 8}, {"Override Recording", 7},
    };
    for (const Parse &p : parses)
        EXPECT_EQ(int(recTypeFromString(p.text)), p.value) << p.text;

    struct Raw { int value; const char *raw; };
    for (const Raw &r : {Raw{1, "Current Recordings"}, Raw{2, "Previous Recordings"},
                         Raw{15, "All Recordings"}, Raw{16, "New Episodes Only"},
                         Raw{3, "Unknown"}})
        EXPECT_EQ(toRawString(RecordingDupInTypes(r.value)), r.raw);
    for (const Parse &p : {Parse{"current", 1}, Parse{"Previous Recordings", 2},
                           Parse{"all", 15}, Parse{"", 15}, Parse{"new", 16},
                           Parse{"new episodes only", 16}, Parse{"x", 15}})
        EXPECT_EQ(int(dupInFromString(p.text)), p.value) << p.text;

    for (const Raw &r : {Raw{1, "None"}, Raw{2, "Subtitle"}, Raw{4, "Description"},
                         Raw{6, "Subtitle and Description"},
                         Raw{8, "Subtitle then Description"}, Raw{3, "Unknown"}})
        EXPECT_EQ(toRawString(RecordingDupMethodType(r.value)), r.raw);
    for (const Parse &p : {Parse{"none", 1}, Parse{"Subtitle", 2},
                           Parse{"description", 4}, Parse{"subtitleanddescription", 6},
                           Parse{"subtitle then description", 8},
                           Parse{"subtitlethendescription", 8}, Parse{"words", 6}})
        EXPECT_EQ(int(dupMethodFromString(p.text)), p.value) << p.text;

    for (const Raw &r : {Raw{0, "None"}, Raw{1, "Power Search"}, Raw{2, "Title Search"},
                         Raw{3, "Keyword Search"}, Raw{4, "People Search"},
                         Raw{5, "Manual Search"}, Raw{6, "Unknown"}})
        EXPECT_EQ(toRawString(RecSearchTypes(r.value)), r.raw);
    for (const Parse &p : {Parse{"people", 4}, Parse{"Power Search", 1},
                           Parse{"title", 2}, Parse{"keyword", 3},
                           Parse{"manual search", 5}, Parse{"other", 0}})
        EXPECT_EQ(int(searchTypeFromString(p.text)), p.value) << p.text;
}

TEST(RecordingTypes, MarkAndAvailabilityTexts)
{
    EXPECT_EQ(toString(MarkTypes(-1)), "unknown");
    EXPECT_EQ(toString(MARK_ASPECT_1_1), "ASPECT_1_1 (depreciated)");
    EXPECT_EQ(toString(MARK_ALL), "ALL");
    EXPECT_EQ(toString(MARK_TOTAL_FRAMES), "TOTAL_FRAMES");
    EXPECT_EQ(toString(MarkTypes(20)), "unknown");
    EXPECT_EQ(toString(asZeroByte), "ZeroByte");
    EXPECT_EQ(toString(AvailableStatusTypes(7)), "Unknown(7)");
}

TEST(RecordingTypes, TranslationsUseTheirContextAndDisambiguations)
{
    RecordingTranslator translator;
    translator.m_map.insert("Missed Future", "TRANSLATED");
    translator.m_map.insert("Recorded", "Aufgenommen");
    ScopedTranslator scope(&translator);

    EXPECT_EQ(toString(rsMissedFuture, kSingleRecord), "Missed Future");
    EXPECT_EQ(toString(rsMissedFuture, 2u), "M");
    EXPECT_EQ(toString(rsRecorded, kSingleRecord), "Aufgenommen");
    toString(rsDontRecord, 1u);
    toQChar(kDontRecord);
    toQChar(kOverrideRecord);

    QStringList lookups = translator.m_lookups;
    for (const QString &l : lookups)
    {
        EXPECT_TRUE(l.startsWith("QObject|")) << l.toStdString();
        EXPECT_FALSE(l.contains("Missed Future")) << l.toStdString();
    }
    EXPECT_TRUE(lookups.contains("QObject|X|RecStatusChar rsDontRecord"));
    EXPECT_EQ(lookups.count("QObject|O|RecTypeChar kOverrideRecord/kDontRecord"), 2);

    // Names without a translation come back as they were given.
    translator.m_map.insert("Default", "Standard");
    EXPECT_EQ(ProgramInfo::i18n("Default"), "Standard");
    EXPECT_EQ(ProgramInfo::i18n("Aufnahmen"), "Aufnahmen");
    EXPECT_EQ(ProgramInfo::i18n(QString::fromUtf8("Запись")),
              QString::fromUtf8("Запись"));
    EXPECT_TRUE(translator.m_lookups.contains(
        "QObject|Deleted|Recording Group Deleted"));
}

TEST(ProgramInfoTexts, DebugTextLevels)
{
    ProgramInfo p;
    p.SetChanID(1051);
    p.SetTitle("Two Words");
    p.SetSubtitle("Sub");
    p.SetPathname("/rec/file.ts");
    QDateTime t = QDateTime::fromString("2013-04-20T18:30:00Z", Qt::ISODate);
    p.SetScheduledStartTime(t);
    p.SetScheduledEndTime(t.addSecs(3600));
    p.SetRecordingStartTime(t);
    p.SetRecordingEndTime(t.addSecs(3600));

    QString full = p.toString(ProgramInfo::kVerbosityFull);
    EXPECT_EQ(full, QString("ProgramInfo(file.ts): channame() startts(%1) endts(%2)\n"
                            "             recstartts(%1) recendts(%2)\n"
                            "             title(Two Words)")
                        .arg(t.toString(Qt::TextDate),
                             t.addSecs(3600).toString(Qt::TextDate)));
    EXPECT_EQ(p.toString(ProgramInfo::kVerbosityTitles), "\"Two Words\":Sub");
    p.SetTitle("One");
    p.SetSubtitle("Two words");
    EXPECT_EQ(p.toString(ProgramInfo::kVerbosityTitles), "One:\"Two words\"");
    p.SetSubtitle("");
    EXPECT_EQ(p.toString(ProgramInfo::kVerbosityTitles), "One");
    EXPECT_EQ(p.toString(ProgramInfo::kVerbosityRecordingKey),
              "1051 at 2013-04-20T18:30:00Z");
    EXPECT_EQ(p.toString(ProgramInfo::kVerbositySchedulingKey),
              "1051 @ 2013-04-20T18:30:00Z");
    EXPECT_EQ(p.toString(ProgramInfo::Verbosity(4)), "");
}

TEST(ProgramInfoTexts, SkipTypes)
{
    struct Case { int type; const char *text; };
    const Case cases[] = {
        {0x105, "Experimental: Blank Frame + Logo Detection"},
        {0x307, "Experimental: All Available Methods"},
        {0x203, "Pre & Post Roll: Blank Frame + Scene Change"},
        {0, "0x000"},
        {0x100, "Experimental: 0x100"},
        {6, "Scene Change + Logo Detection"},
        {-1, "Use Global Setting"},
        {-2, "Commercial Free"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SkipTypeToString(c.type), c.text) << c.type;
    EXPECT_EQ(GetPreferredSkipTypeCombinations(),
              std::deque<int>({7, 1, 3, 2, 4, 261, 515}));
}
