#ifndef ZORVTRANSLATION_H
#define ZORVTRANSLATION_H

#include <QMap>
#include <QString>

#include "zorvbaseexp.h"

class ZorvTranslationPrivate;

// Installs each program module's translation catalogue for the language
// in the "Language" setting. Not thread-safe: load, unload and reload
// run on the UI thread.
class ZBASE_PUBLIC ZorvTranslation
{
  public:
    static void load(const QString &module_name);
    static void unload(const QString &module_name);
    static bool LanguageChanged(void);
    static void reload(void);

    // Language code to display name of every frontend catalogue found.
    static QMap<QString, QString> getLanguages(void);

  private:
    static ZorvTranslationPrivate d;
};

#endif // ZORVTRANSLATION_H
