// The volume free-space record and its 32-bit counts.
#include <gtest/gtest.h>

#include <cstdint>

#include "system/zorvstatfs.h"

TEST(ZorvStatFsTest, StatFsStandIn)
{
    ZorvStatFs buf;
    buf.f_bsize = 77;
    EXPECT_EQ(zorvStatFs("/no/such/path/anywhere", &buf), -1);
    EXPECT_EQ(buf.f_bsize, 77);
    EXPECT_EQ(zorvStatFs("/", nullptr), -1);
    EXPECT_EQ(zorvStatFs("/", &buf), 0);
    EXPECT_GT(buf.f_bsize, 0);
    EXPECT_GT(buf.f_blocks, 0);
}

TEST(ZorvStatFsTest, LargeVolumesFitTheRecord)
{
    const uint64_t kTiB = uint64_t(1) << 40;
    struct Case
    {
        uint64_t bsize, blocks, avail;
        int32_t  expBsize;
        int64_t  totalKiB, freeKiB;    // what the record multiplies out to
    };
    const Case cases[] = {
        // Fits as it is.
        {4096, 1000, 10, 4096, 4000, 40},
        // 16 TiB and 9 TiB free in 4 KiB blocks: twice too many blocks.
        {4096, 16 * kTiB / 4096, 9 * kTiB / 4096, 16384,
         int64_t(16 * kTiB >> 10), int64_t(9 * kTiB >> 10)},
        // Only the free count is too large for 32 bits.
        {512, 1000, uint64_t(1) << 33, 512 << 3, 1000 / 8 * 4, 4 * (int64_t(1) << 30)},
    };
    for (const Case &c : cases)
    {
        ZorvStatFs buf;
        ASSERT_EQ(zorvStatFsFromCounts(c.bsize, c.blocks, c.avail, &buf), 0);
        EXPECT_EQ(buf.f_bsize, c.expBsize);
        EXPECT_EQ((int64_t(buf.f_blocks) * buf.f_bsize) >> 10, c.totalKiB);
        EXPECT_EQ((int64_t(buf.f_bavail) * buf.f_bsize) >> 10, c.freeKiB);
    }

    // An odd count loses less than one block of the new size.
    ZorvStatFs odd;
    ASSERT_EQ(zorvStatFsFromCounts(4096, (uint64_t(1) << 32) + 3, 0, &odd), 0);
    const int64_t exact = ((int64_t(1) << 32) + 3) * 4096;
    const int64_t got = int64_t(odd.f_blocks) * odd.f_bsize;
    EXPECT_LE(got, exact);
    EXPECT_LT(exact - got, odd.f_bsize);

    // No 32-bit block size holds this: refused, the record untouched.
    ZorvStatFs untouched;
    untouched.f_bsize = 77;
    EXPECT_EQ(zorvStatFsFromCounts(1 << 30, uint64_t(1) << 62, 0, &untouched), -1);
    EXPECT_EQ(untouched.f_bsize, 77);
}
