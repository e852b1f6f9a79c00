// Stand-in for a wake-on-LAN command in the core-context tests:
//   wakecmd LOGFILE GATEFILE [ARG...]
// appends one line to LOGFILE with the remaining arguments joined by '|'
// (so that blanks inside an argument show), then waits, at most ten
// seconds, until GATEFILE exists.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;

    {
        std::ofstream log(argv[1], std::ios::app);
        std::string line;
        for (int i = 3; i < argc; ++i)
        {
            if (i > 3)
                line += '|';
            line += argv[i];
        }
        log << line << '\n';
    }

    for (int waited = 0; waited < 10000; waited += 10)
    {
        if (::access(argv[2], F_OK) == 0)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 1;
}
