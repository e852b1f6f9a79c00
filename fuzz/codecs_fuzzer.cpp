// Decodes arbitrary bytes as quoted-printable, base64 and uuencoded text,
// and checks that each encoding of the same bytes decodes back to them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>

#include "codecs/qcodecs.h"
#include "fuzzcommon.h"

namespace
{
void expectSame(const char *what, const QByteArray &in, const QByteArray &out)
{
    if (in != out)
    {
        fprintf(stderr, "%s round trip: %d bytes in, %d out\n", what,
                int(in.size()), int(out.size()));
        abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QByteArray in(reinterpret_cast<const char *>(data), int(size));

    (void)QCodecs::quotedPrintableDecode(in);
    (void)QCodecs::base64Decode(in);
    (void)QCodecs::uudecode(in);

    expectSame("quoted-printable CR LF", in,
               QCodecs::quotedPrintableDecode(QCodecs::quotedPrintableEncode(in, true)));
    expectSame("quoted-printable LF", in,
               QCodecs::quotedPrintableDecode(QCodecs::quotedPrintableEncode(in, false)));
    expectSame("uuencode", in, QCodecs::uudecode(QCodecs::uuencode(in)));
    for (bool lines : { false, true })
    {
        const QByteArray b64 = QCodecs::base64Encode(in, lines);
        // A text that starts with "begin" has its first line taken for a
        // header by the decoder; an encoding can spell it by chance.
        if (b64.left(5).toLower() == "begin")
            continue;
        expectSame("base64", in, QCodecs::base64Decode(b64));
    }
    return 0;
}
