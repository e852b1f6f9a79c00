#include "mpeg/dishdescriptors.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include "mpeg/dishhuffman.h"
#include "mpeg/dvbtables.h"

// ---------------------------------------------------------------------------
// Compressed texts

DishEventNameDescriptor::DishEventNameDescriptor(const unsigned char *data,
                                                 int len)
    : MPEGDescriptor(data, len, DescriptorID::kDishEventName)
{
    // The byte before the name is always there.
    if (_data && DescriptorLength() < 1)
        Invalidate();
}

QString DishEventNameDescriptor::Name(uint32_t compressionTable) const
{
    if (!HasName())
        return QString();
    const uint32_t length = DescriptorLength() - 1;
    return dish_decode_huffman(Bytes().Ptr(3, length), length,
                               compressionTable);
}

DishEventDescriptionDescriptor::DishEventDescriptionDescriptor(
    const unsigned char *data, int len)
    : MPEGDescriptor(data, len, DescriptorID::kDishEventDescription)
{
    if (_data && DescriptorLength() < 1)
        Invalidate();
}

namespace {

// A byte 0x80 to 0x87 before the text is a marker, not text.
bool hasDescriptionMarker(uint8_t byte) { return (byte & 0xf8) == 0x80; }

} // namespace

const unsigned char *DishEventDescriptionDescriptor::DescriptionRaw(void) const
{
    const uint32_t length = DescriptionRawLength();
    if (!length)
        return nullptr;
    return Bytes().Ptr(hasDescriptionMarker(Bytes().U8(3)) ? 4 : 3, length);
}

uint32_t DishEventDescriptionDescriptor::DescriptionRawLength(void) const
{
    const uint32_t length = DescriptorLength();
    if (length <= 2)
        return 0;
    return hasDescriptionMarker(Bytes().U8(3)) ? length - 2 : length - 1;
}

QString DishEventDescriptionDescriptor::Description(
    uint32_t compressionTable) const
{
    const unsigned char *raw = DescriptionRaw();
    const uint32_t length = DescriptionRawLength();
    if (!raw || !length)
        return QString();
    return dish_decode_huffman(raw, length, compressionTable);
}

DishEventPropertiesDescriptor::DishEventPropertiesDescriptor(
    const unsigned char *data, int len)
    : MPEGDescriptor(data, len, DescriptorID::kDishEventProperties)
{
    // Two header bytes come before the property text.
    if (_data && DescriptorLength() < 2)
        Invalidate();
}

QString DishEventPropertiesDescriptor::PropertyText(
    uint32_t compressionTable) const
{
    const uint32_t length = DescriptorLength() - 2;
    return dish_decode_huffman(Bytes().Ptr(4, length), length,
                               compressionTable);
}

uint32_t DishEventPropertiesDescriptor::SubtitleProperties(
    uint32_t compressionTable) const
{
    if (!HasProperties())
        return 0;
    return PropertyText(compressionTable).contains("6|CC")
        ? uint32_t(kSubtitleHardHear) : 0U;
}

uint32_t DishEventPropertiesDescriptor::AudioProperties(
    uint32_t compressionTable) const
{
    if (!HasProperties())
        return 0;
    return PropertyText(compressionTable).contains("7|Stereo")
        ? uint32_t(kAudioStereo) : 0U;
}

// ---------------------------------------------------------------------------
// Ratings

