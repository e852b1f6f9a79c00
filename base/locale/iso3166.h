#ifndef ISO3166_H
#define ISO3166_H

// Countries by their ISO 3166-1 alpha-2 code ("US", "DE"): the English
// name of every country and the country's own name for some of them.
// Lookups match the upper-case code exactly.

#include <QMap>
#include <QString>

#include "zorvbaseexp.h"


ZBASE_PUBLIC QMap<QString, QString> GetISO3166EnglishCountryMap(void);
ZBASE_PUBLIC QString GetISO3166EnglishCountryName(const QString &iso3166Code);
ZBASE_PUBLIC QMap<QString, QString> GetISO3166CountryMap(void);
ZBASE_PUBLIC QString GetISO3166CountryName(const QString &iso3166Code);

#endif // ISO3166_H
