// Measurements for script/bench. They print figures; they judge nothing.
//   vexmora_bench copy MIB RUNS          CopyWholeFile against CopyFileA, same file
//   vexmora_bench memory MIB             extra working set while copying a file
//   vexmora_bench startup RUNS EXE...    process start until its window is visible

#include "hosts/CopyWholeFile.h"
#include "vcl/Handles.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double Seconds() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string TempFile(const char* name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + name;
}

// Writes a file of the given size in 1 MiB blocks of varying bytes.
void MakeFile(const std::string& path, int mebibytes) {
  const vcl::FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  std::vector<char> block(1 << 20);
  for (int i = 0; i < mebibytes; ++i) {
    std::fill(block.begin(), block.end(), static_cast<char>(i * 31 + 7));
    DWORD written = 0;
    WriteFile(file.Get(), block.data(), static_cast<DWORD>(block.size()), &written, nullptr);
  }
}

int Copy(int mebibytes, int runs) {
  const std::string source = TempFile("vexmora-bench-source");
  const std::string destination = TempFile("vexmora-bench-destination");
  MakeFile(source, mebibytes);
  std::vector<double> ours;
  std::vector<double> system;
  for (int run = 0; run < runs; ++run) { // interleaved, so both see the same machine
    double start = Seconds();
    hosts::CopyWholeFile(source, destination);
    ours.push_back(Seconds() - start);
    start = Seconds();
    CopyFileA(source.c_str(), destination.c_str(), FALSE);
    system.push_back(Seconds() - start);
  }
  DeleteFileA(source.c_str());
  DeleteFileA(destination.c_str());
  const double oursRate = mebibytes / Median(ours);
  const double systemRate = mebibytes / Median(system);
  std::printf("copy %d MiB, median of %d: CopyWholeFile %.0f MiB/s, CopyFileA %.0f MiB/s, "
              "ratio %.2f\n",
              mebibytes, runs, oursRate, systemRate, oursRate / systemRate);
  return 0;
}

SIZE_T WorkingSet(bool peak) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return peak ? counters.PeakWorkingSetSize : counters.WorkingSetSize;
}

// Samples the working set while the copy runs, from a second thread.
struct Sampler {
  volatile bool running = true;
  SIZE_T highest = 0;
};

DWORD WINAPI Sample(void* data) {
  auto& sampler = *static_cast<Sampler*>(data);
  while (sampler.running) {
    sampler.highest = std::max(sampler.highest, WorkingSet(false));
    Sleep(1);
  }
  return 0;
}

int Memory(int mebibytes) {
  const std::string source = TempFile("vexmora-bench-memory-source");
  const std::string destination = TempFile("vexmora-bench-memory-destination");
  MakeFile(source, mebibytes);
  Sampler sampler;
  const vcl::FileHandle thread(CreateThread(nullptr, 0, Sample, &sampler, 0, nullptr));
  Sleep(200); // let the sampler settle before the idle reading
  const SIZE_T idle = WorkingSet(false);
  hosts::CopyWholeFile(source, destination);
  sampler.running = false;
  WaitForSingleObject(thread.Get(), INFINITE);
  DeleteFileA(source.c_str());
  DeleteFileA(destination.c_str());
  const SIZE_T peak = std::max(sampler.highest, idle);
  const auto kib = [](SIZE_T bytes) { return static_cast<double>(bytes) / 1024; };
  std::printf("memory while copying %d MiB: idle %.0f KiB, peak %.0f KiB, extra %.0f KiB\n",
              mebibytes, kib(idle), kib(peak), kib(peak - idle));
  return 0;
}

struct Search {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM data) noexcept {
  auto& search = *reinterpret_cast<Search*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  RECT rect{};
  GetWindowRect(window, &rect);
  if (owner == search.processId && IsWindowVisible(window) && rect.right - rect.left > 100) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

// Seconds from CreateProcess until the program shows its window.
double TimeToWindow(const std::string& exe, const std::string& folder) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string commandLine = "\"" + exe + "\"";
  const double start = Seconds();
  if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &process)) {
    std::fprintf(stderr, "cannot start %s\n", exe.c_str());
    std::exit(1);
  }
  Search search{process.dwProcessId, nullptr};
  double elapsed = -1;
  while (Seconds() - start < 60) {
    EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
      elapsed = Seconds() - start;
      break;
    }
    Sleep(1);
  }
  if (search.found != nullptr) {
    PostMessageA(search.found, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return elapsed;
}

int Startup(int runs, int count, char** programs) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  for (int p = 0; p < count; ++p) {
    TimeToWindow(programs[p], folder); // warm-up: load from disk once
  }
  // Taken in turns, so that whatever else the machine does weighs on each alike.
  std::vector<std::vector<double>> times(count);
  for (int run = 0; run < runs; ++run) {
    for (int p = 0; p < count; ++p) {
      times[p].push_back(TimeToWindow(programs[p], folder));
    }
  }
  std::vector<double> medians;
  for (int p = 0; p < count; ++p) {
    medians.push_back(Median(times[p]));
    const auto [fastest, slowest] = std::minmax_element(times[p].begin(), times[p].end());
    std::printf("start-up until the window is visible, median of %d: %s %.0f ms (%.0f to %.0f)\n",
                runs, programs[p], medians.back() * 1000, *fastest * 1000, *slowest * 1000);
  }
  for (int p = 1; p < count; ++p) {
    std::printf("start-up ratio (first / %s): %.2f\n", programs[p], medians[0] / medians[p]);
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "copy" && argc == 4) {
    return Copy(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  if (mode == "memory" && argc == 3) {
    return Memory(std::atoi(argv[2]));
  }
  if (mode == "startup" && argc >= 4) {
    return Startup(std::atoi(argv[2]), argc - 3, argv + 3);
  }
  std::fprintf(stderr, "usage: vexmora_bench copy MIB RUNS | memory MIB | startup RUNS EXE...\n");
  return 2;
}
