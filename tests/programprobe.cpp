// SPDX-License-Identifier: MIT
// A program for tests to start: writes what it was given to $KESTROVA_PROBE_REPORT.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <unistd.h>

extern char **environ;

int main(int argc, char *argv[])
{
    // The exit code tells failures apart: 2 without a report path, 3 when the partial file cannot
    // be opened, 4 when the rename fails.
    const char *report = std::getenv("KESTROVA_PROBE_REPORT");
    if (!report)
        return 2;

    std::string text;
    for (int i = 0; i < argc; ++i)
        text += std::string("arg ") + argv[i] + "\n";
    char cwd[4096] = {};
    if (getcwd(cwd, sizeof cwd))
        text += std::string("cwd ") + cwd + "\n";
    text += "session " + std::to_string(getsid(0)) + "\n";
    text += "parent " + std::to_string(getppid()) + "\n";

    for (char **entry = environ; *entry; ++entry)
        text += std::string("env ") + *entry + "\n";

    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            const std::string entry(line);
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test. The kept line still ends in the newline fgets read.
            if (entry.rfind("SigBlk:", 0) == 0 || entry.rfind("SigIgn:", 0) == 0)
                text += entry;
        }
        std::fclose(status);
    }

    if (DIR *fds = opendir("/proc/self/fd")) {
        while (const dirent *entry = readdir(fds)) {
            // Reading the folder takes a descriptor of its own, which is left out here. The status
            // file is closed before this and the report opened after it, so neither is listed as
            // something the starter passed on.
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != dirfd(fds))
                text += std::string("fd ") + entry->d_name + "\n";
        }
        closedir(fds);
    }

    // Written whole, then renamed, so a reader never sees half a report.
    const std::string partial = std::string(report) + ".partial";
    FILE *out = std::fopen(partial.c_str(), "w");
    if (!out)
        return 3;
    std::fputs(text.c_str(), out);
    std::fclose(out);
    return std::rename(partial.c_str(), report) == 0 ? 0 : 4;
}