namespace {

struct RatingTable
{
    QMutex                 lock;
    QAtomicInt             filled {0};
    QMap<uint32_t, QString> texts;
};

struct RatingSource
{
    uint32_t    code;
    const char *text;
};

QString ratingLookup(RatingTable &table, const RatingSource *sources,
                     size_t count, uint32_t code)
{
    if (!table.filled.loadAcquire())
    {
        QMutexLocker locker(&table.lock);
        if (!table.filled.loadAcquire())
        {
            for (size_t i = 0; i < count; ++i)
                table.texts.insert(sources[i].code, sources[i].text);
            table.filled.storeRelease(1);
        }
    }
    QMutexLocker locker(&table.lock);
    auto it = table.texts.constFind(code);
    return (it != table.texts.constEnd()) ? *it : QString("");
}

struct AdvisoryFlag
{
    uint32_t    bit;
    const char *text;
};

template <size_t N>
QString advisoryText(const AdvisoryFlag (&flags)[N], uint32_t value)
{
    QStringList set;
    for (const AdvisoryFlag &flag : flags)
    {
        if (value & flag.bit)
            set << flag.text;
    }
    return set.isEmpty() ? QString("") : set.join(",");
}

RatingTable g_mpaaRatings;
RatingTable g_vchipRatings;

const RatingSource kMPAARatings[] =
{
    { 1, "G" }, { 2, "PG" }, { 3, "PG-13" }, { 4, "R" }, { 5, "NC-17" },
    { 6, "NR" },
};

const RatingSource kVCHIPRatings[] =
{
    { 1, "TV-Y" }, { 2, "TV-Y7" }, { 3, "TV-G" }, { 4, "TV-PG" },
    { 5, "TV-14" }, { 6, "TV-MA" },
};

const AdvisoryFlag kMPAAAdvisories[] =
{
    { 0x01, "S" }, { 0x02, "L" }, { 0x04, "mQ" }, { 0x08, "FV" },
    { 0x10, "V" }, { 0x20, "mK" }, { 0x40, "N" },
};

const AdvisoryFlag kVCHIPAdvisories[] =
{
    { 0x01, "FV" }, { 0x02, "V" }, { 0x04, "S" }, { 0x08, "L" }, { 0x10, "D" },
};

} // namespace

DishEventMPAADescriptor::DishEventMPAADescriptor(const unsigned char *data,
                                                 int len)
    : MPEGDescriptor(data, len, DescriptorID::kDishEventMPAA)
{
    if (_data && DescriptorLength() < 2)
        Invalidate();
}

float DishEventMPAADescriptor::stars(void) const
{
    static const float kStars[8] =
        { 0.0F, 0.25F, 0.375F, 0.5F, 0.625F, 0.75F, 0.875F, 1.0F };
    return kStars[stars_raw() & 7];
}

QString DishEventMPAADescriptor::rating(void) const
{
    return ratingLookup(g_mpaaRatings, kMPAARatings,
                        sizeof(kMPAARatings) / sizeof(kMPAARatings[0]),
                        rating_raw());
}

QString DishEventMPAADescriptor::advisory(void) const
{
    return advisoryText(kMPAAAdvisories, advisory_raw());
}

DishEventVCHIPDescriptor::DishEventVCHIPDescriptor(const unsigned char *data,
                                                   int len)
    : MPEGDescriptor(data, len, DescriptorID::kDishEventVChip)
{
    if (_data && DescriptorLength() < 2)
        Invalidate();
}

QString DishEventVCHIPDescriptor::rating(void) const
{
    return ratingLookup(g_vchipRatings, kVCHIPRatings,
                        sizeof(kVCHIPRatings) / sizeof(kVCHIPRatings[0]),
                        rating_raw());
}

QString DishEventVCHIPDescriptor::advisory(void) const
{
    return advisoryText(kVCHIPAdvisories, advisory_raw());
}

// ---------------------------------------------------------------------------
// Series, programme and air date

DishEventTagsDescriptor::DishEventTagsDescriptor(const unsigned char *data,
                                                 int len)
    : MPEGDescriptor(data, len, DescriptorID::kDishEventTags)
{
}

QString DishEventTagsDescriptor::Prefix(void) const
{
    switch (Bytes().U8(2))
    {
        case 0x7c: return "MV";
        case 0x7d: return "SP";
        case 0x7e: return "EP";
        default:   return QString();
    }
}

uint32_t DishEventTagsDescriptor::SeriesNumber(void) const
{
    return (uint32_t(Bytes().U8(3)) << 18) | (uint32_t(Bytes().U8(4)) << 10) |
           (uint32_t(Bytes().U8(5)) << 2) | (uint32_t(Bytes().U8(6)) >> 6);
}

uint32_t DishEventTagsDescriptor::EpisodeNumber(void) const
{
    return Bytes().U16(6) & 0x3fff;
}

QString DishEventTagsDescriptor::seriesid(void) const
{
    if (!HasTags())
        return QString();
    const QString prefix = Prefix();
    if (prefix.isEmpty())
        return QString("");
    return QString("%1%2").arg(prefix).arg(SeriesNumber(), 8, 10, QChar(' '));
}

