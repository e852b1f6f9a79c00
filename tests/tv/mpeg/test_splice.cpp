// SCTE 35 splice information sections built in code: where the parse puts
// its positions, where it stops, the names and the dumps.
#include <gtest/gtest.h>

#include <memory>

#include "mpeg/sctetables.h"
#include "mpegtestutil.h"

using namespace mpegtest;

namespace {

struct SpliceParams
{
    uint8_t command_type {0x06};
    Bytes   command;
    int     command_length {-1};   // -1: the command's size
    Bytes   descriptors;
    uint8_t protocol_version {0};
    bool    encrypted {false};
    uint8_t algorithm {0};
    uint8_t cw_index {0};
    uint64_t pts_adjustment {0};
};

Bytes MakeSplice(const SpliceParams &p)
{
    const uint32_t cmdlen = p.command_length < 0 ? uint32_t(p.command.size())
                                                 : uint32_t(p.command_length);
    Bytes s = { 0xfc, 0x30, 0x00, p.protocol_version,
                uint8_t((p.encrypted ? 0x80 : 0x00) | ((p.algorithm & 0x3f) << 1) |
                        ((p.pts_adjustment >> 32) & 0x1)),
                uint8_t(p.pts_adjustment >> 24), uint8_t(p.pts_adjustment >> 16),
                uint8_t(p.pts_adjustment >> 8), uint8_t(p.pts_adjustment),
                p.cw_index, 0xff, uint8_t(0xf0 | ((cmdlen >> 8) & 0x0f)),
                uint8_t(cmdlen & 0xff), p.command_type };
    s.insert(s.end(), p.command.begin(), p.command.end());
    s.push_back(uint8_t(p.descriptors.size() >> 8));
    s.push_back(uint8_t(p.descriptors.size()));
    s.insert(s.end(), p.descriptors.begin(), p.descriptors.end());
    const uint32_t length = uint32_t(s.size() - 3 + 4);
    s[1] = uint8_t(0x30 | (length >> 8));
    s[2] = uint8_t(length);
    const uint32_t crc = Crc32Mpeg2(s.data(), s.size());
    for (int shift : { 24, 16, 8, 0 })
        s.push_back(uint8_t(crc >> shift));
    return s;
}

std::unique_ptr<SpliceInformationTable> Parse(const Bytes &section,
                                              const QString &seedName = QString())
{
    if (!seedName.isEmpty())
        WriteSeed("fuzz_splice", seedName, ToByteArray(section));
    std::vector<TSPacket> pkts = Packetize(section, 0x1f0);
    PSIPTable psip(pkts[0]);
    return std::make_unique<SpliceInformationTable>(psip);
}

// Offset of a position in the section, -1 for null.
int Offset(const SpliceInformationTable &sit, const unsigned char *ptr)
{
    return ptr ? int(ptr - sit.pesdata()) : -1;
}

std::vector<int> Offsets(const SpliceInformationTable &sit, const DescriptorList &list)
{
    std::vector<int> out;
    for (const unsigned char *p : list)
        out.push_back(Offset(sit, p));
    return out;
}

int Epilog(const SpliceInformationTable &sit)
{
    const unsigned char *d = sit.SpliceDescriptors();
    return d ? Offset(sit, d) - 2 : -1;
}

Bytes Time(uint64_t pts)
{
    return { uint8_t(0xfe | ((pts >> 32) & 1)), uint8_t(pts >> 24),
             uint8_t(pts >> 16), uint8_t(pts >> 8), uint8_t(pts) };
}

const Bytes kEventId = { 0x00, 0x00, 0x12, 0x34 };
const Bytes kNotCancelled = { 0x7f };
const Bytes kProgramTail = { 0x00, 0x2a, 0x01, 0x02 };   // upid 42, avail 1/2

} // namespace

