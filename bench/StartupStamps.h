#pragma once
// Start-up steps as the measured program sees them, for script/bench. Each step
// is a performance-counter reading, which is one clock for every process on the
// machine, so the bench can set it beside the moment it started the process.
// Readings are kept in memory while the program starts (nothing slows the steps
// down) and written, a "NAME<tab>COUNT" line each, to the standard output the
// bench passes in, when the program ends.

#include <windows.h>

#include <cstdio>

namespace bench {

struct StartupStamp {
  const char* step;
  LONGLONG count;
};

inline StartupStamp stamps[32];
inline int stampCount = 0;

inline void Stamp(const char* step) {
  if (stampCount < static_cast<int>(sizeof stamps / sizeof stamps[0])) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    stamps[stampCount++] = {step, now.QuadPart};
  }
}

inline void WriteStamps() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) {
    return; // started by hand: nobody to tell
  }
  for (int i = 0; i < stampCount; ++i) {
    char line[96];
    const int length =
        std::snprintf(line, sizeof line, "%s\t%lld\n", stamps[i].step, stamps[i].count);
    DWORD written = 0;
    WriteFile(output, line, static_cast<DWORD>(length), &written, nullptr);
  }
}

} // namespace bench
