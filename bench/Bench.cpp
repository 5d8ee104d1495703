// Measurements for script/bench. They print figures; they judge nothing.
//   vexmora_bench copy MIB RUNS          CopyWholeFile against CopyFileA, same file;
//                                        the program's whole write (staged copy,
//                                        flush, swap) against the system's calls
//   vexmora_bench memory MIB             extra working set while copying a file
//   vexmora_bench startup RUNS EXE...    process start until its window is visible
//   vexmora_bench click MIB RUNS         what a click reads to decide (ClickBench.cpp)
//   vexmora_bench click-questions HOSTS BACKUP NEW
//                                        one click's questions, for click's own use

#include "bench/ClickBench.h"
#include "bench/Measure.h"
#include "files/CopyWholeFile.h"
#include "files/ReplaceWholeFile.h"
#include "vcl/Handles.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using bench::CounterSeconds;
using bench::Median;
using bench::Seconds;
using bench::TempFile;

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

// The system's own way to the same result as ReplaceWholeFile: copied beside
// the destination, flushed, swapped in.
void SystemReplace(const std::string& source, const std::string& destination) {
  const std::string staged = destination + ".bench-new";
  CopyFileA(source.c_str(), staged.c_str(), FALSE);
  {
    const vcl::FileHandle file(CreateFileA(staged.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    FlushFileBuffers(file.Get());
  }
  ReplaceFileA(destination.c_str(), staged.c_str(), nullptr, 0, nullptr, nullptr);
}

using Write = void (*)(const std::string& source, const std::string& destination);

void OursCopy(const std::string& source, const std::string& destination) {
  hosts::CopyWholeFile(source, destination);
}
void SystemCopy(const std::string& source, const std::string& destination) {
  CopyFileA(source.c_str(), destination.c_str(), FALSE);
}
void OursReplace(const std::string& source, const std::string& destination) {
  hosts::ReplaceWholeFile(source, destination);
}
// The replaced file is kept by a rename: the newest earlier copy goes first,
// so the rename is what is timed.
void OursReplaceKeeping(const std::string& source, const std::string& destination) {
  DeleteFileA(hosts::EarlierCopyName(destination, 1).c_str());
  hosts::ReplaceWholeFile(source, destination, hosts::SetAsideFate{true, 0});
}

// Runs both ways in turns, so both see the same machine, and prints the rates.
void Compare(const char* what, Write ours, const char* oursName, Write system,
             const char* systemName, const std::string& source, const std::string& destination,
             int mebibytes, int runs) {
  std::vector<double> oursTimes;
  std::vector<double> systemTimes;
  for (int run = 0; run < runs; ++run) {
    double start = Seconds();
    ours(source, destination);
    oursTimes.push_back(Seconds() - start);
    start = Seconds();
    system(source, destination);
    systemTimes.push_back(Seconds() - start);
  }
  const double oursRate = mebibytes / Median(oursTimes);
  const double systemRate = mebibytes / Median(systemTimes);
  std::printf("%s %d MiB, median of %d: %s %.0f MiB/s, %s %.0f MiB/s, ratio %.2f\n", what,
              mebibytes, runs, oursName, oursRate, systemName, systemRate, oursRate / systemRate);
}

int Copy(int mebibytes, int runs) {
  const std::string source = TempFile("vexmora-bench-source");
  const std::string destination = TempFile("vexmora-bench-destination");
  MakeFile(source, mebibytes);
  Compare("copy", OursCopy, "CopyWholeFile", SystemCopy, "CopyFileA", source, destination,
          mebibytes, runs);
  Compare("whole write", OursReplace, "ReplaceWholeFile", SystemReplace,
          "CopyFileA+FlushFileBuffers+ReplaceFileA", source, destination, mebibytes, runs);
  Compare("whole write keeping the replaced file", OursReplaceKeeping, "ReplaceWholeFile keeping",
          OursReplace, "ReplaceWholeFile", source, destination, mebibytes, runs);
  for (int generation = 1; generation <= hosts::EarlierCopiesKept; ++generation) {
    DeleteFileA(hosts::EarlierCopyName(destination, generation).c_str());
  }
  DeleteFileA(source.c_str());
  DeleteFileA(destination.c_str());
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

// What one start of a program showed: seconds from CreateProcess until its
// window was visible, and the steps it stamped itself (bench/StartupStamps.h),
// in seconds from the same moment; a step stamped more than once counts at its
// last stamp.
struct StartSample {
  double visible = -1;
  std::map<std::string, double> steps;
};

std::string ReadAll(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    text.append(buffer, read);
  }
  return text;
}

void ParseSteps(const std::string& text, double start, StartSample& sample) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    end = end == std::string::npos ? text.size() : end;
    const std::string line = text.substr(begin, end - begin);
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) {
      sample.steps[line.substr(0, tab)] =
          CounterSeconds(std::atoll(line.c_str() + tab + 1)) - start;
    }
    begin = end + 1;
  }
}

