// SCTE descriptors: the splice descriptors of SCTE 35 sections with their
// loops, dumps and XML, and the SCTE MPEG descriptors.
#include <gtest/gtest.h>

#include "mpeg/sctedescriptors.h"
#include "mpegtestutil.h"

using namespace mpegtest;

namespace {

// A splice descriptor: tag, length, "CUEI" and the body.
Bytes Splice(uint8_t tag, const Bytes &body)
{
    Bytes d = { tag, uint8_t(4 + body.size()), 'C', 'U', 'E', 'I' };
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

// Every loop built here seeds the fuzz target: first byte 0 for a splice
// descriptor loop, else the MPEG tag of the rest.
Bytes SpliceLoop(const Bytes &loop)
{
    WriteSeed("fuzz_sctedescriptors", QString("splice-%1").arg(qHash(ToByteArray(loop))),
              QByteArray(1, '\0') + ToByteArray(loop));
    return loop;
}

Bytes MpegSeed(const Bytes &desc)
{
    WriteSeed("fuzz_sctedescriptors", QString("mpeg-%1").arg(qHash(ToByteArray(desc))),
              QByteArray(1, char(desc.empty() ? 0 : desc[0])) + ToByteArray(desc));
    return desc;
}

// Segmentation: event id "ABCD", not cancelled, then flags and the rest.
Bytes Segmentation(bool program, bool duration, const Bytes &components,
                   uint8_t upidType, const Bytes &upid)
{
    Bytes body = { 'A', 'B', 'C', 'D', 0x7f,
                   uint8_t((program ? 0x80 : 0) | (duration ? 0x40 : 0) | 0x3f) };
    if (!program)
    {
        body.push_back(uint8_t(components.size() / 6));
        body.insert(body.end(), components.begin(), components.end());
    }
    if (duration)
        body.insert(body.end(), {0xfe, 0x00, 0x52, 0x65, 0xc0});
    body.push_back(upidType);
    body.push_back(uint8_t(upid.size()));
    body.insert(body.end(), upid.begin(), upid.end());
    body.insert(body.end(), {0x34, 0x01, 0x02}); // type id, segment 1 of 2
    return Splice(2, body);
}

} // namespace

TEST(SpliceDescriptor, DumpsByTag)
{
    const Bytes avail = SpliceLoop({0x00, 0x08, 'C', 'U', 'E', 'I', 0x00, 0x00, 0x01, 0x00});
    EXPECT_EQ("Splice Avail: id(256)", SpliceDescriptor(avail.data(), int(avail.size())).toString());
    AvailDescriptor a(avail.data(), int(avail.size()));
    ASSERT_TRUE(a.IsValid());
    EXPECT_EQ(256u, a.ProviderAvailID());

    const Bytes dtmf = SpliceLoop(Splice(1, {0x10, 0x7f, '1', '2', '#'}));
    EXPECT_EQ("Splice DTMF: 12#", SpliceDescriptor(dtmf.data(), int(dtmf.size())).toString());
    EXPECT_TRUE(DTMFDescriptor::IsParsible(dtmf.data(), int(dtmf.size())));
    DTMFDescriptor d(dtmf.data(), int(dtmf.size()));
    EXPECT_EQ(3u, d.DTMFCount());

    // Length 8 while the count says 3: readable, but not parsible; the
    // characters stop at the descriptor's end.
    Bytes eight = dtmf;
    eight[1] = 8;
    eight.pop_back();
    EXPECT_FALSE(DTMFDescriptor::IsParsible(eight.data(), int(eight.size())));
    DTMFDescriptor cut(eight.data(), int(eight.size()));
    ASSERT_TRUE(cut.IsValid());
    EXPECT_EQ("12", cut.DTMFString());
    Bytes noCuei = dtmf;
    noCuei[3] = 'X';
    EXPECT_FALSE(DTMFDescriptor::IsParsible(noCuei.data(), int(noCuei.size())));
    EXPECT_FALSE(DTMFDescriptor::IsParsible(dtmf.data(), 7));

    const Bytes unknown = SpliceLoop({0x05, 0x04, 'C', 'U', 'E', 'I'});
    EXPECT_EQ("Unknown(5) Splice Descriptor (0x5) length(4) 0x43 0x55 0x45 0x49",
              SpliceDescriptor(unknown.data(), int(unknown.size())).toString());

    const Bytes seg = SpliceLoop(Segmentation(true, false, {}, 9, {1, 2}));
    EXPECT_EQ("Segmentation: id(ABCD)", SpliceDescriptor(seg.data(), int(seg.size())).toString());

    // Too short for their fixed fields.
    const Bytes shortAvail = {0x00, 0x07, 'C', 'U', 'E', 'I', 0, 0, 1};
    EXPECT_FALSE(AvailDescriptor(shortAvail.data(), int(shortAvail.size())).IsValid());
    EXPECT_EQ("", SpliceDescriptor(shortAvail.data(), int(shortAvail.size())).toString());
    const Bytes shortDtmf = {0x01, 0x05, 'C', 'U', 'E', 'I', 0};
    EXPECT_FALSE(DTMFDescriptor(shortDtmf.data(), int(shortDtmf.size())).IsValid());
    EXPECT_FALSE(AvailDescriptor(dtmf.data(), int(dtmf.size())).IsValid()); // wrong tag
    EXPECT_FALSE(SpliceDescriptor(avail.data(), 9).IsValid());
    EXPECT_EQ("Invalid Descriptor", SpliceDescriptor(avail.data(), 9).toString());
}

TEST(SpliceDescriptor, SegmentationBodyPositions)
{
    // Program segmentation, no duration: the UPID type is byte 12.
    const Bytes program = SpliceLoop(Segmentation(true, false, {}, 0x0c, {0xaa, 0xbb, 0xcc}));
    ASSERT_EQ(0x0c, program[12]);
    SegmentationDescriptor p(program.data(), int(program.size()));
    ASSERT_TRUE(p.IsValid());
    EXPECT_TRUE(p.IsProgramSegmentation());
    EXPECT_FALSE(p.HasSegmentationDuration());
    EXPECT_EQ(0x0cu, p.SegmentationUPIDType());
    EXPECT_EQ(3u, p.SegmentationUPIDLength());
    EXPECT_EQ(0x34u, p.SegmentationTypeID());
    EXPECT_EQ(2u, p.SegmentsExpected());
    EXPECT_EQ("ABCD", p.SegmentationEventIdString());

    // Two components and a duration: the UPID type is byte 30.
    const Bytes comps = {0x01, 0xfe, 0, 0, 0, 0x10, 0x02, 0xfe, 0, 0, 0, 0x20};
    const Bytes comp = SpliceLoop(Segmentation(false, true, comps, 0x0d, {0x11}));
    ASSERT_EQ(0x0d, comp[30]);
    SegmentationDescriptor c(comp.data(), int(comp.size()));
    ASSERT_TRUE(c.IsValid());
    EXPECT_EQ(2u, c.ComponentCount());
    EXPECT_EQ(0x0du, c.SegmentationUPIDType());
    EXPECT_EQ(1u, c.SegmentationUPIDLength());
    EXPECT_EQ(1u, c.SegmentNum());

    // A cancelled event ends after its cancel indicator.
    const Bytes cancelled = SpliceLoop(Splice(2, {'W', 'X', 'Y', 'Z', 0xff}));
    SegmentationDescriptor x(cancelled.data(), int(cancelled.size()));
    ASSERT_TRUE(x.IsValid());
    EXPECT_TRUE(x.IsSegmentationEventCancel());
    EXPECT_EQ("Segmentation: id(WXYZ)", x.toString());

    // A component count or UPID length that runs past the descriptor, or
    // the trailing fields cut off, refuse the view.
    Bytes tooMany = comp;
    tooMany[12] = 9;
    EXPECT_FALSE(SegmentationDescriptor(tooMany.data(), int(tooMany.size())).IsValid());
    Bytes longUpid = program;
    longUpid[13] = 200;
    EXPECT_FALSE(SegmentationDescriptor(longUpid.data(), int(longUpid.size())).IsValid());
    Bytes noTail = program;
    noTail.pop_back();
    noTail[1] = uint8_t(noTail.size() - 2);
    EXPECT_FALSE(SegmentationDescriptor(noTail.data(), int(noTail.size())).IsValid());
    const Bytes noFlags = Splice(2, {'A', 'B', 'C', 'D', 0x7f});
    EXPECT_FALSE(SegmentationDescriptor(noFlags.data(), int(noFlags.size())).IsValid());
}

TEST(SpliceDescriptor, XMLForm)
{
    const Bytes seg = Segmentation(true, false, {}, 9, {1});
    SegmentationDescriptor d(seg.data(), int(seg.size()));
    ASSERT_TRUE(d.IsValid());
    const QString xml = d.toStringXML(2);
    const QString i1 = QString(12, ' ');
    const QString expected =
        "<DESCRIPTOR namespace=\"splice\">\n" +
        i1 + "<TAG>0x02</TAG>\n" +
        i1 + "<DESCRIPTION>Segmentation</DESCRIPTION>\n" +
        i1 + "<DATA>0x43 0x55 0x45 0x49 0x41 0x42 0x43 0x44 0x7f 0xbf 0x09 0x01 "
             "0x01 0x34 0x01 0x02</DATA>\n" +
        i1 + "<DECODED>Segmentation: id(ABCD)</DECODED>" + QString(8, ' ') +
        "</DESCRIPTOR>";
    EXPECT_EQ(expected, xml);
    // The base view gives the same text through its dispatch.
    EXPECT_EQ(expected, SpliceDescriptor(seg.data(), int(seg.size())).toStringXML(2));

    const Bytes dtmf = Splice(1, {0x10, 0x20, '<'});
    EXPECT_TRUE(DTMFDescriptor(dtmf.data(), int(dtmf.size())).toStringXML(0)
                .contains("<DECODED>Splice DTMF: &lt;</DECODED></DESCRIPTOR>"));
}

TEST(SpliceDescriptor, LoopOperations)
{
    const Bytes avail = {0x00, 0x08, 'C', 'U', 'E', 'I', 0, 0, 0, 1};
    const Bytes dtmf = Splice(1, {0x10, 0x20, '5'});
    const Bytes seg = Segmentation(true, false, {}, 0, {});
    const Bytes loop = SpliceLoop(Concat({avail, dtmf, seg, avail}));

    DescriptorList all = SpliceDescriptor::Parse(loop.data(), uint32_t(loop.size()));
    ASSERT_EQ(4u, all.size());
    EXPECT_EQ(loop.data() + avail.size(), all[1]);
    EXPECT_EQ(all[1], SpliceDescriptor::Find(all, 1));
    EXPECT_EQ(nullptr, SpliceDescriptor::Find(all, 5));
    EXPECT_EQ(2u, SpliceDescriptor::FindAll(all, 0).size());
    EXPECT_EQ(3u, SpliceDescriptor::ParseAndExclude(loop.data(), uint32_t(loop.size()), 1).size());
    EXPECT_EQ(1u, SpliceDescriptor::ParseOnlyInclude(loop.data(), uint32_t(loop.size()), 2).size());

    // A descriptor that runs past the loop ends it; the ones before stay.
    EXPECT_EQ(3u, SpliceDescriptor::Parse(loop.data(), uint32_t(loop.size() - 1)).size());
    EXPECT_EQ(2u, SpliceDescriptor::ParseAndExclude(loop.data(), uint32_t(loop.size() - 1), 1).size());
    EXPECT_TRUE(SpliceDescriptor::Parse(loop.data(), 1).empty());
    EXPECT_TRUE(SpliceDescriptor::Parse(nullptr, 10).empty());
}

TEST(SCTEMPEGDescriptors, CueIdentifierAndRevisionDetection)
{
    struct Case { uint8_t type; const char *name; };
    const Case cases[] =
    {
        { 0x00, "Limited" }, { 0x01, "AllCommands" }, { 0x02, "Segmentation" },
        { 0x03, "TieredSplicing" }, { 0x04, "TieredSegmentation" },
        { 0x05, "Reserved(0x5)" }, { 0x7f, "Reserved(0x7f)" },
        { 0x80, "User(0x80)" }, { 0xff, "User(0xff)" },
    };
    for (const Case &c : cases)
    {
        const Bytes d = MpegSeed(Descriptor(0x8a, {c.type}));
        CueIdentifierDescriptor cue(d.data(), int(d.size()));
        ASSERT_TRUE(cue.IsValid());
        EXPECT_EQ(c.name, cue.CueStreamTypeString());
        const QString text = QString("Cue Identifier Descriptor (0x8A): StreamType(%1)").arg(c.name);
        EXPECT_EQ(text, cue.toString());
        // The generic dump reaches the typed view.
        EXPECT_EQ(text, MPEGDescriptor(d.data(), int(d.size())).toString());
    }
    const Bytes cue2 = MpegSeed(Descriptor(0x8a, {0x01, 0x02}));
    EXPECT_FALSE(CueIdentifierDescriptor(cue2.data(), int(cue2.size())).IsValid());
    EXPECT_EQ("", MPEGDescriptor(cue2.data(), int(cue2.size())).toString());

    const Bytes rev = MpegSeed(Descriptor(0x93, {0xe7, 0x02, 0x05}));
    RevisionDetectionDescriptor r(rev.data(), int(rev.size()));
    ASSERT_TRUE(r.IsValid());
    EXPECT_EQ(7u, r.TableVersionNumber());
    const QString revText =
        "Revision Detection Descriptor (0x93): Version(7) Section(2) LastSection(5)";
    EXPECT_EQ(revText, r.toString());
    EXPECT_EQ(revText, MPEGDescriptor(rev.data(), int(rev.size())).toString());
    const Bytes rev2 = MpegSeed(Descriptor(0x93, {0xe7, 0x02}));
    EXPECT_FALSE(RevisionDetectionDescriptor(rev2.data(), int(rev2.size())).IsValid());
    EXPECT_EQ("", MPEGDescriptor(rev2.data(), int(rev2.size())).toString());
}

TEST(SCTEMPEGDescriptors, ComponentName)
{
    const Bytes d = MpegSeed(Descriptor(0x84, {0xc2, 'E', 'N', 'G', 4, 'M', 'a', 'i', 'n',
                                               's', 'p', 'a', 9, 'P', 'r', 'i', 'n', 'c',
                                               'i', 'p', 'a', 'l'}));
    SCTEComponentNameDescriptor names(d.data(), int(d.size()));
    ASSERT_TRUE(names.IsValid());
    EXPECT_EQ(2u, names.StringCount());
    EXPECT_EQ("eng", names.LanguageString(0));
    EXPECT_EQ(4u, names.NameLength(0));
    EXPECT_EQ("Principal", names.Name(1));
    EXPECT_EQ("ComponentNameDescriptor: StringCount(2) Language(eng) Name(Main) "
              "Language(spa) Name(Principal)", names.toString());

    // A count beyond what the descriptor holds: only whole strings show.
    Bytes more = d;
    more[2] = 0x03;
    SCTEComponentNameDescriptor over(more.data(), int(more.size()));
    EXPECT_EQ("ComponentNameDescriptor: StringCount(3) Language(eng) Name(Main) "
              "Language(spa) Name(Principal)", over.toString());
    EXPECT_EQ(0, over.LanguageKey(2));
    EXPECT_EQ("", over.Name(2));
    Bytes cut = Descriptor(0x84, {0x02, 'e', 'n', 'g', 4, 'M', 'a', 'i', 'n', 's', 'p', 'a', 9, 'P'});
    SCTEComponentNameDescriptor partial(cut.data(), int(cut.size()));
    EXPECT_EQ("ComponentNameDescriptor: StringCount(2) Language(eng) Name(Main)",
              partial.toString());
    EXPECT_EQ(0u, partial.NameLength(1));

    const Bytes other = Descriptor(0xa3, {0x00});
    EXPECT_FALSE(SCTEComponentNameDescriptor(other.data(), int(other.size())).IsValid());
    const Bytes empty = Descriptor(0x84, {});
    EXPECT_FALSE(SCTEComponentNameDescriptor(empty.data(), int(empty.size())).IsValid());
}
