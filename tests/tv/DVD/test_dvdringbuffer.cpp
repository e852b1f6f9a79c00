#include <gtest/gtest.h>

#include "DVD/dvdringbuffer.h"

// Until disc playback exists the DVD buffer must fail visibly: never
// open, no read-ahead, a last error that says why.
TEST(DVDRingBuffer, NeverOpensAndSaysWhy)
{
    DVDRingBuffer rb("/dev/dvd");
    EXPECT_EQ(rb.GetType(), kRingBufferType_DVD);
    EXPECT_TRUE(rb.IsDVD());
    EXPECT_TRUE(rb.IsDisc());
    EXPECT_EQ(rb.DVD(), &rb);
    EXPECT_EQ(rb.BD(), nullptr);
    EXPECT_FALSE(rb.IsOpen());
    EXPECT_EQ(rb.GetFilename(), QString("/dev/dvd"));
    EXPECT_TRUE(rb.GetLastError().contains("not available"));

    rb.Start();
    EXPECT_TRUE(rb.isPaused()); // no thread was started
    char buf[16];
    EXPECT_LT(rb.Read(buf, sizeof(buf)), 0);
    EXPECT_EQ(rb.Seek(0, SEEK_SET), -1);
}