TEST(SpliceInformationTable, ParsePositions)
{
    struct Case
    {
        const char      *name;
        uint8_t          type;
        Bytes            command;
        int              epilog;
        std::vector<int> items;
        std::vector<int> commands;
    };
    const Case cases[] =
    {
        { "time signal with time", 0x06, Time(1234), 19, {}, {} },
        { "time signal without",   0x06, { 0x7f }, 15, {}, {} },
        { "null",                  0x00, {}, 14, {}, {} },
        { "bandwidth reservation", 0x07, {}, 14, {}, {} },
        { "insert cancelled", 0x05, Concat({ kEventId, { 0xff } }), 19, {}, { 14 } },
        { "program insert immediate", 0x05,
          Concat({ kEventId, kNotCancelled, { 0xdf }, kProgramTail }),
          24, {}, { 14, 20, 20 } },
        { "program insert timed with duration", 0x05,
          Concat({ kEventId, kNotCancelled, { 0xef }, Time(900000),
                   { 0xfe, 0x00, 0x00, 0x00, 0x10 }, kProgramTail }),
          34, {}, { 14, 25, 30 } },
        { "component insert", 0x05,
          Concat({ kEventId, kNotCancelled, { 0x8f }, { 2 },
                   { 0x31 }, Time(100), { 0x32 }, Time(200), kProgramTail }),
          37, { 21, 27 }, { 14, 33, 33 } },
        { "component insert immediate", 0x05,
          Concat({ kEventId, kNotCancelled, { 0x9f }, { 2 }, { 0x31 }, { 0x32 },
                   kProgramTail }),
          27, { 21, 22 }, { 14, 23, 23 } },
        { "schedule of two", 0x04,
          Concat({ { 2 },
                   kEventId, kNotCancelled, { 0xdf }, { 1, 2, 3, 4 }, kProgramTail,
                   kEventId, kNotCancelled, { 0xdf }, { 5, 6, 7, 8 }, kProgramTail }),
          43, { 15, 29 }, { 25, 39 } },
        { "schedule ending cancelled", 0x04,
          Concat({ { 2 },
                   kEventId, kNotCancelled, { 0xdf }, { 1, 2, 3, 4 }, kProgramTail,
                   kEventId, { 0xff } }),
          34, { 15, 29 }, { 25, -1 } },
        { "schedule of components with duration", 0x04,
          Concat({ { 1 }, kEventId, kNotCancelled, { 0xbf }, { 2 },
                   { 0x31, 1, 2, 3, 4 }, { 0x32, 5, 6, 7, 8 },
                   { 0xfe, 0, 0, 0, 1 }, kProgramTail }),
          41, { 15 }, { 32 } },
        { "empty schedule", 0x04, { 0 }, 15, {}, {} },
    };

    int seed = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SpliceParams p;
        p.command_type = c.type;
        p.command = c.command;
        p.descriptors = Bytes{ 0x00, 0x08, 'C', 'U', 'E', 'I', 0x00, 0x00, 0x00, 0x01 };
        auto sit = Parse(MakeSplice(p), QString("parse-%1").arg(seed++));
        EXPECT_TRUE(sit->Parse());
        EXPECT_EQ(c.epilog, Epilog(*sit));
        EXPECT_EQ(10U, sit->SpliceDescriptorsLength());
        if (c.type == 0x04)
        {
            const SpliceScheduleView view = sit->SpliceSchedule();
            EXPECT_EQ(c.items, Offsets(*sit, view.ItemPointers()));
            EXPECT_EQ(c.commands, Offsets(*sit, view.CommandPointers()));
            EXPECT_EQ(c.items.size(), view.SpliceCount());
            for (uint32_t i = 0; i < view.SpliceCount(); ++i)
                EXPECT_EQ(0x1234U, view.SpliceEventID(i));
        }
        else
        {
            const SpliceInsertView view = sit->SpliceInsert();
            EXPECT_EQ(c.items, Offsets(*sit, view.ItemPointers()));
            EXPECT_EQ(c.commands, Offsets(*sit, view.CommandPointers()));
        }
    }
}

TEST(SpliceInformationTable, ParseStopsAtCommandAndSectionEnds)
{
    struct Case
    {
        const char *name;
        uint8_t     type;
        Bytes       command;
        int         length;
    };
    const Bytes programInsert =
        Concat({ kEventId, kNotCancelled, { 0xdf }, kProgramTail });
    const Bytes schedule =
        Concat({ { 1 }, kEventId, kNotCancelled, { 0xdf }, { 1, 2, 3, 4 }, kProgramTail });
    const Case cases[] =
    {
        { "insert cut at the flags",        0x05, programInsert, 5 },
        { "insert cut in the program tail", 0x05, programInsert, 9 },
        { "time signal cut",                0x06, Time(1), 3 },
        { "schedule cut",                   0x04, schedule, 14 },
        // A component count that runs past the command.
        { "too many components",            0x05,
          Concat({ kEventId, kNotCancelled, { 0x8f }, { 200 }, { 0x31 }, Time(1) }), -1 },
        { "unknown command",                0x09, {}, -1 },
    };

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SpliceParams p;
        p.command_type = c.type;
        p.command = c.command;
        p.command_length = c.length;
        auto sit = Parse(MakeSplice(p));
        EXPECT_FALSE(sit->Parse());
        EXPECT_EQ(nullptr, sit->SpliceDescriptors());
        (void)sit->toString();
        (void)sit->toStringXML(0);
    }

    // A command that claims more than the section holds stops at its end.
    SpliceParams p;
    p.command_type = 0x05;
    p.command = Concat({ kEventId, kNotCancelled, { 0x8f }, { 3 }, { 0x31 } });
    p.command_length = 0xffe;
    auto sit = Parse(MakeSplice(p));
    EXPECT_FALSE(sit->Parse());
}

