#include "dtvconfparser.h"

#include <QFile>
#include <QTextStream>

#include "logging/zorvlogging.h"

namespace
{
// The fields of one record, read left to right; a record fails as soon as
// a field it needs is missing.
class FieldReader
{
  public:
    explicit FieldReader(const QStringList &tokens) : m_tokens(tokens) {}

    bool Next(QString &field)
    {
        if (m_pos >= m_tokens.size())
            return false;
        field = m_tokens[m_pos++];
        return true;
    }

    bool Skip(int count = 1)
    {
        m_pos += count;
        return m_pos <= m_tokens.size();
    }

    // A number that is no number reads as 0 and does not fail the record.
    bool Number(uint32_t &value)
    {
        QString field;
        if (!Next(field))
            return false;
        value = field.toUInt();
        return true;
    }

    template <class T>
    bool Conf(T &param)
    {
        QString field;
        return Next(field) && param.ParseConf(field);
    }

  private:
    const QStringList &m_tokens;
    int                m_pos {0};
};

QStringList SplitFields(const QString &line)
{
    return line.split(':', Qt::SkipEmptyParts);
}
} // namespace

DTVConfParser::DTVConfParser(enum cardtype_t type, uint sourceid,
                             const QString &file)
    : m_type(type), m_sourceid(sourceid), m_filename(file)
{
}

DTVConfParser::return_t DTVConfParser::Parse(void)
{
    m_channels.clear();

    QFile file(m_filename);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return ERROR_OPEN;

    bool ok = true;
    QTextStream stream(&file);
    while (!stream.atEnd())
    {
        QString line = stream.readLine().trimmed();
        if (line.startsWith("#"))
            continue;

        QStringList list = SplitFields(line);

        int channelNo = -1;
        if (!list.empty() && list[0].startsWith("@"))
        {
            channelNo = list[0].mid(1).toInt();
            // The record the number belongs to, taken as it stands.
            list = SplitFields(stream.readLine());
        }

        if (list.size() < 4)
            continue;

        const QString &kind = list[3];
        if (kind == "T" || kind == "C" || kind == "S")
        {
            bool mine = (m_type == OFDM && kind == "T") ||
                        ((m_type == QPSK || m_type == DVBS2) && kind == "S") ||
                        (m_type == QAM && kind == "C");
            if (mine)
                ok &= ParseVDR(list, channelNo);
            continue;
        }

        if (m_type == OFDM)
            ok &= ParseConfForDVBT(list, channelNo);
        else if (m_type == ATSC)
            ok &= ParseConfForATSC(list, channelNo);
        else if (m_type == QPSK || m_type == DVBS2)
            ok &= ParseConfForDVBS(list, channelNo);
        else if (m_type == QAM)
            ok &= ParseConfForDVBC(list, channelNo);
    }

    file.close();
    return ok ? OK : ERROR_PARSE;
}

bool DTVConfParser::ParseConfForATSC(const QStringList &tokens, int channelNo)
{
    DTVMultiplex mux;
    DTVConfChannel chan;
    chan.number = channelNo;
    FieldReader in(tokens);

    uint32_t frequency = 0;
    if (!in.Next(chan.name) || !in.Number(frequency) ||
        !in.Conf(mux.modulation) || !in.Skip(2) || !in.Number(chan.serviceid))
        return false;
    mux.frequency = frequency;

    AddChannel(mux, chan);
    return true;
}

bool DTVConfParser::ParseConfForDVBT(const QStringList &tokens, int channelNo)
{
    DTVMultiplex mux;
    DTVConfChannel chan;
    chan.number = channelNo;
    FieldReader in(tokens);

    uint32_t frequency = 0;
    if (!in.Skip() || !in.Number(frequency) ||
        !in.Conf(mux.inversion) || !in.Conf(mux.bandwidth) ||
        !in.Conf(mux.hp_code_rate) || !in.Conf(mux.lp_code_rate) ||
        !in.Conf(mux.modulation) || !in.Conf(mux.transmission_mode) ||
        !in.Conf(mux.guard_interval) || !in.Conf(mux.hierarchy) ||
        !in.Skip(2) || !in.Number(chan.serviceid))
        return false;
    mux.frequency = frequency;

    AddChannel(mux, chan);
    return true;
}

