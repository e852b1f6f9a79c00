#ifndef PROGRAMINFO_H
#define PROGRAMINFO_H

// The record of one programme or recording. For now it holds only the
// guide's coarse category of a programme.

#include <QString>

#include "zorvexp.h"

class ZORV_PUBLIC ProgramInfo
{
  public:
    // Stored in the database by its text form.
    enum CategoryType
    {
        kCategoryNone   = 0,
        kCategoryMovie  = 1,
        kCategorySeries = 2,
        kCategorySports = 3,
        kCategoryTVShow = 4,
    };

    // "movie", "series", "sports", "tvshow"; empty for none.
    static QString CategoryTypeToString(CategoryType type);
    // The type of a stored text; none for a text that names no type.
    static CategoryType StringToCategoryType(const QString &text);
};

#endif // PROGRAMINFO_H