TEST(SpliceInformationTable, HeaderAndRefusedSections)
{
    SpliceParams p;
    p.command = Time(5);
    p.protocol_version = 1;
    auto v1 = Parse(MakeSplice(p));
    EXPECT_FALSE(v1->Parse());
    EXPECT_EQ(nullptr, v1->SpliceDescriptors());
    EXPECT_EQ(1U, v1->SpliceProtocolVersion());

    // Enciphered: accepted, left unparsed.
    SpliceParams e;
    e.command_type = 0x05;
    e.command = Concat({ kEventId, kNotCancelled, { 0xdf }, kProgramTail });
    e.encrypted = true;
    e.algorithm = 1;
    e.cw_index = 3;
    e.pts_adjustment = (uint64_t(1) << 32) | 7;
    auto enc = Parse(MakeSplice(e), "encrypted");
    EXPECT_TRUE(enc->Parse());
    EXPECT_EQ(nullptr, enc->SpliceDescriptors());
    EXPECT_TRUE(enc->IsEncryptedPacket());
    EXPECT_EQ((uint64_t(1) << 32) | 7, enc->PTSAdjustment());
    EXPECT_EQ(nullptr, enc->GetDecrypted("key"));
    EXPECT_EQ(QString("SpliceInformationSection enc_alg(DES-ECB) pts_adj(4294967303) "
                      "cw_index(3) command_len(10) command_type(SpliceInsert)"),
              enc->toString());
    EXPECT_EQ(QString("<SpliceInformationSection  encryption_algorithm=\"DES-ECB\" "
                      "pts_adjustment=\"4294967303\" code_word_index=\"3\" "
                      "command_type=\"SpliceInsert\">\n</SpliceInformationSection>"),
              enc->toStringXML(0));

    // Setters write the bytes only.
    enc->SetEncryptionAlgorithm(40);
    EXPECT_EQ("Private(40)", enc->EncryptionAlgorithmString());
    EXPECT_TRUE(enc->IsEncryptedPacket());
    EXPECT_EQ(1U, enc->PTSAdjustment() >> 32);
    enc->SetEncryptionAlgorithm(5);
    EXPECT_EQ("Reserved(5)", enc->EncryptionAlgorithmString());
    enc->SetEncryptedPacket(false);
    enc->SetPTSAdjustment(0x123456789ULL);
    EXPECT_EQ(0x123456789ULL, enc->PTSAdjustment());
    EXPECT_EQ(5U, enc->EncryptionAlgorithm());
    enc->SetSpliceCommandType(9);
    EXPECT_EQ("Reserved(9)", enc->SpliceCommandTypeString());
    enc->SetSpliceCommandType(0xff);
    EXPECT_EQ("Private", enc->SpliceCommandTypeString());
    enc->SetSpliceCommandLength(0x123);
    EXPECT_EQ(0x123U, enc->SpliceCommandLength());
    enc->SetCodeWordIndex(9);
    EXPECT_EQ(9U, enc->CodeWordIndex());
    enc->SetSpliceProtocolVersion(2);
    EXPECT_EQ(2U, enc->SpliceProtocolVersion());

    // Copies parse their own bytes.
    SpliceParams t;
    t.command = Time(77);
    auto orig = Parse(MakeSplice(t));
    SpliceInformationTable copy(*orig);
    orig.reset();
    EXPECT_EQ(19, Epilog(copy));
    EXPECT_EQ(77U, copy.TimeSignal().PTSTime());
}

TEST(SpliceInformationTable, TimeDumps)
{
    const Bytes withTime = Time(100);
    const SpliceTimeView t(withTime.data(), uint32_t(withTime.size()));
    const int64_t first = (int64_t(1) << 33) - 92;
    EXPECT_EQ("splice_time(pts: 100 abs: 00:00:00.002, rel: +00:00:00.000)",
              t.toString(first, 50));
    EXPECT_EQ("splice_time(pts: 100)", t.toString(-1, -1));
    EXPECT_EQ("splice_time(pts: 100)", t.toString(0, 50));
    EXPECT_EQ("    <SpliceTime pts=\"100\" absolute=\"00:00:00.002\" "
              "relative=\"+00:00:00.000\" />", t.toStringXML(1, first, 50));
    EXPECT_EQ("<SpliceTime pts=\"100\" />", t.toStringXML(0, -1, -1));

    const Bytes none = { 0x7f };
    const SpliceTimeView n(none.data(), 1);
    EXPECT_EQ(1U, n.size());
    EXPECT_EQ("splice_time(N/A)", n.toString(1, 1));
    EXPECT_EQ("<SpliceTime />", n.toStringXML(0, 1, 1));

    // Nothing to read: no time.
    const SpliceTimeView empty(nullptr, 0);
    EXPECT_FALSE(empty.IsTimeSpecified());
}

