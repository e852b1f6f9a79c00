#ifndef ZORV_TEST_SCOPEDTZ_H
#define ZORV_TEST_SCOPEDTZ_H

#include <QByteArray>

#include <cstdlib>
#include <ctime>

// Sets TZ for the test and puts the old value back afterwards. Set it
// before other threads (the logger) read the local time: the environment
// is not guarded against concurrent readers.
class ScopedTZ
{
  public:
    explicit ScopedTZ(const char *tz)
    {
        const char *old = getenv("TZ");
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTZ()
    {
        if (m_had)
            setenv("TZ", m_old.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTZ(const ScopedTZ &) = delete;
    ScopedTZ &operator=(const ScopedTZ &) = delete;

  private:
    bool       m_had {false};
    QByteArray m_old;
};

#endif // ZORV_TEST_SCOPEDTZ_H