QString DishEventTagsDescriptor::programid(void) const
{
    if (!HasTags())
        return QString();
    QString prefix = Prefix();
    if (prefix.isEmpty())
        return QString("");
    const uint32_t episode = EpisodeNumber();
    // An episode number of 0 marks a show rather than an episode.
    if (prefix == "EP" && episode == 0)
        prefix = "SH";
    return QString("%1%2%3").arg(prefix).arg(seriesid().mid(2))
        .arg(episode, 4, 10, QChar(' '));
}

QDate DishEventTagsDescriptor::originalairdate(void) const
{
    if (!HasTags())
        return QDate();
    const unsigned char date[5] = { Bytes().U8(8), Bytes().U8(9), 0, 0, 0 };
    const QDate qdate = dvbdate2qt(date).date();
    if (!qdate.isValid() || qdate.year() < 1940)
        return QDate();
    return qdate;
}

// ---------------------------------------------------------------------------
// Themes and categories

namespace {

struct DishTables
{
    QAtomicInt              filled {0};
    QMap<uint32_t, QString> themes;
    QMap<uint32_t, QString> categories;
};

DishTables g_dish;

const uint32_t kOffAir = 9;

// The untranslated theme texts, numbered from 1.
const char *const kThemeNames[] =
{
    QT_TRANSLATE_NOOP("(Categories)", "Movie"),
    QT_TRANSLATE_NOOP("(Categories)", "Sports"),
    QT_TRANSLATE_NOOP("(Categories)", "News/Business"),
    QT_TRANSLATE_NOOP("(Categories)", "Family/Children"),
    QT_TRANSLATE_NOOP("(Categories)", "Education"),
    QT_TRANSLATE_NOOP("(Categories)", "Series/Special"),
    QT_TRANSLATE_NOOP("(Categories)", "Music/Art"),
    QT_TRANSLATE_NOOP("(Categories)", "Religious"),
    "Off-Air",
};

struct CategorySource
{
    uint32_t    key;
    const char *text;
};

#define DISH_CATEGORY(key, text) { key, QT_TRANSLATE_NOOP("(Categories)", text) }
const CategorySource kCategories[] =
{
    DISH_CATEGORY(1, "Action"), DISH_CATEGORY(2, "Adults only"),
    DISH_CATEGORY(3, "Adventure"), DISH_CATEGORY(4, "Animals"),
    DISH_CATEGORY(5, "Animated"), DISH_CATEGORY(7, "Anthology"),
    DISH_CATEGORY(8, "Art"), DISH_CATEGORY(9, "Auto"),
    DISH_CATEGORY(10, "Awards"), DISH_CATEGORY(11, "Ballet"),
    DISH_CATEGORY(12, "Baseball"), DISH_CATEGORY(13, "Basketball"),
    DISH_CATEGORY(17, "Biography"), DISH_CATEGORY(18, "Boat"),
    DISH_CATEGORY(20, "Bowling"), DISH_CATEGORY(21, "Boxing"),
    DISH_CATEGORY(22, "Bus./financial"), DISH_CATEGORY(26, "Children"),
    DISH_CATEGORY(27, "Children-special"), DISH_CATEGORY(28, "Children-news"),
    DISH_CATEGORY(29, "Children-music"), DISH_CATEGORY(31, "Collectibles"),
    DISH_CATEGORY(32, "Comedy"), DISH_CATEGORY(33, "Comedy-drama"),
    DISH_CATEGORY(34, "Computers"), DISH_CATEGORY(35, "Cooking"),
    DISH_CATEGORY(36, "Crime"), DISH_CATEGORY(37, "Crime drama"),
    DISH_CATEGORY(39, "Dance"), DISH_CATEGORY(41, "Docudrama"),
    DISH_CATEGORY(42, "Documentary"), DISH_CATEGORY(43, "Drama"),
    DISH_CATEGORY(44, "Educational"), DISH_CATEGORY(47, "Exercise"),
    DISH_CATEGORY(49, "Fantasy"), DISH_CATEGORY(50, "Fashion"),
    DISH_CATEGORY(52, "Fishing"), DISH_CATEGORY(53, "Football"),
    DISH_CATEGORY(54, "French"), DISH_CATEGORY(55, "Fundraiser"),
    DISH_CATEGORY(56, "Game show"), DISH_CATEGORY(57, "Golf"),
    DISH_CATEGORY(58, "Gymnastics"), DISH_CATEGORY(59, "Health"),
    DISH_CATEGORY(60, "History"), DISH_CATEGORY(61, "Historical drama"),
    DISH_CATEGORY(62, "Hockey"), DISH_CATEGORY(63, "Holiday"),
    DISH_CATEGORY(64, "Holiday-children"),
    DISH_CATEGORY(65, "Holiday-children special"),
    DISH_CATEGORY(68, "Holiday special"), DISH_CATEGORY(69, "Horror"),
    DISH_CATEGORY(70, "Horse racing"), DISH_CATEGORY(71, "House/garden"),
    DISH_CATEGORY(73, "How-to"), DISH_CATEGORY(75, "Interview"),
    DISH_CATEGORY(77, "Lacrosse"), DISH_CATEGORY(79, "Martial Arts"),
    DISH_CATEGORY(80, "Medical"), DISH_CATEGORY(81, "Miniseries"),
    DISH_CATEGORY(82, "Motorsports"), DISH_CATEGORY(83, "Motorcycle"),
    DISH_CATEGORY(84, "Music"), DISH_CATEGORY(85, "Music special"),
    DISH_CATEGORY(86, "Music talk"), DISH_CATEGORY(87, "Musical"),
    DISH_CATEGORY(88, "Musical comedy"), DISH_CATEGORY(90, "Mystery"),
    DISH_CATEGORY(91, "Nature"), DISH_CATEGORY(92, "News"),
    DISH_CATEGORY(95, "Opera"), DISH_CATEGORY(96, "Outdoors"),
    DISH_CATEGORY(99, "Public affairs"), DISH_CATEGORY(102, "Reality"),
    DISH_CATEGORY(103, "Religious"), DISH_CATEGORY(104, "Rodeo"),
    DISH_CATEGORY(105, "Romance"), DISH_CATEGORY(106, "Romance-comedy"),
    DISH_CATEGORY(107, "Rugby"), DISH_CATEGORY(108, "Running"),
    DISH_CATEGORY(110, "Science"), DISH_CATEGORY(111, "Science fiction"),
    DISH_CATEGORY(112, "Self improvement"), DISH_CATEGORY(113, "Shopping"),
    DISH_CATEGORY(116, "Skiing"), DISH_CATEGORY(119, "Soap"),
    DISH_CATEGORY(123, "Soccer"), DISH_CATEGORY(124, "Softball"),
    DISH_CATEGORY(125, "Spanish"), DISH_CATEGORY(126, "Special"),
    DISH_CATEGORY(129, "Sports non-event"), DISH_CATEGORY(130, "Sports talk"),
    DISH_CATEGORY(131, "Suspense"), DISH_CATEGORY(133, "Swimming"),
    DISH_CATEGORY(134, "Talk"), DISH_CATEGORY(135, "Tennis"),
    DISH_CATEGORY(137, "Track/field"), DISH_CATEGORY(138, "Travel"),
    DISH_CATEGORY(139, "Variety"), DISH_CATEGORY(140, "Volleyball"),
    DISH_CATEGORY(141, "War"), DISH_CATEGORY(142, "Watersports"),
    DISH_CATEGORY(143, "Weather"), DISH_CATEGORY(144, "Western"),
    DISH_CATEGORY(146, "Wrestling"), DISH_CATEGORY(147, "Yoga"),
    DISH_CATEGORY(148, "Agriculture"), DISH_CATEGORY(149, "Anime"),
    DISH_CATEGORY(151, "Arm Wrestling"), DISH_CATEGORY(152, "Arts/crafts"),
    DISH_CATEGORY(153, "Auction"), DISH_CATEGORY(154, "Auto racing"),
    DISH_CATEGORY(155, "Air racing"), DISH_CATEGORY(156, "Badminton"),
    DISH_CATEGORY(160, "Bicycle racing"), DISH_CATEGORY(161, "Boat Racing"),
    DISH_CATEGORY(166, "Community"), DISH_CATEGORY(167, "Consumer"),
    DISH_CATEGORY(170, "Debate"), DISH_CATEGORY(172, "Dog show"),
    DISH_CATEGORY(173, "Drag racing"), DISH_CATEGORY(174, "Entertainment"),
    DISH_CATEGORY(175, "Environment"), DISH_CATEGORY(176, "Equestrian"),
    DISH_CATEGORY(179, "Field hockey"), DISH_CATEGORY(181, "Football"),
    DISH_CATEGORY(182, "Gay/lesbian"), DISH_CATEGORY(183, "Handball"),
    DISH_CATEGORY(184, "Home improvement"), DISH_CATEGORY(185, "Hunting"),
    DISH_CATEGORY(187, "Hydroplane racing"), DISH_CATEGORY(193, "Law"),
    DISH_CATEGORY(195, "Motorcycle racing"), DISH_CATEGORY(197, "Newsmagazine"),
    DISH_CATEGORY(199, "Paranormal"), DISH_CATEGORY(200, "Parenting"),
    DISH_CATEGORY(202, "Performing arts"), DISH_CATEGORY(204, "Politics"),
    DISH_CATEGORY(207, "Pro wrestling"), DISH_CATEGORY(211, "Sailing"),
    DISH_CATEGORY(212, "Shooting"), DISH_CATEGORY(213, "Sitcom"),
    DISH_CATEGORY(214, "Skateboarding"), DISH_CATEGORY(217, "Snowboarding"),
    DISH_CATEGORY(221, "Standup"), DISH_CATEGORY(223, "Surfing"),
    DISH_CATEGORY(224, "Tennis"), DISH_CATEGORY(225, "Triathlon"),
    DISH_CATEGORY(230, "Card games"), DISH_CATEGORY(231, "Poker"),
    DISH_CATEGORY(234, "Military"), DISH_CATEGORY(235, "Technology"),
    DISH_CATEGORY(236, "Mixed martial arts"), DISH_CATEGORY(237, "Action sports"),
    DISH_CATEGORY(255, "Dish Network"),
};
#undef DISH_CATEGORY

QString translateCategory(const char *text)
{
    return QCoreApplication::translate("(Categories)", text);
}

// The genre table comes first and releases the shared, non-recursive lock
// before the operator's tables take it.
void dish_tables_init(void)
{
    content_genre_table_init();

    QMutexLocker locker(&content_genre_table_lock());
    if (g_dish.filled.loadAcquire())
        return;
    for (uint32_t theme = 1; theme <= 8; ++theme)
        g_dish.themes.insert(theme, translateCategory(kThemeNames[theme - 1]));
    for (const CategorySource &category : kCategories)
        g_dish.categories.insert(category.key, translateCategory(category.text));
    g_dish.filled.storeRelease(1);
}

QString themeName(uint32_t theme)
{
    return (theme >= 1 && theme <= kOffAir) ? QString(kThemeNames[theme - 1])
                                            : QString("");
}

} // namespace

