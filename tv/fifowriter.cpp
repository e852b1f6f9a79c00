#include "fifowriter.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "logging/zorvlogging.h"

FIFOWriter::FIFOWriter(int count, bool sync) : m_useSync(sync)
{
    if (count <= 0)
        return;

    m_numFifos = count;
    m_fifoBuf = new fifo_buf *[count]();
    m_fbInptr = new fifo_buf *[count]();
    m_fbOutptr = new fifo_buf *[count]();
    m_fifoThrds = new FIFOThread[count];
    m_fifoLock = new QMutex[count];
    m_fullCond = new QWaitCondition[count];
    m_emptyCond = new QWaitCondition[count];
    m_filename = new QString[count];
    m_fbDesc = new QString[count];
    m_maxBlkSize = new long[count]();
    m_killWr = new int[count]();
    m_fbCount = new int[count]();
}

FIFOWriter::~FIFOWriter()
{
    if (m_numFifos <= 0)
        return;

    for (int i = 0; i < m_numFifos; ++i)
    {
        QMutexLocker flock(&m_fifoLock[i]);
        m_killWr[i] = 1;
        m_emptyCond[i].wakeAll();
    }

    for (int i = 0; i < m_numFifos; ++i)
        m_fifoThrds[i].wait();

    m_numFifos = 0;

    // A pipe never set up still has its ring; a thread that ran freed its own.
    delete[] m_fifoBuf;
    delete[] m_fbInptr;
    delete[] m_fbOutptr;
    delete[] m_fifoThrds;
    delete[] m_fullCond;
    delete[] m_emptyCond;
    delete[] m_fifoLock;
    delete[] m_filename;
    delete[] m_fbDesc;
    delete[] m_maxBlkSize;
    delete[] m_killWr;
    delete[] m_fbCount;
}

bool FIFOWriter::FIFOInit(int id, const QString &desc, const QString &name,
                          long size, int num_bufs)
{
    if (id < 0 || id >= m_numFifos)
        return false;

    const QByteArray fname = name.toLatin1();
    if (mkfifo(fname.constData(), S_IRUSR | S_IWUSR) != 0)
    {
        LOG(VB_GENERAL, LOG_ERR, QString("Couldn't create fifo for file: '%1'")
            .arg(name) + "\n\t\t\teno: " + logStrerror(errno));
        return false;
    }
    LOG(VB_GENERAL, LOG_INFO, QString("Created %1 fifo: %2").arg(desc, name));

    m_maxBlkSize[id] = size;
    m_filename[id] = name;
    m_fbDesc[id] = desc;
    m_killWr[id] = 0;
    // A ring of one node would be empty and full at once.
    m_fbCount[id] = m_useSync ? 2 : std::max(num_bufs, 2);

    m_fifoBuf[id] = new fifo_buf;
    fifo_buf *fifoptr = m_fifoBuf[id];
    for (int i = 0; i < m_fbCount[id]; ++i)
    {
        fifoptr->data = new unsigned char[size];
        fifoptr->blksize = 0;
        if (i == m_fbCount[id] - 1)
            fifoptr->next = m_fifoBuf[id];
        else
            fifoptr->next = new fifo_buf;
        fifoptr = fifoptr->next;
    }
    m_fbInptr[id] = m_fifoBuf[id];
    m_fbOutptr[id] = m_fifoBuf[id];

    m_fifoThrds[id].SetParent(this);
    m_fifoThrds[id].SetId(id);
    m_fifoThrds[id].start();

    while (!m_killWr[id] && !m_fifoThrds[id].isRunning())
        usleep(1000);

    return m_fifoThrds[id].isRunning();
}

FIFOThread::~FIFOThread()
{
    wait();
    m_parent = nullptr;
    m_id = -1;
}

void FIFOThread::run(void)
{
    RunProlog();
    // A reader that leaves must show as a failed write, not end the process.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (m_parent && m_id != -1)
        m_parent->FIFOWriteThread(m_id);
    RunEpilog();
}

bool FIFOWriter::IsEmpty(int id) const
{
    return m_fbInptr[id] == m_fbOutptr[id];
}

bool FIFOWriter::IsFull(int id) const
{
    return m_fbInptr[id]->next == m_fbOutptr[id];
}

