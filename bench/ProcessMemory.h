// SPDX-License-Identifier: MIT
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/types.h>

// A running process's memory from /proc/PID/smaps_rollup, as the benchmarks print it:
// "rss_kib pss_kib private_kib private_dirty_kib", private being Private_Clean + Private_Dirty.
inline std::string memoryFigures(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::stringstream text;
    text << rollup.rdbuf();
    const std::string s = text.str();
    const auto field = [&s](const char *name) {
        const auto at = s.find(name);
        return at == std::string::npos
                   ? -1L
                   : std::strtol(s.c_str() + at + std::strlen(name), nullptr, 10);
    };
    const long dirty = field("Private_Dirty:");
    return std::to_string(field("Rss:")) + ' ' + std::to_string(field("Pss:")) + ' ' +
           std::to_string(field("Private_Clean:") + dirty) + ' ' + std::to_string(dirty);
}
