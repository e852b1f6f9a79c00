#include <gtest/gtest.h>

#include "network/urlmask.h"

TEST(MaskUrlSecrets, PasswordAndQueryMaskedUserKept)
{
    struct Case
    {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"zorv://u:secret@host/a.ts?token=abc", "zorv://u:***@host/a.ts?***"},
        {"zorv://u:secret@127.0.0.1:6543/x.ts?token=abc",
         "zorv://u:***@127.0.0.1:6543/x.ts?***"},
        {"zorv://Videos@host/a.ts", "zorv://Videos@host/a.ts"},
        {"http://host/p.m3u8?a=1#frag", "http://host/p.m3u8?***#frag"},
        {"http://host/p#frag?notquery", "http://host/p#frag?notquery"},
        {"https://u:p@w@host?x", "https://u:***@host?***"},
        {"/local/path/file?.ts", "/local/path/file?.ts"},
        {"dvd:/dev/sr0", "dvd:/dev/sr0"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MaskUrlSecrets(c.in), QString(c.out)) << c.in;
}
