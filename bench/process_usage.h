// The process's CPU time and peak memory, and the summaries the benchmarks print.
#pragma once

#ifdef _WIN32
#include <windows.h>
// psapi.h uses the types of windows.h.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <vector>

namespace velmora::bench {

#ifdef _WIN32

// User plus system CPU time of the whole process so far, in seconds.
inline double cpu_seconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ticks = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;  // 100 ns units
}

// The most memory the process has held in its working set, in MiB.
inline double peak_resident_mib() {
    PROCESS_MEMORY_COUNTERS counters{};
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

// Page faults the process has taken so far (Windows does not tell first touches apart).
inline long minor_page_faults() {
    PROCESS_MEMORY_COUNTERS counters{};
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<long>(counters.PageFaultCount);
}

#else

// User plus system CPU time of the whole process so far, in seconds.
inline double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The most resident memory the process has held, in MiB (Linux reports ru_maxrss in KiB).
inline double peak_resident_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Page faults the process has taken so far that needed no disk read (first touches of memory).
inline long minor_page_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

#endif

// The value below which `fraction` of `values` lie (nearest rank); `values` is reordered.
inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank),
                     values.end());
    return values[rank];
}

}  // namespace velmora::bench
