// Parses arbitrary bytes as a binary property list and writes the tree as
// XML. The document must be well-formed and hold no more elements than
// the reader's budget of values per input byte allows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>

#include "codecs/plist.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    PList plist(bytes);

    QByteArray xml;
    QBuffer buffer(&xml);
    buffer.open(QIODevice::WriteOnly);
    plist.ToXML(&buffer);
    buffer.close();

    // Values per byte and a fixed allowance, as the reader counts them;
    // each value is at most a key and a value element here.
    const qint64 limit = 2 * (4 * qint64(size) + 1024) + 2;
    qint64 elements = 0;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
    {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            ++elements;
    }
    if (reader.hasError())
    {
        fprintf(stderr, "XML not well-formed: %s\n",
                reader.errorString().toUtf8().constData());
        abort();
    }
    if (elements > limit)
    {
        fprintf(stderr, "%lld elements from %zu bytes\n",
                static_cast<long long>(elements), size);
        abort();
    }
    return 0;
}
