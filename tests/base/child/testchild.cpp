// Child program for the process-runner tests. Options, in any order:
//   --argfile F   write every argument (all of argv after the program name,
//                 options included) to F, one per line
//   --argfile0 F  the same, each argument followed by a zero byte
//   --appendfile F  append every argument to F, one per line, then a line
//                 "<end>": one block per run
//   --stdout      write every argument to standard output, one per line
//   --stderr T    write T and a line feed to standard error
//   --stdin F     copy standard input to F
//   --sidfile F   write "leader" to F when the child leads its own session
//                 (started detached), else "member"
//   --sleep MS    sleep that many milliseconds before exiting
//   --exit N      exit with status N (default 0)
//   --echo        copy standard input to standard output
//   --chunks N MS write N lines "chunk<k>" to standard output, pausing MS
//                 milliseconds after each
//   --emit BYTES  write that many bytes to standard output
//   --ignoreterm  ignore SIGTERM from here on
//   --fdfile F    write the open descriptor numbers to F, one per line
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include <csignal>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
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
        else if (!std::strcmp(argv[i], "--argfile0"))
        {
            std::ofstream out(next(), std::ios::binary);
            for (int j = 1; j < argc; ++j)
                out << argv[j] << '\0';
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
        else if (!std::strcmp(argv[i], "--echo"))
        {
            std::vector<char> buf(65536);
            ssize_t n;
            while ((n = read(0, buf.data(), buf.size())) > 0)
            {
                for (ssize_t done = 0; done < n; )
                {
                    ssize_t w = write(1, buf.data() + done, n - done);
                    if (w <= 0)
                        return 3;
                    done += w;
                }
            }
        }
        else if (!std::strcmp(argv[i], "--chunks"))
        {
            int count = std::atoi(next());
            long pause = std::atol(next());
            for (int k = 0; k < count; ++k)
            {
                std::string line = "chunk" + std::to_string(k) + "\n";
                if (write(1, line.data(), line.size()) < 0)
                    return 3;
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            }
        }
        else if (!std::strcmp(argv[i], "--emit"))
        {
            long long left = std::atoll(next());
            std::vector<char> buf(65536, 'z');
            while (left > 0)
            {
                ssize_t w = write(1, buf.data(),
                                  left < (long long)buf.size() ? left : buf.size());
                if (w <= 0)
                    return 3;
                left -= w;
            }
        }
        else if (!std::strcmp(argv[i], "--ignoreterm"))
        {
            std::signal(SIGTERM, SIG_IGN);
        }
        else if (!std::strcmp(argv[i], "--fdfile"))
        {
            const char *path = next();
            std::set<int> fds;
            DIR *dir = opendir("/proc/self/fd");
            int own = dir ? dirfd(dir) : -1;
            while (dir)
            {
                dirent *entry = readdir(dir);
                if (!entry)
                    break;
                if (entry->d_name[0] == '.')
                    continue;
                int fd = std::atoi(entry->d_name);
                if (fd != own)
                    fds.insert(fd);
            }
            if (dir)
                closedir(dir);
            std::ofstream out(path);
            for (int fd : fds)
                out << fd << '\n';
        }
    }

    if (sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    return exitCode;
}
