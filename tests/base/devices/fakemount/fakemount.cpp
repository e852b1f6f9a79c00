// Stand-in for the mount and unmount programs. It records how it was
// called and ends with the status the test asks for. The test calls it
// through links in a directory of its own and writes "fakemount.conf"
// there, one "key=value" a line:
//   log     file that gets the program's base name, each argument and a
//           closing "--", one per line
//   status  exit status, 0 when missing
//   table   a successful mount appends "entry" as one line to this file
//   entry
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

int main(int argc, char **argv)
{
    std::string self = argv[0];
    size_t slash = self.rfind('/');
    std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    std::string name = slash == std::string::npos ? self : self.substr(slash + 1);

    std::map<std::string, std::string> conf;
    if (FILE *f = std::fopen((dir + "/fakemount.conf").c_str(), "r"))
    {
        char line[4096];
        while (std::fgets(line, sizeof(line), f))
        {
            std::string text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            size_t eq = text.find('=');
            if (eq != std::string::npos)
                conf[text.substr(0, eq)] = text.substr(eq + 1);
        }
        std::fclose(f);
    }

    if (!conf["log"].empty())
    {
        if (FILE *f = std::fopen(conf["log"].c_str(), "a"))
        {
            std::fprintf(f, "%s\n", name.c_str());
            for (int i = 1; i < argc; ++i)
                std::fprintf(f, "%s\n", argv[i]);
            std::fprintf(f, "--\n");
            std::fclose(f);
        }
    }

    int status = std::atoi(conf["status"].c_str());
    const bool mounting = name.find("umount") == std::string::npos;
    if (status == 0 && mounting && !conf["table"].empty() &&
        !conf["entry"].empty())
    {
        if (FILE *f = std::fopen(conf["table"].c_str(), "a"))
        {
            std::fprintf(f, "%s\n", conf["entry"].c_str());
            std::fclose(f);
        }
    }
    return status;
}
