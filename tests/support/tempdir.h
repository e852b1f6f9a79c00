#ifndef ZORV_TEST_TEMPDIR_H
#define ZORV_TEST_TEMPDIR_H

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A temporary directory that is removed with the object, with helpers to
// make files in it.
class TempDir
{
  public:
    TempDir() : m_dir(QDir::tempPath() + "/zorvtest-XXXXXX") {}
    bool IsValid(void) const { return m_dir.isValid(); }
    QString Path(void) const { return m_dir.path(); }
    QString FilePath(const QString &name) const { return m_dir.filePath(name); }
    // Writes data to a file below the directory, creating sub-folders.
    QString WriteFile(const QString &name, const QByteArray &data) const
    {
        QString path = FilePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        f.write(data);
        return path;
    }

  private:
    QTemporaryDir m_dir;
};

#endif
