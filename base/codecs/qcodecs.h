#ifndef QCODECS_H
#define QCODECS_H

#include <QByteArray>

#include "zorvbaseexp.h"

// Transfer encodings of byte strings: quoted-printable and base64 (MIME)
// and the body lines of uuencode. None of them keeps state, so any thread
// may call them. Malformed input never fails; it decodes to whatever the
// rules make of it, and nothing is read outside the input.
namespace QCodecs
{
    // useCRLF selects CR LF line breaks; otherwise LF.
    ZBASE_PUBLIC void quotedPrintableEncode(const QByteArray &in,
                                            QByteArray &out, bool useCRLF);
    ZBASE_PUBLIC QByteArray quotedPrintableEncode(const QByteArray &in,
                                                  bool useCRLF = true);
    ZBASE_PUBLIC void quotedPrintableDecode(const QByteArray &in,
                                            QByteArray &out);
    ZBASE_PUBLIC QByteArray quotedPrintableDecode(const QByteArray &in);

    // insertLFs breaks the output into lines of 76 characters.
    ZBASE_PUBLIC void base64Encode(const QByteArray &in, QByteArray &out,
                                   bool insertLFs = false);
    ZBASE_PUBLIC QByteArray base64Encode(const QByteArray &in,
                                         bool insertLFs = false);
    ZBASE_PUBLIC void base64Decode(const QByteArray &in, QByteArray &out);
    ZBASE_PUBLIC QByteArray base64Decode(const QByteArray &in);

    ZBASE_PUBLIC void uuencode(const QByteArray &in, QByteArray &out);
    ZBASE_PUBLIC QByteArray uuencode(const QByteArray &in);
    ZBASE_PUBLIC void uudecode(const QByteArray &in, QByteArray &out);
    ZBASE_PUBLIC QByteArray uudecode(const QByteArray &in);
}

#endif // QCODECS_H
