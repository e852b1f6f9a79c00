// Channel-list files of each tuner kind, written by the tests, read into
// transports with their channels.
#include <gtest/gtest.h>

#include "dtvconfparser.h"
#include "mpeg/mpegtestutil.h"
#include "tempdir.h"

namespace
{

const char kDVBTLine1[] =
    "BBC ONE:505833330:INVERSION_AUTO:BANDWIDTH_8_MHZ:FEC_3_4:FEC_3_4:"
    "QAM_16:TRANSMISSION_MODE_2K:GUARD_INTERVAL_1_32:HIERARCHY_NONE:"
    "600:601:4173";
const char kDVBTLine2[] =
    "BBC TWO:505833330:INVERSION_AUTO:BANDWIDTH_8_MHZ:FEC_3_4:FEC_3_4:"
    "QAM_16:TRANSMISSION_MODE_2K:GUARD_INTERVAL_1_32:HIERARCHY_NONE:"
    "610:611:4238";

class DTVConfParserTest : public ::testing::Test
{
  protected:
    // Parses the lines as one file for the card type; the log goes to log.
    DTVConfParser::return_t Parse(DTVConfParser::cardtype_t type,
                                  const QByteArray &contents,
                                  DTVTransportList &out)
    {
        QString file = m_dir.WriteFile("channels.conf", contents);
        DTVConfParser::return_t ret = DTVConfParser::ERROR_CARDTYPE;
        m_log = mpegtest::Logged([&] {
            DTVConfParser parser(type, 3, file);
            ret = parser.Parse();
            out = parser.GetChannels();
        });
        return ret;
    }

    TempDir    m_dir;
    QByteArray m_log;
};

TEST_F(DTVConfParserTest, ATSCLine)
{
    DTVTransportList list;
    ASSERT_EQ(Parse(DTVConfParser::ATSC,
                    "# comment:1:8VSB:0:0:9\n"
                    "  CH:57028615:8VSB:49:52:3  \n", list),
              DTVConfParser::OK);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].frequency, 57028615U);
    EXPECT_EQ(int(list[0].modulation), DTVModulation::kModulation8VSB);
    ASSERT_EQ(list[0].channels.size(), 1);
    EXPECT_EQ(list[0].channels[0].name, "CH");
    EXPECT_EQ(list[0].channels[0].serviceid, 3U);
    EXPECT_EQ(list[0].channels[0].number, -1);
    EXPECT_TRUE(m_log.contains("Imported channel: CH 3 -1  on 57028615 8vsb a "))
        << m_log.constData();
}

TEST_F(DTVConfParserTest, DVBTChannelsShareATransportByParameters)
{
    DTVTransportList list;
    QByteArray file = QByteArray(kDVBTLine1) + "\n" + kDVBTLine2 + "\n";
    ASSERT_EQ(Parse(DTVConfParser::OFDM, file, list), DTVConfParser::OK);
    ASSERT_EQ(list.size(), 1);
    const DTVTransport &t = list[0];
    EXPECT_EQ(t.frequency, 505833330U);
    EXPECT_EQ(int(t.bandwidth), DTVBandwidth::kBandwidth8MHz);
    EXPECT_EQ(int(t.hp_code_rate), DTVCodeRate::kFEC_3_4);
    EXPECT_EQ(int(t.modulation), DTVModulation::kModulationQAM16);
    EXPECT_EQ(int(t.guard_interval), DTVGuardInterval::kGuardInterval_1_32);
    ASSERT_EQ(t.channels.size(), 2);
    // The DVB-T form keeps no channel name.
    EXPECT_EQ(t.channels[0].toString(), " 4173 -1 ");
    EXPECT_EQ(t.channels[1].serviceid, 4238U);
    EXPECT_EQ(m_log.count("Imported channel: "), 2);

    QByteArray other(kDVBTLine2);
    other.replace("GUARD_INTERVAL_1_32", "GUARD_INTERVAL_1_4");
    ASSERT_EQ(Parse(DTVConfParser::OFDM, QByteArray(kDVBTLine1) + "\n" + other,
                    list), DTVConfParser::OK);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(int(list[1].guard_interval), DTVGuardInterval::kGuardInterval_1_4);
}

