// A theme file as a downloaded theme may hold it: the bytes are the theme's
// base file and a window file at once, so includes of either name meet the
// same bytes again. The base theme is loaded into the object store, a
// window is loaded and copied from the store, and the store is asked what
// it holds.
#include <cstddef>
#include <cstdint>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "logging/zorvlogging.h"
#include "xmlparsebase.h"
#include "zorvfontproperties.h"
#include "zorvmainwindow.h"
#include "zorvscreentype.h"
#include "zorvuihelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// The font configuration library keeps what it loads for the process and
// drops its last pointers to some of it: not ours, and not a leak per input.
extern "C" const char *__lsan_default_suppressions(void)
{
    return "leak:libfontconfig.so\n";
}

static QTemporaryDir *s_dir = nullptr;

static void WriteThemeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(s_dir->filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Corrupt input logs at every step; the text is not under test.
    verboseMask = 0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);

    // No theme is configured, so the theme search path is relative: the
    // theme files live in the working directory.
    s_dir = new QTemporaryDir();
    QDir::setCurrent(s_dir->path());
    GetZorvMainWindow()->SetScaling(1.5F, 0.75F);

    // Fonts and the platform's other process-wide caches fill on first use
    // and are kept for good: one input first, so that the fuzzing proper
    // does not count them as leaks.
    const char warmUp[] =
        "<t><fontdef name='f' face='DejaVu Sans'><size>9</size></fontdef>"
        "<window name='w'><textarea name='a'/></window></t>";
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(warmUp),
                           sizeof(warmUp) - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    WriteThemeFile("base.xml", bytes);
    WriteThemeFile("w.xml", bytes);

    XMLParseBase::ClearGlobalObjectStore();
    GetGlobalFontMap()->Clear();
    (void)XMLParseBase::LoadBaseTheme();

    {
        ZorvScreenType screen(static_cast<ZorvUIType *>(nullptr), "w");
        (void)XMLParseBase::LoadWindowFromXML("w.xml", "w", &screen);
        (void)XMLParseBase::WindowExists("w.xml", "w");
    }
    {
        ZorvScreenType copy(static_cast<ZorvUIType *>(nullptr), "copy");
        (void)XMLParseBase::CopyWindowFromBase("w", &copy);
    }

    XMLParseBase::ClearGlobalObjectStore();
    GetGlobalFontMap()->Clear();
    return 0;
}
