#ifndef DISEQCTESTHELPERS_H
#define DISEQCTESTHELPERS_H

// A frontend that takes every request and records it, and the tree's
// waits and wall clock held in the test's hands. A DiSEqCTestScope puts
// all three in place and the built-in ones back when it ends.

#include <cerrno>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QMutex>

#include "diseqcfrontend.h"
#include "dtvmultiplex.h"
#include "logcapture.h"

// The tree tells its progress under the channel category.
class DiSEqCLogCapture : public DebugLogCapture
{
  public:
    DiSEqCLogCapture() { verboseMask |= VB_CHANNEL; }
};

class FakeFrontend : public DiSEqCFrontend
{
  public:
    enum Kind { kTone, kVoltage, kBurst, kCommand };
    struct Request
    {
        Kind       kind;
        int        value;   // tone on, voltage code or burst B
        QByteArray message; // framed DiSEqC message
    };

    bool SetTone(int fd, bool on) override { return Take(fd, {kTone, on, {}}); }
    bool SetVoltage(int fd, uint voltage) override
    {
        return Take(fd, {kVoltage, int(voltage), {}});
    }
    bool SendBurst(int fd, bool burst_b) override
    {
        return Take(fd, {kBurst, burst_b, {}});
    }
    bool SendMasterCommand(int fd, const uint8_t *msg, uint len) override
    {
        ++m_commandAttempts;
        return Take(fd, {kCommand, 0,
                         QByteArray(reinterpret_cast<const char *>(msg), int(len))});
    }

    QList<Request> Requests(void) const { return m_requests; }
    void Clear(void) { m_requests.clear(); }
    QList<QByteArray> Commands(void) const
    {
        QList<QByteArray> commands;
        for (const Request &r : m_requests)
        {
            if (r.kind == kCommand)
                commands << r.message;
        }
        return commands;
    }
    QList<int> Values(Kind kind) const
    {
        QList<int> values;
        for (const Request &r : m_requests)
        {
            if (r.kind == kind)
                values << r.value;
        }
        return values;
    }

    // Refuse every request with this error (0 takes them again).
    int m_failWith {0};
    int m_lastFd {-2};
    int m_commandAttempts {0};

  private:
    bool Take(int fd, const Request &request)
    {
        m_lastFd = fd;
        if (m_failWith)
        {
            errno = m_failWith;
            return false;
        }
        m_requests << request;
        return true;
    }

    QList<Request> m_requests;
};

inline std::vector<unsigned long> &DiSEqCTestSleeps(void)
{
    static std::vector<unsigned long> s_sleeps;
    return s_sleeps;
}

inline double &DiSEqCTestNow(void)
{
    static double s_now = 1000000.0;
    return s_now;
}

class DiSEqCTestScope
{
  public:
    // Without a frontend, the built-in one (which reaches no device) stays.
    explicit DiSEqCTestScope(DiSEqCFrontend *frontend)
    {
        m_old = DiSEqCFrontend::Install(frontend);
        DiSEqCTestSleeps().clear();
        DiSEqCTestNow() = 1000000.0;
        DiSEqCFrontend::SetSleepForTesting(
            [](unsigned long usecs) { DiSEqCTestSleeps().push_back(usecs); });
        DiSEqCFrontend::SetClockForTesting([]() { return DiSEqCTestNow(); });
    }
    ~DiSEqCTestScope()
    {
        DiSEqCFrontend::Install(m_old);
        DiSEqCFrontend::SetSleepForTesting(nullptr);
        DiSEqCFrontend::SetClockForTesting(nullptr);
    }
    DiSEqCTestScope(const DiSEqCTestScope &) = delete;
    DiSEqCTestScope &operator=(const DiSEqCTestScope &) = delete;

  private:
    DiSEqCFrontend *m_old {nullptr};
};

// A satellite tuning: frequency in kHz, polarity "h", "v", "l" or "r".
inline DTVMultiplex SatTuning(uint64_t frequency, const char *polarity)
{
    DTVMultiplex tuning;
    tuning.frequency = frequency;
    tuning.polarity.Parse(polarity);
    return tuning;
}

inline QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}

#endif // DISEQCTESTHELPERS_H
