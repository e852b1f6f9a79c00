#include "zorvfontmanager.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStringList>

#include "logging/zorvlogging.h"

#define LOC QString("ZorvFontManager: ")

namespace
{

// Directories visited per scan, counted across the whole tree: a theme
// that nests or links its directories without end still ends.
const int kMaxDirs = 100;

// Loading the root of the file system would register every font of it.
bool NothingToLoad(const QString &path, const QString &registeredFor)
{
    return path.isEmpty() || path == "/" || registeredFor.isEmpty();
}

} // namespace

void ZorvFontManager::LoadFonts(const QString &directory,
                                const QString &registeredFor)
{
    int maxDirs = kMaxDirs;
    LoadFonts(directory, registeredFor, &maxDirs);
}

void ZorvFontManager::LoadFonts(const QString &directory,
                                const QString &registeredFor, int *maxDirs)
{
    if (NothingToLoad(directory, registeredFor) || maxDirs == nullptr)
        return;

    --(*maxDirs);
    if (*maxDirs < 1)
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            "Reached the maximum directory depth for a font directory "
            "structure. Terminating font scan.");
        return;
    }

    LoadFontsFromDirectory(directory, registeredFor);

    const QFileInfoList entries = QDir(directory).entryInfoList();
    for (auto it = entries.cbegin(); it != entries.cend() && *maxDirs > 0; ++it)
    {
        // "." and "..", and whatever a leading dot hides.
        if (it->baseName().isEmpty())
            continue;
        if (it->isDir())
            LoadFonts(it->absoluteFilePath(), registeredFor, maxDirs);
    }
}

void ZorvFontManager::LoadFontsFromDirectory(const QString &directory,
                                             const QString &registeredFor)
{
    if (NothingToLoad(directory, registeredFor))
        return;

    LOG(VB_FILE, LOG_DEBUG, LOC +
        QString("Scanning directory '%1' for font files.").arg(directory));

    QDir dir(directory);
    const QStringList fontFiles =
        dir.entryList(QStringList() << "*.ttf" << "*.otf" << "*.ttc");
    for (const QString &file : fontFiles)
        LoadFontFile(dir.absoluteFilePath(file), registeredFor);
}

void ZorvFontManager::LoadFontFile(const QString &fontPath,
                                   const QString &registeredFor)
{
    if (NothingToLoad(fontPath, registeredFor))
        return;

    QMutexLocker locker(&m_lock);

    if (IsFontFileLoaded(fontPath))
    {
        LOG(VB_GUI | VB_FILE, LOG_INFO, LOC +
            QString("Font file '%1' already loaded").arg(fontPath));
        if (!RegisterFont(fontPath, registeredFor))
        {
            LOG(VB_GUI | VB_FILE, LOG_INFO, LOC +
                QString("Unable to load font(s) in file '%1'").arg(fontPath));
        }
        return;
    }

    LOG(VB_GUI | VB_FILE, LOG_INFO, LOC +
        QString("Loading font file: '%1'").arg(fontPath));

    int result = QFontDatabase::addApplicationFont(fontPath);
    if (result < 0)
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            QString("Unable to load font(s) in file '%1'").arg(fontPath));
        return;
    }

    LOG(VB_GUI | VB_FILE, LOG_DEBUG, LOC +
        QString("In file '%1', found font(s) '%2'")
            .arg(fontPath, QFontDatabase::applicationFontFamilies(result)
                               .join(", ")));

    if (!RegisterFont(fontPath, registeredFor, result))
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            QString("Unable to register font(s) in file '%1'").arg(fontPath));
    }
}

bool ZorvFontManager::RegisterFont(const QString &fontPath,
                                   const QString &registeredFor, int fontId)
{
    if (fontId == -1)
    {
        // Another tag loaded the file; its id is shared.
        const QList<FontReference *> values = m_fontPathToReference.values(fontPath);
        if (values.isEmpty() || values.first() == nullptr)
            return false;
        fontId = values.first()->GetFontID();
    }

    auto *reference = new FontReference(fontPath, registeredFor, fontId);
    m_fontPathToReference.insert(fontPath, reference);
    return true;
}

bool ZorvFontManager::IsFontFileLoaded(const QString &fontPath)
{
    return m_fontPathToReference.contains(fontPath);
}

void ZorvFontManager::ReleaseFonts(const QString &registeredFor)
{
    if (registeredFor.isEmpty())
        return;

    QMutexLocker locker(&m_lock);

    for (auto it = m_fontPathToReference.begin();
         it != m_fontPathToReference.end();)
    {
        FontReference *reference = it.value();
        if (reference->GetRegisteredFor() != registeredFor)
        {
            ++it;
            continue;
        }

        LOG(VB_FILE, LOG_DEBUG, LOC + QString("Removing application font '%1'")
                .arg(reference->GetFontPath()));
        it = m_fontPathToReference.erase(it);

        // Other tags still hold it: it stays in the font database.
        if (!m_fontPathToReference.contains(reference->GetFontPath()))
        {
            if (QFontDatabase::removeApplicationFont(reference->GetFontID()))
            {
                LOG(VB_FILE, LOG_DEBUG, LOC +
                    QString("Successfully removed application font '%1'")
                        .arg(reference->GetFontPath()));
            }
            else
            {
                LOG(VB_GENERAL, LOG_WARNING, LOC +
                    QString("Unable to remove application font '%1'")
                        .arg(reference->GetFontPath()));
            }
        }
        delete reference;
    }
}

ZorvFontManager *ZorvFontManager::GetGlobalFontManager(void)
{
    static auto *s_manager = new ZorvFontManager();
    return s_manager;
}

ZorvFontManager *GetGlobalFontManager(void)
{
    return ZorvFontManager::GetGlobalFontManager();
}
