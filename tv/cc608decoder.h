#ifndef CC608DECODER_H
#define CC608DECODER_H

// Decoder of EIA-608 caption pairs, extended data services, VPS and
// wide-screen signalling. Until the caption subsystem lands it decodes
// nothing: it notes each call, and what it reports as seen or received
// is what a test scripted.

#include <QHash>
#include <QString>

#include <array>

#include "calllog.h"
#include "zorvtvexp.h"

class CC608Reader;

class ZTV_PUBLIC CC608Decoder
{
  public:
    explicit CC608Decoder(CC608Reader *reader);

    CC608Decoder(const CC608Decoder &) = delete;
    CC608Decoder &operator=(const CC608Decoder &) = delete;

    void SetIgnoreTimecode(bool val) { m_ignoreTimecode = val; }
    bool GetIgnoreTimecode(void) const { return m_ignoreTimecode; }

    void FormatCCField(int tc, int field, int data);
    // (0, -1, -1) flushes.
    void FormatCCPair(int tc, int field0, int field1);
    QString GetXDS(const QString &key) const;
    // Which of CC1 to CC4 were seen within the last seconds.
    void ServicesSeen(uint seconds, bool seen[4]) const;
    void DecodeVPS(const unsigned char *buf);
    void DecodeWSS(const unsigned char *buf);

    void ScriptXDS(const QString &key, const QString &value);
    void ScriptServicesSeen(const std::array<bool, 4> &seen);
    CallLog &Log(void) { return m_log; }

  private:
    CC608Reader            *m_reader {nullptr};
    bool                    m_ignoreTimecode {false};
    QHash<QString, QString> m_xds;
    std::array<bool, 4>     m_seen {};
    mutable CallLog         m_log;
};

#endif // CC608DECODER_H
