#include "system/zorvmiscutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QThread>
#include <QUdpSocket>
#include <QWriteLocker>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logging/zorvlogging.h"
#include "system/zorvsystemlegacy.h"

void wrapList(QStringList &list, int width)
{
    width = qMax(width, 5);

    // The list grows as entries split; the new entries are wrapped in turn.
    for (int i = 0; i < list.size(); i++)
    {
        QString string = list.at(i);
        if (string.size() <= width)
            continue;

        QString left = string.left(width);
        bool inserted = false;

        while (!inserted && !left.endsWith(" "))
        {
            if (string.mid(left.size(), 1) == " ")
            {
                list.replace(i, left);
                list.insert(i + 1, string.mid(left.size()).trimmed());
                inserted = true;
            }
            else
            {
                left.chop(1);
                if (!left.contains(" "))
                {
                    // One word longer than the line: hyphenate it.
                    list.replace(i, left + "-");
                    list.insert(i + 1, string.mid(left.size()));
                    inserted = true;
                }
            }
        }

        if (!inserted)
        {
            left.chop(1);
            list.replace(i, left);
            list.insert(i + 1, string.mid(left.size()).trimmed());
        }
    }
}

QStringList SplitCommandLine(const QString &line, bool *ok)
{
    enum State { kBlank, kWord, kSingle, kDouble };
    State state = kBlank;
    QStringList words;
    QString word;
    bool failed = false;

    for (int i = 0; i < line.size() && !failed; ++i)
    {
        QChar c = line.at(i);
        switch (state)
        {
            case kBlank:
            case kWord:
                if (c == ' ' || c == '\t' || c == '\n')
                {
                    if (state == kWord)
                        words << word;
                    word.clear();
                    state = kBlank;
                }
                else if (c == '\'')
                {
                    state = kSingle;
                }
                else if (c == '"')
                {
                    state = kDouble;
                }
                else if (c == '\\')
                {
                    if (i + 1 >= line.size())
                        failed = true;
                    else
                        word += line.at(++i);
                    state = kWord;
                }
                else
                {
                    word += c;
                    state = kWord;
                }
                break;
            case kSingle:
                if (c == '\'')
                    state = kWord;
                else
                    word += c;
                break;
            case kDouble:
                if (c == '"')
                {
                    state = kWord;
                }
                else if (c == '\\' && i + 1 < line.size() &&
                         (line.at(i + 1) == '"' || line.at(i + 1) == '\\'))
                {
                    word += line.at(++i);
                }
                else
                {
                    word += c;
                }
                break;
        }
    }

    if (state == kSingle || state == kDouble)
        failed = true;
    else if (state == kWord)
        words << word;

    if (failed || words.isEmpty())
    {
        if (ok)
            *ok = false;
        return QStringList();
    }
    if (ok)
        *ok = true;
    return words;
}

QString xml_indent(uint level)
{
    // Dumps indent every line, so the texts are built once per level.
    static QReadWriteLock s_lock;
    static QMap<uint, QString> s_cache;

    {
        QReadLocker rlock(&s_lock);
        auto it = s_cache.constFind(level);
        if (it != s_cache.constEnd())
            return *it;
    }

    QString ret(int(level) * 4, QChar(' '));

    QWriteLocker wlock(&s_lock);
    s_cache.insert(level, ret);
    return ret;
}

bool getUptime(long &uptime)
{
    struct timespec ts {0, 0};
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) == 0)
        uptime = long(ts.tv_sec);
    return true;
}

bool getMemStats(int & /*totalMB*/, int & /*freeMB*/, int & /*totalVM*/,
                 int & /*freeVM*/)
{
    LOG(VB_GENERAL, LOG_NOTICE,
        "getMemStats(): Unknown platform. How do I get the memory stats?");
    return false;
}