TEST(SpliceInformationTable, InsertDumps)
{
    SpliceParams p;
    p.command_type = 0x05;
    p.command = Concat({ kEventId, kNotCancelled, { 0xef }, Time(90000),
                         { 0xfe, 0, 0, 0, 1 }, kProgramTail });
    p.pts_adjustment = 5;
    auto sit = Parse(MakeSplice(p));
    const SpliceInsertView view = sit->SpliceInsert();
    EXPECT_EQ(0x1234U, view.SpliceEventID());
    EXPECT_TRUE(view.IsOutOfNetwork());
    EXPECT_TRUE(view.IsProgramSplice());
    EXPECT_TRUE(view.IsDuration());
    EXPECT_FALSE(view.IsSpliceImmediate());
    EXPECT_EQ(90000U, view.SpliceTime().PTSTime());
    EXPECT_EQ(42U, view.UniqueProgramID());
    EXPECT_EQ(1U, view.AvailNum());
    EXPECT_EQ(2U, view.AvailsExpected());

    EXPECT_EQ("SpliceInformationSection enc_alg(None) pts_adj(5) command_len(20) "
              "command_type(SpliceInsert)\n"
              "  eventid(0x1234) cancel(no) out_of_network(yes) program_splice(yes) "
              "duration(yes) immediate(no)\n"
              "  splice_time(pts: 90000 abs: 00:00:00.999, rel: +00:00:00.500)"
              " unique_program_id(42) avail(1/2)",
              sit->toString(90, 45000));
    EXPECT_EQ("<SpliceInformationSection pts=\"90\" capture_time=\"00:00:00.500\"  "
              "encryption_algorithm=\"None\" pts_adjustment=\"5\" code_word_index=\"0\" "
              "command_type=\"SpliceInsert\">\n"
              "    <SpliceInsert eventid=\"0x1234\" cancel=\"false\"\n"
              "        out_of_network=\"true\" program_splice=\"true\" duration=\"true\"\n"
              "        immediate=\"false\" unique_program_id=\"42\"\n"
              "        avail_num=\"1\" avails_expected=\"2\">\n"
              "        <SpliceTime pts=\"90000\" absolute=\"00:00:00.999\" "
              "relative=\"+00:00:00.499\" />\n"
              "    </SpliceInsert>\n"
              "</SpliceInformationSection>",
              sit->toStringXML(0, 90, 45090));

    // A cancelled insert has no program fields to show or read.
    SpliceParams c;
    c.command_type = 0x05;
    c.command = Concat({ kEventId, { 0xff } });
    auto cancelled = Parse(MakeSplice(c));
    const SpliceInsertView cview = cancelled->SpliceInsert();
    EXPECT_TRUE(cview.IsSpliceEventCancel());
    EXPECT_FALSE(cview.IsOutOfNetwork());
    EXPECT_EQ(0U, cview.UniqueProgramID());
    EXPECT_EQ(0U, cview.AvailsExpected());
    EXPECT_FALSE(cview.SpliceTime().IsTimeSpecified());
    EXPECT_EQ("SpliceInformationSection enc_alg(None) pts_adj(0) command_len(5) "
              "command_type(SpliceInsert)\n"
              "  eventid(0x1234) cancel(yes) out_of_network(no) program_splice(no) "
              "duration(no) immediate(no)\n  ",
              cancelled->toString());
    EXPECT_EQ("<SpliceInformationSection  encryption_algorithm=\"None\" "
              "pts_adjustment=\"0\" code_word_index=\"0\" command_type=\"SpliceInsert\">\n"
              "    <SpliceInsert eventid=\"0x1234\" cancel=\"true\"\n"
              "        out_of_network=\"false\" program_splice=\"false\" duration=\"false\"\n"
              "        immediate=\"false\">\n"
              "    </SpliceInsert>\n"
              "</SpliceInformationSection>",
              cancelled->toStringXML(0));

    // Other commands show only the header.
    SpliceParams t;
    t.command = Time(1);
    EXPECT_EQ("SpliceInformationSection enc_alg(None) pts_adj(0) command_len(5) "
              "command_type(TimeSignal)",
              Parse(MakeSplice(t))->toString());
}