DishContentDescriptor::DishContentDescriptor(const unsigned char *data,
                                             int len)
    : ContentDescriptor(data, len)
{
    // Only the first entry is read; it has to be there.
    if (_data && DescriptorLength() < 2)
        Invalidate();
}

uint32_t DishContentDescriptor::GetTheme(void) const
{
    if (!g_dish.filled.loadAcquire())
        dish_tables_init();

    if (Nibble1(0) == 0)
        return kOffAir;

    // The maps never change once filled, so no lock is needed here and
    // GetCategory may call this while it holds the shared lock.
    auto it = g_dish.themes.constFind(Nibble2(0));
    if (it == g_dish.themes.constEnd())
        return 0;
    for (uint32_t theme = 1; theme <= kOffAir; ++theme)
    {
        if (*it == kThemeNames[theme - 1])
            return theme;
    }
    return 0;
}

QString DishContentDescriptor::GetCategory(void) const
{
    if (!g_dish.filled.loadAcquire())
        dish_tables_init();

    QMutexLocker locker(&content_genre_table_lock());
    auto it = g_dish.categories.constFind(UserNibble(0));
    if (it != g_dish.categories.constEnd())
        return *it;
    return themeName(GetTheme());
}

QString DishContentDescriptor::toString(void) const
{
    return QString("%1 : %2").arg(GetTheme()).arg(GetCategory());
}
