#include <gtest/gtest.h>

#include "tsdemuxtestutil.h"

using namespace tsdemux;
using mpegtest::Descriptor;
using mpegtest::PmtStream;

namespace {

struct Opened
{
    std::unique_ptr<Demux> demux;
    AVStream *st {nullptr};
};

// Opens a program of one video stream and the stream under test on 0x102.
Opened OpenWith(uint8_t type, const Bytes &descriptors, const Bytes &programInfo = {})
{
    TsWriter w;
    w.Pat({ { 1, 0x100 } });
    w.Pmt(0x100, 1, 0x101, { { 0x02, 0x101, {} }, { type, 0x102, descriptors } }, programInfo);
    Opened o;
    o.demux = std::make_unique<Demux>(w.m_out);
    if (o.demux->Open() == 0 && o.demux->Ctx()->nb_streams >= 2)
        o.st = o.demux->Ctx()->streams[1];
    return o;
}

std::string Language(const AVStream *st)
{
    const AVDictionaryEntry *e = av_dict_get(st->metadata, "language", nullptr, 0);
    return e ? e->value : "";
}

} // namespace

TEST(MpegTsStreamTypes, PrivateStreamsTakeTheirCodecFromDescriptors)
{
    struct Case
    {
        const char   *name;
        uint8_t       type;
        Bytes         descriptors;
        AVMediaType   codecType;
        AVCodecID     codec;
        std::string   language;
        uint32_t      dataCodec;
    };
    const Case cases[] = {
        { "AC-3 descriptor", 0x06, Descriptor(0x6a, { 0x00 }),
          AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, "", 0 },
        { "registration DTS2", 0x06, Descriptor(0x05, { 'D', 'T', 'S', '2' }),
          AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS, "", 0 },
        { "teletext", 0x06, Descriptor(0x56, { 'd', 'e', 'u', 0x09, 0x00 }),
          AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVB_TELETEXT, "deu", 0 },
        { "subtitling", 0x06, Descriptor(0x59, { 'f', 'r', 'a', 0x10, 0x00, 0x02, 0x00, 0x03 }),
          AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVB_SUBTITLE, "fra", 0 },
        { "VBI", 0x06, Descriptor(0x45, { 0x01 }),
          AVMEDIA_TYPE_DATA, AV_CODEC_ID_BIN_DATA, "", kDataCodecDvbVbi },
        { "ISO 639 pair", 0x04, Descriptor(0x0a, { 'e', 'n', 'g', 0x00, 'd', 'e', 'u', 0x03 }),
          AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP3, "eng,deu", 0 },
        { "E-AC-3 elsewhere", 0x87, {}, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_EAC3, "", 0 },
    };
    for (const Case &c : cases)
    {
        Opened o = OpenWith(c.type, c.descriptors);
        ASSERT_NE(nullptr, o.st) << c.name;
        EXPECT_EQ(c.codecType, o.st->codecpar->codec_type) << c.name;
        EXPECT_EQ(c.codec, o.st->codecpar->codec_id) << c.name;
        EXPECT_EQ(c.language, Language(o.st)) << c.name;
        EXPECT_EQ(c.dataCodec, o.demux->Bridge()->StreamInfo(o.st).dataCodecId) << c.name;
    }

    Opened sub = OpenWith(0x06, Descriptor(0x59, { 'f', 'r', 'a', 0x10, 0x00, 0x02, 0x00, 0x03 }));
    ASSERT_NE(nullptr, sub.st);
    EXPECT_EQ(0x00030002U, sub.demux->Bridge()->StreamInfo(sub.st).subtitlePages);
}

TEST(MpegTsStreamTypes, UnknownPrivateStreamsAreDropped)
{
    Opened o = OpenWith(0x06, Descriptor(0x05, { 'X', 'Y', 'Z', '1' }));
    EXPECT_EQ(nullptr, o.st);
    EXPECT_EQ(1U, o.demux->Ctx()->nb_streams);
}

TEST(MpegTsStreamTypes, ManyLanguagesStayInTheirField)
{
    Bytes iso;
    for (int i = 0; i < 63; ++i)
        iso.insert(iso.end(), { uint8_t('a' + i % 26), uint8_t('a' + i / 26), 'x', 0x00 });
    // Behind it, a stream identifier the language text must not overwrite.
    const Bytes descriptors = mpegtest::Concat({ Descriptor(0x0a, iso), Descriptor(0x52, { 0x44 }) });
    Opened o = OpenWith(0x04, descriptors);
    ASSERT_NE(nullptr, o.st);
    const std::string language = Language(o.st);
    EXPECT_EQ(size_t(63 * 4 - 1), language.size());
    EXPECT_EQ("aax,bax", language.substr(0, 7));
    EXPECT_EQ("kcx", language.substr(language.size() - 3));
    EXPECT_EQ(0x44, o.demux->Bridge()->StreamInfo(o.st).componentTag);

    Opened empty = OpenWith(0x04, Descriptor(0x52, {}));
    ASSERT_NE(nullptr, empty.st);
    EXPECT_EQ(-1, empty.demux->Bridge()->StreamInfo(empty.st).componentTag);
}
