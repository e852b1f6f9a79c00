#include <gtest/gtest.h>

#include "Bluray/bdringbuffer.h"

TEST(BDRingBuffer, NeverOpensAndSaysWhy)
{
    BDRingBuffer rb("/media/disc");
    EXPECT_EQ(rb.GetType(), kRingBufferType_BluRay);
    EXPECT_TRUE(rb.IsBD());
    EXPECT_EQ(rb.BD(), &rb);
    EXPECT_EQ(rb.DVD(), nullptr);
    EXPECT_FALSE(rb.IsOpen());
    EXPECT_TRUE(rb.GetLastError().contains("not available"));
    EXPECT_EQ(rb.GetAvailableBuffer(), QString("N/A"));
    rb.Start();
    EXPECT_TRUE(rb.isPaused());
}
