#ifndef REMOTEFILE_H
#define REMOTEFILE_H

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "zorvbaseexp.h"

class QFile;
class ThreadedFileWriter;
class ZorvSocket;
struct stat;

// A file named by a local path or by a zorv:// URL on a backend. A remote
// file is reached through two protocol connections to its host: a control
// socket for the transfer commands and their replies, and a data socket
// for the bytes. The static operations ask the master backend about a
// file without opening a transfer.
class ZBASE_PUBLIC RemoteFile
{
  public:
    RemoteFile(QString url, bool write, bool usereadahead, int timeout_ms,
               const QStringList *possibleAuxiliaryFiles = nullptr);
    ~RemoteFile();

    RemoteFile(const RemoteFile &) = delete;
    RemoteFile &operator=(const RemoteFile &) = delete;

    static bool DeleteFile(const QString &url);
    static bool Exists(const QString &url, struct stat *fileinfo);
    static bool Exists(const QString &url);
    static QString GetFileHash(const QString &url);
    static QDateTime LastModified(const QString &url);
    static bool isLocal(const QString &path);

    bool isLocal(void) const;
    bool isOpen(void) const;

    bool Open(void);
    bool ReOpen(const QString &newFilename);
    void Close(void);
    void Reset(void);

    long long Seek(long long pos, int whence, long long curpos = -1);
    int Read(void *data, int size);
    int Write(const void *data, int size);

    long long GetFileSize(void) const;
    bool SaveAs(QByteArray &data);
    void SetTimeout(bool fast);

    QStringList GetAuxiliaryFiles(void) const { return m_auxFiles; }

  private:
    // Lets tests wait for what the socket threads have seen instead of
    // guessing how long that takes.
    friend class RemoteFileTestPeer;

    ZorvSocket *openSocket(bool control);
    bool SocketsConnected(void) const;
    int ReadLocal(void *data, int size);
    QStringList TransferCommand(const QString &subcommand) const;

    QString             m_fileUrl;
    bool                m_useReadAhead {true};
    int                 m_timeoutMs {2000};
    long long           m_fileSize {-1};
    bool                m_fastTimeout {false};
    long long           m_readPosition {0};
    int                 m_transferId {0};
    mutable QMutex      m_socketLock;
    ZorvSocket         *m_controlSocket {nullptr};
    ZorvSocket         *m_dataSocket {nullptr};
    QString             m_queryPrefix {"QUERY_FILETRANSFER %1"};
    bool                m_writeMode {false};
    QStringList         m_requestedAuxFiles;
    QStringList         m_auxFiles;
    QFile              *m_localFile {nullptr};
    ThreadedFileWriter *m_localWriter {nullptr};
};

#endif // REMOTEFILE_H
