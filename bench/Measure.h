#pragma once
// What every measurement of the bench shares: one clock, medians, scratch files.

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bench {

// A performance-counter reading in seconds; one clock for every process.
inline double CounterSeconds(LONGLONG count) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count) / static_cast<double>(frequency.QuadPart);
}

inline double Seconds() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return CounterSeconds(now.QuadPart);
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline std::string TempFile(const char* name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + name;
}

} // namespace bench
