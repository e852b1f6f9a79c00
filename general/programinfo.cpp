#include "programinfo.h"

namespace {

const char *const kCategoryTexts[] = { "", "movie", "series", "sports", "tvshow" };

} // namespace

QString ProgramInfo::CategoryTypeToString(CategoryType type)
{
    if (type < kCategoryNone || type > kCategoryTVShow)
        return QString();
    return QString::fromLatin1(kCategoryTexts[type]);
}

ProgramInfo::CategoryType ProgramInfo::StringToCategoryType(const QString &text)
{
    for (int i = kCategoryMovie; i <= kCategoryTVShow; ++i)
    {
        if (text == QLatin1String(kCategoryTexts[i]))
            return CategoryType(i);
    }
    return kCategoryNone;
}
