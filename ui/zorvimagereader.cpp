#include "zorvimagereader.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>

#include "network/zorvdownloadmanager.h"
#include "zorvuihelper.h"

namespace {

bool IsWebURL(const QString &name)
{
    return name.startsWith("http://") || name.startsWith("https://") ||
           name.startsWith("ftp://");
}

// Names come from themes and metadata: only a file that really lies
// inside the theme directory counts as the theme's.
QString ThemeFile(const QString &name)
{
    const QString themeDir = GetZorvUI()->GetThemeDir();
    if (themeDir.isEmpty())
        return QString();

    const QString candidate = themeDir + "/" + name;
    if (!QFile::exists(candidate))
        return QString();

    const QString canonicalDir = QFileInfo(themeDir).canonicalFilePath();
    const QString canonicalFile = QFileInfo(candidate).canonicalFilePath();
    if (canonicalDir.isEmpty() || canonicalFile.isEmpty() ||
        !canonicalFile.startsWith(canonicalDir + "/"))
        return QString();
    return candidate;
}

} // namespace

ZorvImageReader::ZorvImageReader(const QString &fileName)
    : m_fileName(fileName)
{
    if (IsWebURL(m_fileName))
    {
        m_networkReply = GetZorvDownloadManager()->download(m_fileName, false);
        if (m_networkReply)
            setDevice(m_networkReply);
        return;
    }

    if (!m_fileName.isEmpty() && !m_fileName.startsWith("/") &&
        !QFile::exists(m_fileName))
    {
        const QString themed = ThemeFile(m_fileName);
        if (!themed.isEmpty())
            m_fileName = themed;
    }
    setFileName(m_fileName);
}

ZorvImageReader::~ZorvImageReader()
{
    if (m_networkReply)
    {
        setDevice(nullptr);
        m_networkReply->deleteLater();
        m_networkReply = nullptr;
    }
}
