#ifndef FILERINGBUFFER_H
#define FILERINGBUFFER_H

#include <QCoreApplication>

#include "ringbuffer.h"
#include "zorvtvexp.h"

// A ring buffer over a file: a local file through a descriptor, a zorv://
// file (or anything that is not a local file) through a remote file. In
// write mode it writes a recording through a threaded file writer or a
// remote file. Opening waits for a recording that is still being created.
class ZTV_PUBLIC FileRingBuffer : public RingBuffer
{
    Q_DECLARE_TR_FUNCTIONS(FileRingBuffer)

  public:
    FileRingBuffer(const QString &lfilename, bool write, bool readahead,
                   int timeout_ms);
    ~FileRingBuffer() override;

    long long GetReadPosition(void) const override;
    long long GetRealFileSize(void) const override;
    bool IsOpen(void) const override;
    bool OpenFile(const QString &lfilename,
                  uint retry_ms = kDefaultOpenTimeout) override;
    bool ReOpen(QString newFilename = "") override;
    long long Seek(long long pos, int whence, bool has_lock = false) override;

  protected:
    int safe_read(void *data, uint sz) override;
    int safe_read(int fd, void *data, uint sz);
    int safe_read(RemoteFile *rf, void *data, uint sz);

  private:
    long long SeekInBuffer(long long pos, int whence, bool &served);
    long long CurrentFileSize(void) const;
    long long SeekFile(long long pos, int whence);
};

#endif // FILERINGBUFFER_H
