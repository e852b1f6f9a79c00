// Parses arbitrary argument vectors with every standard option set of the
// host programs registered, then reads every option back in every form.
// Input: one byte of switches (bare arguments, extras, pass-through), then
// the arguments separated by zero bytes; the last piece doubles as the
// contents of the settings-override file when that option is given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include "core/zorvcommandlineparser.h"
#include "logging/verbosecontrol.h"
#include "logging/zorvlogging.h"
#include "fuzzcommon.h"

namespace
{
const char *const kNames[] =
{
    "showhelp", "showversion", "notwindowed", "windowed", "mousecursor",
    "nomousecursor", "daemon", "overridesettings", "overridesettingsfile",
    "chanid", "starttime", "geometry", "noupnp", "verbose", "verboseint",
    "logpath", "quiet", "loglevel", "syslog", "nodblog", "enabledblog",
    "logfile", "pidfile", "jobid", "infile", "outfile", "_args", "_extra",
    "_passthrough", "unknown",
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    static QTemporaryDir s_tmp(QDir::tempPath() + "/zorvfuzz-cmdline-XXXXXX");

    const uint8_t switches = data[0];
    const QList<QByteArray> pieces =
        QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1)).split('\0');
    QList<QByteArray> args;
    args << QByteArray("zorvfuzz") << pieces;
    std::vector<const char *> argv;
    for (const QByteArray &arg : qAsConst(args))
        argv.push_back(arg.constData());
    argv.push_back(nullptr);

    ZorvCommandLineParser parser("zorvfuzz");
    parser.addHelp();
    parser.addVersion();
    parser.addWindowed();
    parser.addMouse();
    parser.addDaemon();
    parser.addSettingsOverride();
    parser.addRecording();
    parser.addGeometry();
    parser.addDisplay();
    parser.addUPnP();
    parser.addLogging();
    parser.addPIDFile();
    parser.addJob();
    parser.addInFile(true);
    parser.allowArgs(switches & 1);
    parser.allowExtras(switches & 2);
    parser.allowPassthrough(switches & 4);

    if (!parser.Parse(int(argv.size() - 1), argv.data()))
        return 0;

    for (const char *name : kNames)
    {
        const QString key = QString::fromLatin1(name);
        (void)parser[key];
        (void)parser.toBool(key);
        (void)parser.toInt(key);
        (void)parser.toUInt(key);
        (void)parser.toLongLong(key);
        (void)parser.toDouble(key);
        (void)parser.toSize(key);
        (void)parser.toString(key);
        (void)parser.toStringList(key);
        (void)parser.toStringList(key, ",");
        (void)parser.toMap(key);
        (void)parser.toDateTime(key);
    }
    (void)parser.GetArgs();
    (void)parser.GetExtra();
    (void)parser.GetPassthrough();
    (void)parser.GetLogLevel();
    (void)parser.GetSyslogFacility();
    (void)parser.GetLogFilePath();
    if (parser.toBool("showhelp"))
        (void)parser.GetHelpString();

    // The override file named on the command line is replaced by one of
    // ours, so that no input names a file of the machine.
    if (parser.toBool("overridesettingsfile"))
    {
        const QString path = s_tmp.filePath("override.txt");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(pieces.last());
        file.close();
        parser.SetValue("overridesettingsfile", path);
    }
    (void)parser.GetSettingsOverride();

    // The verbose option's own grammar; it sets the process's mask, which
    // the other targets' runs expect off.
    if (parser.toBool("verbose"))
        verboseArgParse(parser.toString("verbose"));
    verboseMask = 0;
    return 0;
}
