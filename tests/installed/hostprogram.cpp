// A host program built against an installed tree only, as a program outside
// this project would be: it starts logging, opens the settings database when
// the test server is named in the environment, and parses a program
// association table from bytes in memory.
//
// Prints "programs: <count>" and, with a database, "database: connected".
// Exits non-zero on any failure.

#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QString>

#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"
#include "logger/logcontrol.h"
#include "logging/zorvlogging.h"
#include "mpeg/mpegtables.h"
#include "zorvversion.h"

namespace {

// CRC-32 of MPEG sections (polynomial 0x04C11DB7, no reflection).
uint32_t SectionCRC(const std::vector<unsigned char> &bytes)
{
    uint32_t crc = 0xffffffff;
    for (unsigned char b : bytes)
    {
        crc ^= uint32_t(b) << 24;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04c11db7 : crc << 1;
    }
    return crc;
}

// A whole PAT section: transport stream 1, programs 1 to 3 on PIDs 0x100
// to 0x102, then its CRC.
std::vector<unsigned char> PatSection(void)
{
    std::vector<unsigned char> s = {
        0x00,                   // table id: PAT
        0xb0, 0x00,             // syntax indicator, length filled in below
        0x00, 0x01,             // transport stream id
        0xc1,                   // version 0, current
        0x00, 0x00,             // section 0 of 0
    };
    for (unsigned program = 1; program <= 3; ++program)
    {
        unsigned pid = 0x100 + program - 1;
        s.insert(s.end(), {0x00, static_cast<unsigned char>(program),
                           static_cast<unsigned char>(0xe0 | (pid >> 8)),
                           static_cast<unsigned char>(pid & 0xff)});
    }
    size_t length = s.size() - 3 + 4;
    s[1] |= static_cast<unsigned char>(length >> 8);
    s[2] = static_cast<unsigned char>(length & 0xff);
    uint32_t crc = SectionCRC(s);
    s.insert(s.end(), {static_cast<unsigned char>(crc >> 24),
                       static_cast<unsigned char>(crc >> 16),
                       static_cast<unsigned char>(crc >> 8),
                       static_cast<unsigned char>(crc)});
    return s;
}

bool OpenDatabase(void)
{
    DatabaseParams params;
    params.hostName = qEnvironmentVariable("ZORV_TEST_DB_HOST");
    params.port = qEnvironmentVariable("ZORV_TEST_DB_PORT").toInt();
    params.userName = qEnvironmentVariable("ZORV_TEST_DB_USER");
    params.password = qEnvironmentVariable("ZORV_TEST_DB_PASS");
    // Every server has it; the program only needs a connection.
    params.databaseName = "mysql";
    GetZorvDB()->SetDatabaseParams(params);

    MSqlQuery query(MSqlQuery::InitCon());
    if (!query.exec("SELECT 1") || !query.next() || query.value(0).toInt() != 1)
    {
        std::fprintf(stderr, "database: no connection\n");
        return false;
    }
    std::printf("database: connected\n");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    logStart("", 0, 0, 0, LOG_INFO);
    LOG(VB_GENERAL, LOG_INFO, QString("Host program on library %1")
                                  .arg(ZORV_LIB_API_VERSION));

    int status = 0;
    if (!qEnvironmentVariable("ZORV_TEST_DB_HOST").isEmpty() && !OpenDatabase())
        status = 1;

    std::vector<unsigned char> bytes = PatSection();
    PSIPTable psip(bytes.data());
    if (psip.TableID() != TableID::PAT || psip.CalcCRC() != psip.CRC())
    {
        std::fprintf(stderr, "PAT: not a valid section\n");
        status = 1;
    }
    else
    {
        ProgramAssociationTable pat(psip);
        std::printf("programs: %u\n", pat.ProgramCount());
        if (pat.ProgramCount() != 3 || pat.FindPID(2) != 0x101)
            status = 1;
    }

    logStop();
    return status;
}
