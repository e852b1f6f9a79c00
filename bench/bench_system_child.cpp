// Helper of the child-process benchmark. "emit N": N bytes to standard
// output. "stamp": the monotonic clock in ns on standard error, then exit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc >= 3 && !std::strcmp(argv[1], "emit"))
    {
        long long left = std::atoll(argv[2]);
        std::vector<char> buf(65536, 'b');
        while (left > 0)
        {
            ssize_t n = write(1, buf.data(),
                              left < (long long)buf.size() ? left : buf.size());
            if (n <= 0)
                return 1;
            left -= n;
        }
        return 0;
    }
    if (argc >= 2 && !std::strcmp(argv[1], "stamp"))
    {
        timespec ts {};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        std::fprintf(stderr, "%lld\n",
                     (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
        return 0;
    }
    return 2;
}