int FIFOWriter::BufferCount(int id)
{
    if (id < 0 || id >= m_numFifos)
        return 0;
    QMutexLocker flock(&m_fifoLock[id]);
    return m_fbCount[id];
}

void FIFOWriter::FIFOWriteThread(int id)
{
    int fd = -1;
    const QByteArray fname = m_filename[id].toLatin1();

    QMutexLocker flock(&m_fifoLock[id]);
    while (true)
    {
        while (IsEmpty(id) && !m_killWr[id])
            m_emptyCond[id].wait(flock.mutex());
        if (m_killWr[id])
            break;
        flock.unlock();

        if (fd < 0)
        {
            // Without a reader a blocking open would never return; poll so
            // that a stop is seen, then write in blocking mode.
            while (true)
            {
                fd = ::open(fname.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0 || errno != ENXIO)
                    break;
                flock.relock();
                const bool stop = m_killWr[id] != 0;
                flock.unlock();
                if (stop)
                    break;
                usleep(5000);
            }
            if (fd >= 0)
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }

        if (fd >= 0)
        {
            const unsigned char *data = m_fbOutptr[id]->data;
            const long size = m_fbOutptr[id]->blksize;
            long written = 0;
            while (written < size)
            {
                const ssize_t ret = ::write(fd, data + written,
                                            static_cast<size_t>(size - written));
                if (ret < 0)
                {
                    if (errno == EINTR)
                        continue;
                    LOG(VB_GENERAL, LOG_ERR, QString("FIFOW: write failed with %1")
                        .arg(strerror(errno)));
                    break;
                }
                written += ret;
            }
        }

        flock.relock();
        m_fbOutptr[id] = m_fbOutptr[id]->next;
        m_fullCond[id].wakeAll();
    }

    if (fd >= 0)
        ::close(fd);

    unlink(fname.constData());

    fifo_buf *first = m_fifoBuf[id];
    fifo_buf *node = first;
    if (node)
    {
        do
        {
            fifo_buf *next = node->next;
            delete[] node->data;
            delete node;
            node = next;
        } while (node != first);
    }
    m_fifoBuf[id] = nullptr;
    m_fbInptr[id] = nullptr;
    m_fbOutptr[id] = nullptr;
}

void FIFOWriter::FIFOWrite(int id, void *buffer, long blksize)
{
    QMutexLocker flock(&m_fifoLock[id]);
    while (IsFull(id))
    {
        bool other_empty = false;
        if (!m_useSync)
        {
            // A momentary look at the other pipes: one starved while this
            // one is full means growing beats waiting.
            for (int i = 0; i < m_numFifos && !other_empty; ++i)
            {
                if (i == id)
                    continue;
                QMutexLocker other(&m_fifoLock[i]);
                other_empty = m_fbInptr[i] && IsEmpty(i);
            }
        }

        if (m_useSync || !other_empty)
        {
            m_fullCond[id].wait(flock.mutex(), 1000);
        }
        else
        {
            auto *tmpfifo = new fifo_buf;
            tmpfifo->next = m_fbInptr[id]->next;
            m_fbInptr[id]->next = tmpfifo;
            tmpfifo->data = new unsigned char[m_maxBlkSize[id]];
            tmpfifo->blksize = 0;
            ++m_fbCount[id];
            LOG(VB_FILE, LOG_INFO, QString("allocating additonal buffer for : "
                                           "%1(%2)")
                .arg(m_fbDesc[id]).arg(m_fbCount[id]));
        }
    }

    if (blksize > m_maxBlkSize[id])
    {
        delete[] m_fbInptr[id]->data;
        m_fbInptr[id]->data = new unsigned char[blksize];
    }
    memcpy(m_fbInptr[id]->data, buffer, blksize);
    m_fbInptr[id]->blksize = blksize;
    m_fbInptr[id] = m_fbInptr[id]->next;
    m_emptyCond[id].wakeAll();
}

void FIFOWriter::FIFODrain(void)
{
    int count = 0;
    while (count < m_numFifos)
    {
        count = 0;
        for (int i = 0; i < m_numFifos; ++i)
        {
            QMutexLocker flock(&m_fifoLock[i]);
            if (!m_fbInptr[i] || IsEmpty(i))
            {
                m_killWr[i] = 1;
                m_emptyCond[i].wakeAll();
                ++count;
            }
        }
        usleep(1000);
    }
}
