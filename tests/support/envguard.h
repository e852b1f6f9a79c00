#ifndef ZORV_TEST_ENVGUARD_H
#define ZORV_TEST_ENVGUARD_H

#include <QByteArray>
#include <QtGlobal>

// Restores an environment variable when the scope ends.
class EnvGuard
{
  public:
    explicit EnvGuard(const char *name)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)),
          m_value(qgetenv(name)) {}
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;

  private:
    const char *m_name;
    bool        m_had;
    QByteArray  m_value;
};

#endif // ZORV_TEST_ENVGUARD_H
