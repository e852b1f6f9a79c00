#ifndef ZORVFONTMANAGER_H
#define ZORVFONTMANAGER_H

#include <QMultiHash>
#include <QMutex>
#include <QString>

#include "zorvuiexp.h"

// One registration of a font file for one user of it.
class ZUI_PUBLIC FontReference
{
  public:
    FontReference(const QString &fontPath, const QString &registeredFor,
                  int fontId)
        : m_fontPath(fontPath), m_registeredFor(registeredFor), m_fontId(fontId) {}

    QString GetFontPath(void) const { return m_fontPath; }
    QString GetRegisteredFor(void) const { return m_registeredFor; }
    int GetFontID(void) const { return m_fontId; }

  private:
    QString m_fontPath;
    QString m_registeredFor;
    int     m_fontId;
};

// Puts the font files of themes and of the shared fonts directory into
// Qt's font database and takes them out again. Each registration carries a
// tag naming who asked for it ("Shared", "UI"); a file leaves the database
// once no tag holds it any more, so a theme change drops the old theme's
// fonts and keeps the shared ones.
class ZUI_PUBLIC ZorvFontManager
{
  public:
    // Every font file of the tree, at most 99 directories of it.
    void LoadFonts(const QString &directory, const QString &registeredFor);
    void LoadFonts(const QString &directory, const QString &registeredFor,
                   int *maxDirs);
    void LoadFontsFromDirectory(const QString &directory,
                                const QString &registeredFor);
    void LoadFontFile(const QString &fontPath, const QString &registeredFor);
    bool RegisterFont(const QString &fontPath, const QString &registeredFor,
                      int fontId = -1);
    bool IsFontFileLoaded(const QString &fontPath);
    void ReleaseFonts(const QString &registeredFor);

    static ZorvFontManager *GetGlobalFontManager(void);

  private:
    QMutex m_lock;
    QMultiHash<QString, FontReference *> m_fontPathToReference;
};

ZUI_PUBLIC ZorvFontManager *GetGlobalFontManager(void);

#endif // ZORVFONTMANAGER_H