StartSample StartOnce(const std::string& exe, const std::string& folder) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  CreatePipe(&readEnd, &writeEnd, &inheritable, 0);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  const vcl::FileHandle stampsIn(readEnd);
  vcl::FileHandle stampsOut(writeEnd);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = stampsOut.Get();
  PROCESS_INFORMATION process{};
  std::string commandLine = "\"" + exe + "\"";
  const double start = Seconds();
  if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      folder.c_str(), &startup, &process)) {
    std::fprintf(stderr, "cannot start %s\n", exe.c_str());
    std::exit(1);
  }
  stampsOut.Reset(); // the child's copy is the only writer left: its end is our end of file
  const vcl::KernelHandle processHandle(process.hProcess);
  const vcl::KernelHandle threadHandle(process.hThread);
  Search search{process.dwProcessId, nullptr};
  StartSample sample;
  while (Seconds() - start < 60) {
    EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
      sample.visible = Seconds() - start;
      break;
    }
    Sleep(1);
  }
  if (search.found != nullptr) {
    // Closed only once it waits for input, painted, so that its stamps include it.
    WaitForInputIdle(processHandle.Get(), 5000);
    PostMessageA(search.found, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(processHandle.Get(), 30000) != WAIT_OBJECT_0) {
    TerminateProcess(processHandle.Get(), 1);
    WaitForSingleObject(processHandle.Get(), INFINITE);
  }
  // Read once it has ended: its few lines fit in the pipe, and its end of the
  // pipe is closed now, so the read cannot wait for ever.
  const std::string stamps = ReadAll(stampsIn.Get());
  ParseSteps(stamps, start, sample);
  return sample;
}

// The steps in the order they happen, each with its median over the runs.
std::vector<std::pair<std::string, double>> MedianSteps(const std::vector<StartSample>& samples) {
  std::map<std::string, std::vector<double>> byStep;
  for (const StartSample& sample : samples) {
    for (const auto& [step, seconds] : sample.steps) {
      byStep[step].push_back(seconds);
    }
  }
  std::vector<std::pair<std::string, double>> steps;
  for (const auto& [step, values] : byStep) {
    steps.emplace_back(step, Median(values));
  }
  std::sort(steps.begin(), steps.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  return steps;
}

double StepOf(const std::vector<std::pair<std::string, double>>& steps, const std::string& name) {
  for (const auto& [step, seconds] : steps) {
    if (step == name) {
      return seconds;
    }
  }
  return -1;
}

std::string BaseName(const std::string& path) {
  return path.substr(path.find_last_of("\\/") + 1);
}

// Each program's steps, and where one program's time over another goes: step by
// step, the difference of the two medians' increments.
void PrintSteps(int count, char** programs, const std::vector<std::vector<StartSample>>& samples) {
  std::vector<std::vector<std::pair<std::string, double>>> steps;
  for (int p = 0; p < count; ++p) {
    steps.push_back(MedianSteps(samples[p]));
    if (steps.back().empty()) {
      continue;
    }
    std::printf("  %s, steps (median ms after CreateProcess):", BaseName(programs[p]).c_str());
    for (const auto& [step, seconds] : steps.back()) {
      std::printf(" %s %.1f;", step.c_str(), seconds * 1000);
    }
    std::printf("\n");
  }
  // The first program that stamps its steps, over each other one.
  int first = 0;
  while (first < count && steps[first].empty()) {
    ++first;
  }
  for (int q = first + 1; q < count; ++q) {
    if (steps[q].empty()) {
      continue;
    }
    std::printf("  %s over %s, step by step (ms):", BaseName(programs[first]).c_str(),
                BaseName(programs[q]).c_str());
    double previousFirst = 0;
    double previousOther = 0;
    for (const auto& [step, seconds] : steps[first]) {
      const double other = StepOf(steps[q], step);
      if (other < 0) {
        continue; // a step the other does not take counts in the next one
      }
      std::printf(" %s %+.1f;", step.c_str(),
                  ((seconds - previousFirst) - (other - previousOther)) * 1000);
      previousFirst = seconds;
      previousOther = other;
    }
    std::printf("\n");
  }
}

int Startup(int runs, int count, char** programs) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  for (int p = 0; p < count; ++p) {
    StartOnce(programs[p], folder); // warm-up: load from disk once
  }
  // Taken in turns, so that whatever else the machine does weighs on each alike.
  std::vector<std::vector<StartSample>> samples(count);
  for (int run = 0; run < runs; ++run) {
    for (int p = 0; p < count; ++p) {
      samples[p].push_back(StartOnce(programs[p], folder));
    }
  }
  std::vector<double> medians;
  for (int p = 0; p < count; ++p) {
    std::vector<double> times;
    for (const StartSample& sample : samples[p]) {
      times.push_back(sample.visible);
    }
    medians.push_back(Median(times));
    const auto [fastest, slowest] = std::minmax_element(times.begin(), times.end());
    std::printf("start-up until the window is visible, median of %d: %s %.0f ms (%.0f to %.0f)\n",
                runs, BaseName(programs[p]).c_str(), medians.back() * 1000, *fastest * 1000,
                *slowest * 1000);
  }
  for (int p = 1; p < count; ++p) {
    std::printf("start-up ratio (%s / %s): %.2f\n", BaseName(programs[0]).c_str(),
                BaseName(programs[p]).c_str(), medians[0] / medians[p]);
  }
  PrintSteps(count, programs, samples);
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
  if (mode == "click" && argc == 4) {
    return Click(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  if (mode == "click-questions" && argc == 5) {
    return ClickQuestions(argv[2], argv[3], argv[4]);
  }
  if (mode == "startup" && argc >= 4) {
    return Startup(std::atoi(argv[2]), argc - 3, argv + 3);
  }
  std::fprintf(
      stderr,
      "usage: vexmora_bench copy MIB RUNS | memory MIB | click MIB RUNS | startup RUNS EXE...\n");
  return 2;
}
