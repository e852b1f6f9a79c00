// Child program for the process-runner tests. Options, in any order:
//   --argfile F   write every argument (all of argv after the program name,
//                 options included) to F, one per line
//   --appendfile F  append every argument to F, one per line, then a line
//                 "<end>": one block per run
//   --stdout      write every argument to standard output, one per line
//   --stderr T    write T and a line feed to standard error
//   --stdin F     copy standard input to F
//   --sidfile F   write "leader" to F when the child leads its own session
//                 (started detached), else "member"
//   --sleep MS    sleep that many milliseconds before exiting
//   --exit N      exit with status N (default 0)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include <unistd.h>

int main(int argc, char **argv)
{
    int exitCode = 0;
    long sleepMs = 0;

    for (int i = 1; i < argc; ++i)
    {
        auto next = [&](void) -> const char * {
            return (i + 1 < argc) ? argv[++i] : "";
        };
        if (!std::strcmp(argv[i], "--argfile"))
        {
            std::ofstream out(next());
            for (int j = 1; j < argc; ++j)
                out << argv[j] << '\n';
        }
        else if (!std::strcmp(argv[i], "--appendfile"))
        {
            std::ofstream out(next(), std::ios::app);
            for (int j = 1; j < argc; ++j)
                out << argv[j] << '\n';
            out << "<end>\n";
        }
        else if (!std::strcmp(argv[i], "--stdout"))
        {
            for (int j = 1; j < argc; ++j)
                std::cout << argv[j] << '\n';
            std::cout.flush();
        }
        else if (!std::strcmp(argv[i], "--stderr"))
        {
            std::cerr << next() << '\n';
        }
        else if (!std::strcmp(argv[i], "--stdin"))
        {
            std::ofstream out(next(), std::ios::binary);
            out << std::cin.rdbuf();
        }
        else if (!std::strcmp(argv[i], "--sidfile"))
        {
            std::ofstream out(next());
            out << (getsid(0) == getpid() ? "leader" : "member") << '\n';
        }
        else if (!std::strcmp(argv[i], "--sleep"))
        {
            sleepMs = std::atol(next());
        }
        else if (!std::strcmp(argv[i], "--exit"))
        {
            exitCode = std::atoi(next());
        }
    }

    if (sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    return exitCode;
}
