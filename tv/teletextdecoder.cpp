#include "teletextdecoder.h"

TeletextDecoder::TeletextDecoder(TeletextReader *reader) : m_reader(reader)
{
}

TeletextDecoder::~TeletextDecoder() = default;

void TeletextDecoder::Decode(const unsigned char * /*buf*/, int mode)
{
    m_decoderType = mode;
    if (!m_reader)
        return;
    m_log.Record(QString("Decode(%1)").arg(mode));
}
