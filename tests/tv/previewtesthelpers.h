#ifndef ZORV_TEST_PREVIEWTESTHELPERS_H
#define ZORV_TEST_PREVIEWTESTHELPERS_H

// What the preview tests share: a temporary install prefix holding a
// stand-in preview program, a configuration directory, recordings made in
// place and PNG images made in memory.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>

#include <memory>

#include "envguard.h"
#include "system/zorvdirs.h"
#include "tempdir.h"

namespace previewtest
{
// The stand-in preview program. It writes its arguments to ctl/args and
// its nice value and I/O priority to ctl/prio, marks ctl/running.<key>
// (key: <chanid>_<starttime>), waits while ctl/block exists and
// ctl/release.<key> does not, then does what ctl/mode.<key> or ctl/mode
// says: "exit3" exits with 3, "nofile" exits with 0 and writes nothing,
// anything else copies ctl/image.png to the output file (a bare name
// into the folder named in ctl/sgdir; no name: ctl/rec/<key>.mpg.png).
inline QByteArray FakeProgram(const QString &ctl)
{
    return QString(
        "#!/bin/sh\n"
        "ctl='%1'\n"
        "printf '%s\\n' \"$@\" > \"$ctl/args\"\n"
        "{ cut -d' ' -f19 /proc/$$/stat; ionice -p $$; } > \"$ctl/prio\"\n"
        "chanid=; start=; out=\n"
        "while [ $# -gt 0 ]; do\n"
        "  case \"$1\" in\n"
        "    --chanid) chanid=$2; shift;;\n"
        "    --starttime) start=$2; shift;;\n"
        "    --outfile) out=$2; shift;;\n"
        "  esac\n"
        "  shift\n"
        "done\n"
        "key=${chanid}_$start\n"
        ": > \"$ctl/running.$key\"\n"
        "while [ -f \"$ctl/block\" ] && [ ! -f \"$ctl/release.$key\" ]; do\n"
        "  sleep 0.02\n"
        "done\n"
        "mode=$(cat \"$ctl/mode\" 2>/dev/null)\n"
        "[ -f \"$ctl/mode.$key\" ] && mode=$(cat \"$ctl/mode.$key\")\n"
        "case \"$mode\" in\n"
        "  exit3) exit 3;;\n"
        "  nofile) exit 0;;\n"
        "esac\n"
        "[ -n \"$out\" ] || out=\"$ctl/rec/$key.mpg.png\"\n"
        "case \"$out\" in /*) ;; *) out=\"$(cat \"$ctl/sgdir\")/$out\";; esac\n"
        "cp \"$ctl/image.png\" \"$out\"\n").arg(ctl).toUtf8();
}

inline QImage MakeFrame(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x & 0xff, y & 0xff, (x + y) & 0xff));
    return image;
}

inline QByteArray PngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A temporary install prefix with the stand-in program in its bin folder
// (when asked for) and a configuration directory, in place while the
// object lives.
class PreviewEnvironment
{
  public:
    explicit PreviewEnvironment(bool withProgram)
        : m_prefixEnv(new EnvGuard("ZORVTVDIR")),
          m_confEnv(new EnvGuard("ZORVCONFDIR"))
    {
        QDir().mkpath(Ctl() + "/rec");
        QDir().mkpath(m_tmp.FilePath("prefix/bin"));
        QDir().mkpath(m_tmp.FilePath("conf"));
        QDir().mkpath(m_tmp.FilePath("sg"));
        m_tmp.WriteFile("ctl/sgdir", m_tmp.FilePath("sg").toUtf8());
        m_tmp.WriteFile("ctl/image.png", PngBytes(MakeFrame(64, 36)));
        if (withProgram)
        {
            QString prog = m_tmp.WriteFile("prefix/bin/zorvpreviewgen",
                                           FakeProgram(Ctl()));
            QFile::setPermissions(prog, QFile::ReadOwner | QFile::WriteOwner |
                                            QFile::ExeOwner | QFile::ReadOther |
                                            QFile::ExeOther);
        }
        qputenv("ZORVTVDIR", m_tmp.FilePath("prefix").toUtf8());
        qputenv("ZORVCONFDIR", m_tmp.FilePath("conf").toUtf8());
        InitializeZorvDirs();
    }
    ~PreviewEnvironment()
    {
        m_prefixEnv.reset();
        m_confEnv.reset();
        InitializeZorvDirs();
    }
    PreviewEnvironment(const PreviewEnvironment &) = delete;
    PreviewEnvironment &operator=(const PreviewEnvironment &) = delete;

    bool IsValid(void) const { return m_tmp.IsValid(); }
    QString Ctl(void) const { return m_tmp.FilePath("ctl"); }
    QString RecDir(void) const { return Ctl() + "/rec"; }
    QString SgDir(void) const { return m_tmp.FilePath("sg"); }
    QString Program(void) const { return m_tmp.FilePath("prefix/bin/zorvpreviewgen"); }
    QString ConfDir(void) const { return m_tmp.FilePath("conf"); }
    QString Path(const QString &name) const { return m_tmp.FilePath(name); }
    QString Write(const QString &name, const QByteArray &data) const
    {
        return m_tmp.WriteFile(name, data);
    }
    // ctl/<name> as lines (without the last newline).
    QStringList CtlLines(const QString &name) const
    {
        QFile f(Ctl() + "/" + name);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(f.readAll());
        if (text.endsWith('\n'))
            text.chop(1);
        return text.split('\n');
    }
    void SetCtl(const QString &name, const QByteArray &data) const
    {
        m_tmp.WriteFile("ctl/" + name, data);
    }
    void RemoveCtl(const QString &name) const
    {
        QFile::remove(Ctl() + "/" + name);
    }

  private:
    TempDir m_tmp;
    // Restored in the destructor, before the directories are worked out
    // again.
    std::unique_ptr<EnvGuard> m_prefixEnv;
    std::unique_ptr<EnvGuard> m_confEnv;
};

// Runs posted events of this thread until cond holds (bounded).
template <typename Cond>
bool ProcessUntil(Cond cond, int timeoutMs = 20000)
{
    for (int waited = 0; waited <= timeoutMs; waited += 5)
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        // Outside an event loop deferred deletions wait to be asked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (cond())
            return true;
        QThread::msleep(5);
    }
    return false;
}
} // namespace previewtest

#endif // ZORV_TEST_PREVIEWTESTHELPERS_H
