// The preview image a backend pushes in its "GENERATED_PIXMAP" event, as a
// generator waiting for it reads the event and saves the image.
#include <cstddef>
#include <cstdint>

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>

#include "events/zorvevent.h"
#include "fuzzcommon.h"
#include "previewgenerator.h"
#include "programinfo.h"

namespace
{
// Reachable from the test hook: event() is the handler under test.
class FuzzGenerator : public PreviewGenerator
{
  public:
    FuzzGenerator(const ProgramInfo *p) : PreviewGenerator(p, "tok", kModeRemote) {}
    bool Deliver(QEvent *e) { return event(e); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_previewevent";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    (void)app;
    static const QString out = QDir::tempPath() + "/fuzz_previewevent.png";

    if (size == 0)
        return 0;
    // The first byte says where this generator's token goes, so the
    // fuzzer reaches the image checks without having to guess it.
    const int tokenAt = data[0];
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1),
                                     int(size - 1));
    QStringList items = text.split("[]:[]");
    if (tokenAt < 32)
        items.insert(qMin(tokenAt, int(items.size())), "tok");

    ProgramInfo pginfo;
    FuzzGenerator gen(&pginfo);
    gen.SetOutputFilename(out);
    ZorvEvent event("GENERATED_PIXMAP", items);
    gen.Deliver(&event);
    return 0;
}
