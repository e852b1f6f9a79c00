#ifndef ZORV_TEST_LOGCHILDRUNNER_H
#define ZORV_TEST_LOGCHILDRUNNER_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs one scenario of the logging child program and splits its output:
// every write the child made to descriptor 1, its "key=value" facts and
// its standard error.
struct LogChildResult
{
    bool                   ok {false};
    int                    exitCode {-1};
    QList<QByteArray>      writes;
    QMap<QString, QString> info;
    QByteArray             err;

    // The console lines whose message part is exactly text.
    QList<QByteArray> LinesWithMessage(const QByteArray &text) const
    {
        QList<QByteArray> out;
        for (const QByteArray &w : writes)
        {
            if (w.endsWith("  " + text + "\n"))
                out << w;
        }
        return out;
    }

    // The messages logged between the "marker <from>" and "marker <to>"
    // lines, in order, without the logger thread's own start line.
    QList<QByteArray> MessagesBetween(const QByteArray &from,
                                      const QByteArray &to) const
    {
        QList<QByteArray> out;
        bool inside = false;
        for (const QByteArray &w : writes)
        {
            int pos = w.indexOf("  ");
            QByteArray msg = (pos < 0) ? w : w.mid(pos + 2);
            if (msg.endsWith('\n'))
                msg.chop(1);
            if (msg == "marker " + from)
                inside = true;
            else if (msg == "marker " + to)
                inside = false;
            else if (inside && msg != "Added logging to the console")
                out << msg;   // the logger's own start line lands anywhere
        }
        return out;
    }
};

inline LogChildResult RunLogChild(const QStringList &args,
                                  const QMap<QString, QString> &env = {})
{
    LogChildResult result;
    QProcess proc;
    QProcessEnvironment penv = QProcessEnvironment::systemEnvironment();
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        penv.insert(it.key(), it.value());
    proc.setProcessEnvironment(penv);
    proc.start(TEST_LOGCHILD_PATH, args);
    if (!proc.waitForStarted(10000) || !proc.waitForFinished(60000))
    {
        proc.kill();
        proc.waitForFinished(5000);
        return result;
    }
    result.ok = proc.exitStatus() == QProcess::NormalExit;
    result.exitCode = proc.exitCode();
    result.err = proc.readAllStandardError();
    const QList<QByteArray> lines = proc.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines)
    {
        if (line.startsWith("W "))
        {
            result.writes << QByteArray::fromHex(line.mid(2));
        }
        else if (line.startsWith("I "))
        {
            QString text = QString::fromUtf8(line.mid(2));
            int eq = text.indexOf('=');
            if (eq > 0)
                result.info.insert(text.left(eq), text.mid(eq + 1));
        }
    }
    return result;
}

#endif