TEST_F(DTVConfParserTest, DVBCSymbolRateDoesNotSplitATransport)
{
    DTVTransportList list;
    ASSERT_EQ(Parse(DTVConfParser::QAM,
                    "Das Erste:410000000:INVERSION_AUTO:6900000:FEC_NONE:"
                    "QAM_64:1401:1402:28106\n"
                    "ZDF:410000000:INVERSION_AUTO:6875000:FEC_NONE:"
                    "QAM_64:1501:1502:28006\n", list),
              DTVConfParser::OK);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].symbolrate, 6900000U);
    EXPECT_EQ(int(list[0].fec), DTVCodeRate::kFECNone);
    ASSERT_EQ(list[0].channels.size(), 2);
    EXPECT_EQ(list[0].channels[1].serviceid, 28006U);
}

TEST_F(DTVConfParserTest, DVBSScalesFrequencyAndSymbolRate)
{
    DTVTransportList list;
    for (auto type : {DTVConfParser::QPSK, DTVConfParser::DVBS2})
    {
        ASSERT_EQ(Parse(type, "Das Erste:11836:h:0:27500:101:102:28106\n", list),
                  DTVConfParser::OK);
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].frequency, 11836000U);
        EXPECT_EQ(list[0].symbolrate, 27500000U);
        EXPECT_EQ(int(list[0].polarity), DTVPolarity::kPolarityHorizontal);
        ASSERT_EQ(list[0].channels.size(), 1);
        EXPECT_EQ(list[0].channels[0].name, "Das Erste");
    }

    // Beyond 32 bits once scaled.
    ASSERT_EQ(Parse(DTVConfParser::QPSK, "Far:4294967:v:0:4294967:1:2:3\n", list),
              DTVConfParser::OK);
    EXPECT_EQ(list[0].frequency, 4294967000ULL);
    EXPECT_EQ(list[0].symbolrate, 4294967000ULL);
}

TEST_F(DTVConfParserTest, BadLinesFailButGoodOnesStay)
{
    QByteArray bad(kDVBTLine2);
    bad.replace("INVERSION_AUTO", "a");
    DTVTransportList list;
    EXPECT_EQ(Parse(DTVConfParser::OFDM,
                    QByteArray(kDVBTLine1) + "\n" + bad + "\n" +
                    // Too short for a record: fields run out.
                    "X:1:INVERSION_AUTO:BANDWIDTH_8_MHZ:FEC_3_4\n",
                    list),
              DTVConfParser::ERROR_PARSE);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].channels.size(), 1);

    // A number that is no number reads as 0 and does not fail.
    ASSERT_EQ(Parse(DTVConfParser::ATSC, "CH:57028615:8VSB:49:52:x\n", list),
              DTVConfParser::OK);
    EXPECT_EQ(list[0].channels[0].serviceid, 0U);

    EXPECT_EQ(DTVConfParser(DTVConfParser::ATSC, 1,
                            m_dir.FilePath("missing.conf")).Parse(),
              DTVConfParser::ERROR_OPEN);
}

TEST_F(DTVConfParserTest, NumberLineAppliesToOneRecord)
{
    DTVTransportList list;
    ASSERT_EQ(Parse(DTVConfParser::ATSC,
                    "@12\n"
                    "CH:57028615:8VSB:49:52:3\n"
                    "DH:57028615:8VSB:49:52:4\n"
                    "@x\n"
                    "EH:57028615:8VSB:49:52:5\n"
                    // At the end of the file the record after it is empty.
                    "@9\n", list),
              DTVConfParser::OK);
    ASSERT_EQ(list.size(), 1);
    ASSERT_EQ(list[0].channels.size(), 3);
    EXPECT_EQ(list[0].channels[0].number, 12);
    EXPECT_EQ(list[0].channels[1].number, -1);
    EXPECT_EQ(list[0].channels[2].number, 0);
}

TEST_F(DTVConfParserTest, EmptyFieldsAreDropped)
{
    DTVTransportList list;
    // The empty video PID field moves the service id one place left, so
    // the record lacks its last field.
    EXPECT_EQ(Parse(DTVConfParser::ATSC, "CH:57028615:8VSB::52:3\n", list),
              DTVConfParser::ERROR_PARSE);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(Parse(DTVConfParser::ATSC, "CH:57028615:8VSB::52:3:7\n", list),
              DTVConfParser::OK);
    EXPECT_EQ(list[0].channels[0].serviceid, 7U);
    // A "#" after the start is data.
    ASSERT_EQ(Parse(DTVConfParser::ATSC, "C#H:57028615:8VSB:1:2:3\n", list),
              DTVConfParser::OK);
    EXPECT_EQ(list[0].channels[0].name, "C#H");
}

