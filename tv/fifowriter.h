#ifndef FIFOWRITER_H
#define FIFOWRITER_H

#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include "threads/mthread.h"
#include "zorvtvexp.h"

class FIFOWriter;

// The thread that feeds one pipe of a FIFOWriter.
class ZTV_PUBLIC FIFOThread : public MThread
{
  public:
    FIFOThread() : MThread("FIFOThread") {}
    ~FIFOThread() override;
    void SetId(int id) { m_id = id; }
    void SetParent(FIFOWriter *parent) { m_parent = parent; }
    void run(void) override;

  private:
    FIFOWriter *m_parent {nullptr};
    int         m_id {-1};
};

// Feeds a fixed set of named pipes from one producer: each pipe has a ring
// of buffers and a thread that writes them into the pipe in order.
class ZTV_PUBLIC FIFOWriter
{
    friend class FIFOThread;

  public:
    FIFOWriter(int count, bool sync);
    ~FIFOWriter();

    FIFOWriter(const FIFOWriter &) = delete;
    FIFOWriter &operator=(const FIFOWriter &) = delete;

    bool FIFOInit(int id, const QString &desc, const QString &name, long size,
                  int num_bufs);
    void FIFOWrite(int id, void *buf, long size);
    void FIFODrain(void);

    // For checks: the number of buffers in a pipe's ring.
    int BufferCount(int id);

  private:
    struct fifo_buf
    {
        fifo_buf *next;
        unsigned char *data;
        long blksize;
    };

    void FIFOWriteThread(int id);
    bool IsEmpty(int id) const; // pipe's lock held
    bool IsFull(int id) const;  // pipe's lock held

    fifo_buf      **m_fifoBuf {nullptr};
    fifo_buf      **m_fbInptr {nullptr};
    fifo_buf      **m_fbOutptr {nullptr};

    FIFOThread     *m_fifoThrds {nullptr};
    QMutex         *m_fifoLock {nullptr};
    QWaitCondition *m_fullCond {nullptr};
    QWaitCondition *m_emptyCond {nullptr};

    QString        *m_filename {nullptr};
    QString        *m_fbDesc {nullptr};

    long           *m_maxBlkSize {nullptr};
    int            *m_killWr {nullptr};
    int            *m_fbCount {nullptr};
    int             m_numFifos {0};
    bool            m_useSync {false};
};

#endif // FIFOWRITER_H