bool DTVConfParser::ParseConfForDVBC(const QStringList &tokens, int channelNo)
{
    DTVMultiplex mux;
    DTVConfChannel chan;
    chan.number = channelNo;
    FieldReader in(tokens);

    uint32_t frequency = 0;
    uint32_t symbolrate = 0;
    if (!in.Skip() || !in.Number(frequency) || !in.Conf(mux.inversion) ||
        !in.Number(symbolrate) || !in.Conf(mux.fec) ||
        !in.Conf(mux.modulation) || !in.Skip(2) || !in.Number(chan.serviceid))
        return false;
    mux.frequency = frequency;
    mux.symbolrate = symbolrate;

    AddChannel(mux, chan);
    return true;
}

bool DTVConfParser::ParseConfForDVBS(const QStringList &tokens, int channelNo)
{
    DTVMultiplex mux;
    DTVConfChannel chan;
    chan.number = channelNo;
    FieldReader in(tokens);

    // The file gives MHz and kilosymbols; we keep kHz and symbols.
    uint32_t frequency = 0;
    uint32_t symbolrate = 0;
    if (!in.Next(chan.name) || !in.Number(frequency) ||
        !in.Conf(mux.polarity) || !in.Skip() || !in.Number(symbolrate) ||
        !in.Skip(2) || !in.Number(chan.serviceid))
        return false;
    mux.frequency = uint64_t(frequency) * 1000;
    mux.symbolrate = uint64_t(symbolrate) * 1000;

    AddChannel(mux, chan);
    return true;
}

namespace
{
// The letter-coded parameter string: each letter is followed by its value,
// which runs up to the next letter; polarity letters carry no value. A
// value its table does not know leaves the parameter as it was.
bool ParseVDRParams(const QString &params, DTVMultiplex &mux)
{
    int pos = 0;
    while (pos < params.size())
    {
        const QChar letter = params[pos++];
        const int start = pos;
        while (pos < params.size() && !(params[pos] >= 'A' && params[pos] <= 'Z'))
            ++pos;
        const QString value = params.mid(start, pos - start);

        switch (letter.toLatin1())
        {
            case 'I': mux.inversion.ParseVDR(value); break;
            case 'B': mux.bandwidth.ParseVDR(value); break;
            case 'C': mux.hp_code_rate.ParseVDR(value); break;
            case 'D': mux.lp_code_rate.ParseVDR(value); break;
            case 'M': mux.modulation.ParseVDR(value); break;
            case 'T': mux.transmission_mode.ParseVDR(value); break;
            case 'G': mux.guard_interval.ParseVDR(value); break;
            case 'Y': mux.hierarchy.ParseVDR(value); break;
            case 'S': mux.mod_sys.ParseVDR(value); break;
            case 'O': mux.rolloff.ParseVDR(value); break;
            case 'H': case 'V': case 'R': case 'L':
                // The letter is the value; anything after it stands where
                // the next letter is due.
                if (!value.isEmpty())
                    return false;
                mux.polarity.ParseVDR(QString(letter.toLower()));
                break;
            default:
                return false;
        }
    }
    return true;
}
} // namespace

bool DTVConfParser::ParseVDR(const QStringList &tokens, int channelNo)
{
    DTVMultiplex mux;
    DTVConfChannel chan;
    chan.number = channelNo;
    FieldReader in(tokens);

    uint32_t frequency = 0;
    QString params;
    if (!in.Skip() || !in.Number(frequency) || !in.Next(params) ||
        !ParseVDRParams(params, mux) || !in.Skip(6) ||
        !in.Number(chan.serviceid))
        return false;
    mux.frequency = uint64_t(frequency) * 1000;

    AddChannel(mux, chan);
    return true;
}

void DTVConfParser::AddChannel(const DTVMultiplex &mux, DTVConfChannel &chan)
{
    auto it = m_channels.begin();
    for (; it != m_channels.end(); ++it)
    {
        if (*it == mux)
            break;
    }

    if (it == m_channels.end())
    {
        m_channels.push_back(DTVTransport(mux));
        it = m_channels.end() - 1;
    }
    it->channels.push_back(chan);

    LOG(VB_GENERAL, LOG_INFO, "Imported channel: " + chan.toString() +
        " on " + mux.toString());
}