TEST_F(DTVConfParserTest, SecondLineForm)
{
    struct Case
    {
        DTVConfParser::cardtype_t type;
        const char *line;
        DTVConfParser::return_t result;
        int channels;
        const char *rendered;  // null: not checked
    };
    const Case cases[] = {
        {DTVConfParser::OFDM,
         "Eins:474000:I0B8C23D12M64T8G4Y0:T:27500:101:102:104:0:28106",
         DTVConfParser::OK, 1,
         "474000000 qam_64 0 2/3 1/2 8 8 1/4 n v fec: auto msys: UNDEFINED rolloff: 0.35"},
        {DTVConfParser::QAM, "Zwei:410000:M256:C:6900:1:2:3:0:77",
         DTVConfParser::OK, 1,
         "410000000 qam_256 a auto auto a a auto a v fec: auto msys: UNDEFINED rolloff: 0.35"},
        {DTVConfParser::DVBS2, "Drei:11836:HC910M5O25S1:S:27500:1:2:3:0:88",
         DTVConfParser::OK, 1,
         "11836000 8psk a 9/10 auto a a auto a h fec: auto msys: DVB-S2 rolloff: 0.25"},
        {DTVConfParser::QPSK, "Vier:12000:L:S:27500:1:2:3:0:89",
         DTVConfParser::OK, 1, nullptr},
        // A value its table does not know keeps the default.
        {DTVConfParser::OFDM, "Fuenf:474000:B5G99:T:0:1:2:3:0:90",
         DTVConfParser::OK, 1,
         "474000000 auto a auto auto a a auto a v fec: auto msys: UNDEFINED rolloff: 0.35"},
        // Not a parameter letter, or a lower-case one.
        {DTVConfParser::OFDM, "Sechs:474000:B8X1:T:0:1:2:3:0:91",
         DTVConfParser::ERROR_PARSE, 0, nullptr},
        {DTVConfParser::OFDM, "Sieben:474000:b8:T:0:1:2:3:0:92",
         DTVConfParser::ERROR_PARSE, 0, nullptr},
        {DTVConfParser::QPSK, "Acht:12000:H2:S:0:1:2:3:0:93",
         DTVConfParser::ERROR_PARSE, 0, nullptr},
        // Six skipped fields and the service id are needed.
        {DTVConfParser::OFDM, "Neun:474000:B8:T:0:1:2:3:0",
         DTVConfParser::ERROR_PARSE, 0, nullptr},
        // A record of another tuner kind is ignored without failing.
        {DTVConfParser::OFDM, "Zehn:12000:H:S:27500:1:2:3:0:94",
         DTVConfParser::OK, 0, nullptr},
        {DTVConfParser::ATSC, "Elf:474000:B8:T:0:1:2:3:0:95",
         DTVConfParser::OK, 0, nullptr},
        {DTVConfParser::QAM, "Zwoelf:474000:B8:T:0:1:2:3:0:96",
         DTVConfParser::OK, 0, nullptr},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.line);
        DTVTransportList list;
        EXPECT_EQ(Parse(c.type, QByteArray(c.line) + "\n", list), c.result);
        int channels = list.empty() ? 0 : list[0].channels.size();
        EXPECT_EQ(channels, c.channels);
        if (c.rendered && !list.empty())
        {
            EXPECT_EQ(list[0].toString(), c.rendered);
        }
    }

    DTVTransportList list;
    ASSERT_EQ(Parse(DTVConfParser::QPSK, "Vier:12000:L:S:27500:1:2:3:0:89\n"
                                         "Fuenf:12000:R:S:27500:1:2:3:0:90\n",
                    list), DTVConfParser::OK);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(int(list[0].polarity), DTVPolarity::kPolarityLeft);
    EXPECT_EQ(int(list[1].polarity), DTVPolarity::kPolarityRight);
    EXPECT_EQ(list[1].channels[0].serviceid, 90U);
    // The symbol rate of this form is not read.
    EXPECT_EQ(list[0].symbolrate, 0U);
}

TEST_F(DTVConfParserTest, AnSLineOnADVBTCardChangesNothing)
{
    DTVTransportList list;
    ASSERT_EQ(Parse(DTVConfParser::OFDM,
                    QByteArray(kDVBTLine1) + "\nX:12000:H:S:27500:1:2:3:0:94\n",
                    list), DTVConfParser::OK);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].channels.size(), 1);
}

} // namespace