bool hasUtf8(const char *str)
{
    const auto *c = reinterpret_cast<const unsigned char *>(str);

    while (*c++)
    {
        // ASCII and stray continuation bytes say nothing.
        if (*c < 0xC2 || *c > 0xF4)
            continue;

        int bytesToCheck = 2;
        if (*c >= 0xE0)
            bytesToCheck = 3;
        if (*c >= 0xF0)
            bytesToCheck = 4;

        while (bytesToCheck--)
        {
            c++;
            if (!*c)
                return false;
            if (*c < 0x80 || *c > 0xBF)
                break;
        }

        // The sequence was whole: exactly n - 1 continuation bytes.
        if (bytesToCheck == 0)
            return true;
    }

    return false;
}

bool ping(const QString &host, int timeout)
{
    // A host that looks like an option must not become one.
    if (host.isEmpty() || host.startsWith('-'))
    {
        LOG(VB_GENERAL, LOG_ERR, QString("ping(%1): invalid host name").arg(host));
        return false;
    }

    // Output is caught in the runner's buffers and dropped.
    ZorvSystemLegacy ms("ping",
                        {"-c", "1", "-t", QString::number(timeout), host},
                        kSysFlagKeepInputDevs | kSysFlagKeepDrawing |
                        kSysFlagProcessEvents | kSysFlagStdout |
                        kSysFlagStderr);
    ms.Run();
    return ms.Wait(0) == 0;
}

long long copy(QFile &dst, QFile &src, uint block_size)
{
    const qint64 buflen = (block_size < 1024) ? (16 * 1024) : block_size;
    QByteArray buffer(int(buflen), '\0');
    char *buf = buffer.data();

    bool odst = false;
    bool osrc = false;
    if (!dst.isWritable() && !dst.isOpen())
    {
        odst = dst.open(QIODevice::Unbuffered | QIODevice::WriteOnly |
                        QIODevice::Truncate);
    }
    if (!src.isReadable() && !src.isOpen())
        osrc = src.open(QIODevice::Unbuffered | QIODevice::ReadOnly);

    bool ok = dst.isWritable() && src.isReadable();
    long long total = 0;
    while (ok)
    {
        qint64 rlen = src.read(buf, buflen);
        if (rlen < 0)
        {
            LOG(VB_GENERAL, LOG_ERR, "read error");
            ok = false;
            break;
        }
        if (rlen == 0)
            break;

        total += rlen;
        qint64 off = 0;
        while (rlen > 0)
        {
            qint64 wlen = dst.write(buf + off, rlen);
            if (wlen < 0)
            {
                LOG(VB_GENERAL, LOG_ERR, "write error");
                ok = false;
                break;
            }
            off += wlen;
            rlen -= wlen;
        }
    }

    if (odst)
        dst.close();
    if (osrc)
        src.close();

    return ok ? total : -1;
}

QString createTempFile(const QString &name_template, bool dir)
{
    // Made and named in one step, so nobody can slip a file of that name
    // in between.
    // An unusable TMPDIR makes the temporary path empty: never the root.
    QString tmpdir = QDir::tempPath();
    if (tmpdir.isEmpty())
        tmpdir = "/tmp";
    QByteArray path = QFile::encodeName(tmpdir + "/zvtXXXXXX");
    bool ok = false;
    if (dir)
    {
        ok = ::mkdtemp(path.data()) != nullptr;
    }
    else
    {
        int fd = ::mkstemp(path.data());
        if (fd >= 0)
        {
            ok = ::fchmod(fd, 0600) == 0;
            int err = errno;
            ::close(fd);
            if (!ok)
            {
                ::unlink(path.constData());
                errno = err;
            }
        }
    }

    if (!ok)
    {
        LOG(VB_GENERAL, LOG_ERR, QString("createTempFile(%1), Error ")
            .arg(name_template) + "\n\t\t\teno: " + logStrerror(errno));
        return name_template;
    }
    return QFile::decodeName(path);
}

bool makeFileAccessible(const QString &filename)
{
    QByteArray fname = filename.toLatin1();
    if (::chmod(fname.constData(), 0664) != 0)
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("Unable to change permissions on file. (%1)").arg(filename));
        return false;
    }
    return true;
}

