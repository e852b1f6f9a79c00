#ifndef ISO639_H
#define ISO639_H

// Languages travel through the system as a language key: one int holding
// the three letters of an ISO 639-2 code, first letter in bits 23-16,
// second in bits 15-8, third in bits 7-0. Tracks, descriptors and the
// user's preferences compare languages as keys and turn them into names
// only for display. The packing functions are inline so that every
// library computes keys the same way.

#include <vector>

#include <QMap>
#include <QString>
#include <QStringList>

#include "zorvbaseexp.h"

// Key to English name, for reading only.
extern ZBASE_PUBLIC const QMap<int, QString> _iso639_key_to_english_name;

// The user's preferred languages as three-letter codes, most preferred
// first; read from the settings on first use and cached.
ZBASE_PUBLIC QStringList iso639_get_language_list(void);
// The same preferences as language keys.
ZBASE_PUBLIC std::vector<int> iso639_get_language_key_list(void);
// Forgets both cached preference lists so the next call reads the settings.
ZBASE_PUBLIC void iso639_clear_language_list(void);

// English name of a key; "Unknown" when there is none. The key is not
// canonicalised: pass canonical keys.
ZBASE_PUBLIC QString iso639_key_toName(int iso639_2);
// English name of a NUL-terminated two- or three-letter code; "Unknown"
// otherwise.
ZBASE_PUBLIC QString iso639_str_toName(const unsigned char *iso639);
// Three-letter bibliographic code of a two-letter code; "und" if unknown.
ZBASE_PUBLIC QString iso639_str2_to_str3(const QString &str2);
// Bibliographic key for a terminology key, otherwise the key itself.
ZBASE_PUBLIC int iso639_key_to_canonical_key(int iso639_2);

// English name of a two-letter code; "Undetermined" if unknown.
ZBASE_PUBLIC QString GetISO639EnglishLanguageName(const QString &iso639_1);
// The language's own name for a two-letter code; empty if unknown.
ZBASE_PUBLIC QString GetISO639LanguageName(const QString &iso639_1);

static inline int iso639_str3_to_key(const unsigned char *iso639_2)
{
    auto fold = [](unsigned char c) -> int
        { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    return (fold(iso639_2[0]) << 16) | (fold(iso639_2[1]) << 8) |
           fold(iso639_2[2]);
}

static inline int iso639_str3_to_key(const char *iso639_2)
{
    return iso639_str3_to_key(reinterpret_cast<const unsigned char *>(iso639_2));
}

// No case folding here; a text too short to hold a code is "und".
static inline int iso639_str3_to_key(const QString &iso639_2)
{
    if (iso639_2.length() <= 2)
        return 0x756E64; // "und"
    auto latin1 = [](QChar c) -> int
        { return c.unicode() > 0xFF ? 0 : c.unicode(); };
    return (latin1(iso639_2.at(0)) << 16) | (latin1(iso639_2.at(1)) << 8) |
           latin1(iso639_2.at(2));
}

static inline QString iso639_key_to_str3(int code)
{
    const QChar chars[3] = { QChar((code >> 16) & 0xFF),
                             QChar((code >> 8) & 0xFF),
                             QChar(code & 0xFF) };
    return QString(chars, 3);
}

#endif // ISO639_H
