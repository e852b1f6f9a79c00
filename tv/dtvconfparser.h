#ifndef DTVCONFPARSER_H
#define DTVCONFPARSER_H

// Reads a channel-list text file (one channel a line, fields separated by
// ":") for one kind of tuner into transports, each with the channels the
// file names on it. Both the per-tuner line forms of the command-line
// tuning utilities and the line form with a letter-coded parameter string
// are understood.

#include <cstdint>

#include <QList>
#include <QString>
#include <QStringList>

#include "dtvmultiplex.h"
#include "zorvtvexp.h"

using DTVChannelInfoList = DTVChannelList;
using DTVTransportList = QList<DTVTransport>;

class ZTV_PUBLIC DTVConfParser
{
  public:
    enum return_t { ERROR_CARDTYPE, ERROR_OPEN, ERROR_PARSE, OK };
    enum cardtype_t { ATSC, OFDM, QPSK, QAM, DVBS2, UNKNOWN };

    DTVConfParser(enum cardtype_t type, uint sourceid, const QString &file);
    virtual ~DTVConfParser() = default;

    // Reads the whole file; every good line is kept even when others fail.
    return_t Parse(void);

    DTVTransportList GetChannels(void) const { return m_channels; }

  private:
    // Each reads one record's fields; channelNo comes from a preceding
    // "@" line, -1 without one.
    bool ParseConfForATSC(const QStringList &tokens, int channelNo);
    bool ParseConfForDVBT(const QStringList &tokens, int channelNo);
    bool ParseConfForDVBC(const QStringList &tokens, int channelNo);
    bool ParseConfForDVBS(const QStringList &tokens, int channelNo);
    bool ParseVDR(const QStringList &tokens, int channelNo);

    // Files the channel under the first transport equal to mux, or under a
    // new one.
    void AddChannel(const DTVMultiplex &mux, DTVConfChannel &chan);

  protected:
    // The source is the caller's; parsing does not use it.
    cardtype_t       m_type;
    uint             m_sourceid;
    QString          m_filename;
    DTVTransportList m_channels;
};

#endif // DTVCONFPARSER_H