QString getResponse(const QString &query, const QString &def)
{
    QByteArray prompt = query.toLocal8Bit();
    if (!def.isEmpty())
        prompt += " [" + def.toLocal8Bit() + "]  ";
    else
        prompt += "  ";
    std::fwrite(prompt.constData(), 1, size_t(prompt.size()), stdout);
    std::fflush(stdout);

    if (!::isatty(fileno(stdin)) || !::isatty(fileno(stdout)))
    {
        QByteArray note = "\n[console is not interactive, using default '" +
                          def.toLocal8Bit() + "']\n";
        std::fwrite(note.constData(), 1, size_t(note.size()), stdout);
        std::fflush(stdout);
        return def;
    }

    std::string line;
    int ch = 0;
    while ((ch = std::fgetc(stdin)) != EOF && ch != '\n')
        line += char(ch);

    QString qresponse = QString::fromLocal8Bit(line.c_str());
    if (qresponse.isEmpty())
        qresponse = def;
    return qresponse;
}

int intResponse(const QString &query, int def)
{
    QString str_resp = getResponse(query, QString::number(def));
    if (str_resp.isEmpty())
        return def;
    bool ok = false;
    int resp = str_resp.toInt(&ok);
    return ok ? resp : def;
}

QString getSymlinkTarget(const QString &start_file,
                         QStringList *intermediaries, unsigned maxLinks)
{
    if (intermediaries)
    {
        intermediaries->clear();
        intermediaries->push_back(start_file);
    }

    QString cur_file = start_file;
    auto linkText = [](const QString &file) -> QString
    {
        QByteArray name = QFile::encodeName(file);
        QByteArray buf(4096, '\0');
        ssize_t len = ::readlink(name.constData(), buf.data(), size_t(buf.size()));
        if (len <= 0)
            return QString();
        return QFile::decodeName(buf.left(int(len)));
    };

    for (unsigned i = 0; i <= maxLinks; i++)
    {
        QFileInfo fi(cur_file);
        if (!fi.isSymLink())
            break;
        QString link = linkText(cur_file);
        if (link.isEmpty())
            break;

        if (link.startsWith('/'))
            cur_file = link;
        else
            cur_file = fi.absoluteDir().absolutePath() + "/" + link;

        if (intermediaries && !intermediaries->contains(cur_file))
            intermediaries->push_back(cur_file);
    }

    return QFileInfo(cur_file).isSymLink() ? QString() : cur_file;
}

bool IsMACAddress(const QString &MAC)
{
    QStringList tokens = MAC.split(':', Qt::KeepEmptyParts);
    if (tokens.size() != 6)
    {
        LOG(VB_NETWORK, LOG_ERR,
            QString("IsMACAddress(%1) = false, doesn't have 6 parts").arg(MAC));
        return false;
    }

    for (int y = 0; y < 6; y++)
    {
        if (tokens[y].isEmpty())
        {
            LOG(VB_NETWORK, LOG_ERR,
                QString("IsMACAddress(%1) = false, part #%2 is empty.")
                    .arg(MAC).arg(y));
            return false;
        }

        bool ok = false;
        int value = tokens[y].toInt(&ok, 16);
        if (!ok)
        {
            LOG(VB_NETWORK, LOG_ERR,
                QString("IsMACAddress(%1) = false, unable to convert "
                        "part '%2' to integer.").arg(MAC, tokens[y]));
            return false;
        }

        if (value > 255)
        {
            LOG(VB_NETWORK, LOG_ERR,
                QString("IsMACAddress(%1) = false, part #%2 evaluates to %3 "
                        "which is higher than 255.")
                    .arg(MAC).arg(y).arg(value));
            return false;
        }
    }

    LOG(VB_NETWORK, LOG_DEBUG, QString("IsMACAddress(%1) = true").arg(MAC));
    return true;
}

QString FileHash(const QString &filename)
{
    QFile file(filename);
    QFileInfo fileinfo(file);
    qint64 initialsize = fileinfo.size();
    if (initialsize == 0)
        return QString("NULL");

    if (!file.open(QIODevice::ReadOnly))
    {
        LOG(VB_GENERAL, LOG_ERR,
            "Error: Unable to open selected file, missing read permissions?");
        return QString("NULL");
    }

    constexpr qint64 kChunk = 65536;
    quint64 hash = quint64(initialsize);
    auto addWords = [&file, &hash]()
    {
        // A trailing partial word counts as 0.
        QByteArray buf = file.read(kChunk);
        const int words = buf.size() / 8;
        const auto *p = reinterpret_cast<const uchar *>(buf.constData());
        for (int i = 0; i < words; ++i)
            hash += qFromLittleEndian<quint64>(p + i * 8);
    };

    addWords();
    // A short file has no second end: the reads go on from its end.
    if (initialsize >= kChunk)
        file.seek(initialsize - kChunk);
    addWords();

    return QString::number(hash, 16);
}

