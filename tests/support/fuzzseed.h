#ifndef ZORV_TEST_FUZZSEED_H
#define ZORV_TEST_FUZZSEED_H

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>

// With ZORV_FUZZ_CORPUS set, the tests leave their inputs there as seeds
// for the fuzz target of the same name (see fuzz/CMakeLists.txt).
inline void WriteSeed(const char *target, const QString &name,
                      const QByteArray &data)
{
    const QByteArray dir = qgetenv("ZORV_FUZZ_CORPUS");
    if (dir.isEmpty())
        return;
    QDir base(QString::fromLocal8Bit(dir));
    base.mkpath(target);
    QFile file(base.filePath(QString(target) + "/" + name));
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
}

// The same, named after the content, for helpers that see many inputs.
inline void WriteSeed(const char *target, const QByteArray &data)
{
    if (qEnvironmentVariableIsEmpty("ZORV_FUZZ_CORPUS"))
        return;
    WriteSeed(target, QString::fromLatin1(
        QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex()), data);
}

#endif // ZORV_TEST_FUZZSEED_H
