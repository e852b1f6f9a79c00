#ifndef ZORV_TEST_COMMANDLINETESTHELPERS_H
#define ZORV_TEST_COMMANDLINETESTHELPERS_H

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <vector>

#include "fuzzseed.h"
#include "outputcapture.h"
#include "core/zorvcommandlineparser.h"

// An argument vector that outlives the call, with the program name first.
class ArgVector
{
  public:
    explicit ArgVector(const QStringList &args)
    {
        m_bytes << QByteArray("zorvtest");
        for (const auto &arg : args)
            m_bytes << arg.toLocal8Bit();
        for (const auto &bytes : m_bytes)
            m_ptrs.push_back(bytes.constData());
        // The fuzz target's form: switches allowing everything, then the
        // arguments after the program name, each ended by a zero byte.
        QByteArray seed(1, '\x07');
        for (int i = 1; i < m_bytes.size(); ++i)
            seed += m_bytes[i] + '\0';
        if (m_bytes.size() > 1)
            seed.chop(1);
        WriteSeed("fuzz_commandline", seed);
    }
    int argc(void) const { return static_cast<int>(m_ptrs.size()); }
    const char *const *argv(void) const { return m_ptrs.data(); }

  private:
    QList<QByteArray>          m_bytes;
    std::vector<const char *>  m_ptrs;
};

// Parses args and returns what the parser wrote to standard error.
inline QByteArray ParseCaptured(ZorvCommandLineParser &parser,
                                const QStringList &args, bool *ok)
{
    ArgVector vec(args);
    OutputCapture err(2);
    *ok = parser.Parse(vec.argc(), vec.argv());
    return err.Stop();
}

// Scenarios that change the whole process (logging start, signal
// dispositions) run again in a child copy of this test program, where the
// named test does the work and the parent checks its output.
inline bool IsCommandLineChild(const char *name)
{
    return qgetenv("ZORV_TEST_CMDLINE_CHILD") == name;
}

inline QByteArray RunCommandLineChild(const char *suite, const char *name,
                                      const QStringList &env = QStringList())
{
    QProcessEnvironment penv = QProcessEnvironment::systemEnvironment();
    for (const auto &var : env)
        penv.insert(var.section('=', 0, 0), var.section('=', 1));
    penv.insert("ZORV_TEST_CMDLINE_CHILD", name);
    QProcess child;
    child.setProcessEnvironment(penv);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                { QString("--gtest_filter=%1.%2").arg(suite, name) });
    EXPECT_TRUE(child.waitForFinished(60000));
    QByteArray out = child.readAll();
    EXPECT_EQ(QProcess::NormalExit, child.exitStatus()) << out.constData();
    EXPECT_EQ(0, child.exitCode()) << out.constData();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
    return out;
}

#endif // ZORV_TEST_COMMANDLINETESTHELPERS_H