namespace
{
QMutex   s_wolDestLock;
QString  s_wolDestAddress;
quint16  s_wolDestPort {0};
}

void WakeOnLANSetDestinationForTesting(const QString &address, quint16 port)
{
    QMutexLocker locker(&s_wolDestLock);
    s_wolDestAddress = address;
    s_wolDestPort = port;
}

bool WakeOnLAN(const QString &MAC)
{
    QByteArray msg(6, char(0xFF));
    QStringList tokens = MAC.split(':', Qt::KeepEmptyParts);
    if (tokens.size() != 6)
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("WakeOnLan(%1): Incorrect MAC length").arg(MAC));
        return false;
    }

    char macaddr[6];
    for (int y = 0; y < 6; y++)
    {
        bool ok = false;
        uint value = tokens[y].toUInt(&ok, 16);
        if (!ok)
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("WakeOnLan(%1): Invalid MAC address").arg(MAC));
            return false;
        }
        macaddr[y] = char(value & 0xFF);
    }

    msg.reserve(6 + 16 * 6);
    for (int x = 0; x < 16; x++)
        msg.append(macaddr, 6);

    LOG(VB_NETWORK, LOG_INFO,
        QString("WakeOnLan(): Sending WOL packet to %1").arg(MAC));

    QHostAddress dest(QHostAddress::Broadcast);
    quint16 port = 32767;
    {
        QMutexLocker locker(&s_wolDestLock);
        if (!s_wolDestAddress.isEmpty())
        {
            dest = QHostAddress(s_wolDestAddress);
            port = s_wolDestPort;
        }
    }

    QUdpSocket udp_socket;
    return udp_socket.writeDatagram(msg, dest, port) == msg.size();
}

bool IsPulseAudioRunning(void)
{
    return false;
}

bool zorv_nice(int val)
{
    int nice = 0;
    if (val < -10)
        nice = -15;
    else if (val < 0)
        nice = -5;
    else if (val == 0)
        nice = 0;
    else if (val <= 10)
        nice = 10;
    else
        nice = 19;

    // The nice value belongs to each thread here, so set it on all of them
    // to change the whole process.
    const QStringList tasks =
        QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bool failed = false;
    int err = 0;
    for (const QString &task : tasks)
    {
        if (::setpriority(PRIO_PROCESS, id_t(task.toUInt()), nice) != 0)
        {
            failed = true;
            err = errno;
        }
    }
    if (tasks.isEmpty() && ::setpriority(PRIO_PROCESS, 0, nice) != 0)
    {
        failed = true;
        err = errno;
    }

    if (failed && val >= 0)
    {
        LOG(VB_GENERAL, LOG_ERR, QString("Failed to nice process") +
            "\n\t\t\teno: " + logStrerror(err));
    }
    return true;
}

void zorv_yield(void)
{
    QThread::msleep(5);
}

bool zorv_ioprio(int /*val*/)
{
    return true;
}

bool ZorvRemoveDirectory(QDir &aDir)
{
    if (!aDir.exists())
        return false;

    QFileInfoList entries = aDir.entryInfoList(QDir::Dirs | QDir::Files |
                                               QDir::NoDotAndDotDot);
    bool has_err = false;
    for (const QFileInfo &entry : qAsConst(entries))
    {
        if (has_err)
            break;
        if (entry.isDir() && !entry.isSymLink())
        {
            QDir dir(entry.absoluteFilePath());
            has_err = ZorvRemoveDirectory(dir);
        }
        else
        {
            has_err = !QFile::remove(entry.absoluteFilePath());
        }
    }

    if (!has_err)
        has_err = !aDir.rmdir(aDir.absolutePath());

    return has_err;
}
