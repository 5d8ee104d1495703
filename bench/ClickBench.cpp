// vexmora_bench click MIB RUNS: what a click of remove-ads reads to decide, over
// hosts files of MIB MiB, beside one read of the same file and the whole write
// that would follow. Each figure is the median of RUNS, the steps taken in turns.
// Then the same for lists of the densest lines, each click's questions asked in
// a process of its own, whose peak memory is the click's.

#include "bench/ClickBench.h"

#include "bench/Measure.h"
#include "files/CompareFiles.h"
#include "files/ReplaceWholeFile.h"
#include "lists/Crc32.h"
#include "lists/EveryLineIsIn.h"
#include "lists/ReplacementMarker.h"
#include "text/TextForm.h"
#include "vcl/Handles.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Ad lines with a Chinese comment now and then, as a user's large list has.
std::string UsersLines(int mebibytes, const char* tag) {
  std::string text = "127.0.0.1 localhost\r\n";
  // Widened before the shift, so the product is formed in size_t: 2 gives 2,097,152 bytes.
  const std::size_t size = static_cast<std::size_t>(mebibytes) << 20;
  // The size is tested before each round, so the text ends on a whole line and passes the size by
  // less than one round's lines.
  for (int i = 0; text.size() < size; ++i) {
    if (i % 100 == 0) {
      text += "# \xE5\xB9\xBF\xE5\x91\x8A " + std::to_string(i) + "\r\n"; // 广告 in UTF-8
    }
    // The number makes each entry distinct, and the tag keeps two lists apart:
    // ad7.user.example.com is never an entry of a list built with "ours".
    text += "0.0.0.0 ad" + std::to_string(i) + "." + tag + ".example.com\r\n";
  }
  return text;
}

// The first call only counts the UTF-16 units, the second fills a buffer of just that size. Given
// an explicit length, neither adds a terminator, and nothing here puts a mark in front.
std::string AsUtf16WithoutByteOrderMark(const std::string& utf8) {
  const int count =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), count);
  // Built with an explicit length because the bytes hold zeros: "a" becomes 61 00.
  return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
}

std::string ListOfOurs(const std::string& lines) {
  // The checksum covers only the lines passed in. A line appended to the result is therefore
  // outside it, which is how the callers make an edited list; passing the same line inside gives a
  // list whose checksum matches.
  return std::string(hosts::ReplacementMarker) +
         hosts::ChecksumLineEnd(hosts::Crc32(lines.data(), lines.size())) + lines;
}

void Write(const std::string& path, const std::string& bytes) {
  const vcl::FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  // One call writes everything, so the content must fit a DWORD count. The explicit size also
  // carries the zero bytes of UTF-16 text.
  WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The same size, its last byte another: a comparison reads it all.
std::string LastByteChanged(std::string bytes) {
  // Needs a string that is not empty. In UTF-8 the closing 0D 0A becomes 0D 20; in UTF-16 the
  // closing 0A 00 becomes 0A 0A, since the last byte there is the high half of the line feed.
  bytes.back() = bytes.back() == '\n' ? ' ' : '\n';
  return bytes;
}

void ReadOnce(const std::string& path) {
  const vcl::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // The chunk size is repeated in the label of this row in Click; change both together.
  std::vector<char> chunk(61440);
  DWORD read = 0;
  while (ReadFile(file.Get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr) &&
         read > 0) {
  }
}

// What remove-ads asks of a system file that is not the replacement, with a
// backup beside it: every question RemoveAds asks of it, each answered in full.
void Decide(const std::string& hostsFile, const std::string& backup,
            const std::string& replacement) {
  // The answers are dropped: only the time and memory spent on them count. No answer cuts the
  // sequence short, so each call is made whatever the one before it said.
  static_cast<void>(hosts::SameContent(hostsFile, replacement));
  static_cast<void>(hosts::KindOfList(hostsFile));
  static_cast<void>(hosts::IsBlank(hostsFile));
  static_cast<void>(hosts::SameContent(hostsFile, backup));
}

// An edited list of ours and the same extended by a line, of lines as dense
// as they come.
struct Density {
  const char* name;
  std::string (*lines)(std::size_t size);
};

std::string OneCharacterLines(std::size_t size) {
  std::string lines;
  // Three bytes a line, so 1 MiB takes 349,526 lines, yet only 26 different ones: many lines,
  // nearly all repeats.
  for (int i = 0; lines.size() < size; ++i) {
    lines += static_cast<char>('a' + i % 26);
    lines += "\r\n";
  }
  return lines;
}

// Four characters of 62, each line once: 14.8 million of them at most.
std::string DistinctShortLines(std::size_t size) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string lines;
  for (std::size_t i = 0; lines.size() < size; ++i) {
    // Writes i in base 62, lowest digit first: 0 gives "0000", 1 gives "1000", 62 gives "0100". At
    // five bytes a line the distinct ones fill about 70 MiB; past that the digits wrap and lines
    // repeat from "0000".
    for (std::size_t rest = i, at = 0; at < 4; ++at, rest /= 62) {
      lines += digits[rest % 62];
    }
    lines += "\n";
  }
  return lines;
}

std::string OneGbkLine(std::size_t size) {
  std::string line;
  line.reserve(size + 2);
  // Four bytes a round, so 1 MiB is 262,144 repeats with no line break until the very end.
  while (line.size() < size) {
    line += "\xB9\xE3\xB8\xE6"; // 广告 in GBK
  }
  return line + "\r\n";
}

const Density kDensities[] = {{"one-character lines", OneCharacterLines},
                              {"distinct 4-character lines", DistinctShortLines},
                              {"one line of GBK text", OneGbkLine}};

std::string Output(const std::string& commandLine) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  CreatePipe(&readEnd, &writeEnd, &inherited, 0);
  const vcl::KernelHandle reading(readEnd);
  vcl::KernelHandle writing(writeEnd);
  // Both ends were created inheritable; the child is to get the writing end alone.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  // The child's error messages go straight to this program's own error stream, so they never mix
  // with the figures read from the pipe.
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // CreateProcessA takes a writable command line, so it gets a copy. With no application name
  // given, the program is found from the first word of that line, which is why the caller quotes
  // the path.
  std::string line = commandLine;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "cannot start %s\n", commandLine.c_str());
    std::exit(1);
  }
  // Must come before the reading: while this process still held a writing end, the loop below
  // would never see the end of the pipe.
  writing.Reset();
  const vcl::KernelHandle processHandle(process.hProcess);
  const vcl::KernelHandle threadHandle(process.hThread);
  std::string text;
  char buffer[256];
  DWORD read = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    text.append(buffer, read);
  }
  // Waited for only after the pipe is drained, so a child with more to say than the pipe holds
  // cannot block against this wait.
  WaitForSingleObject(process.hProcess, INFINITE);
  return text;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

} // namespace

// One click's questions, as a process of its own: seconds, then the peak
// working set in bytes. (Wine keeps no true count of private memory, so none
// is given.)
int ClickQuestions(const std::string& hostsFile, const std::string& backup,
                   const std::string& replacement) {
  // The clock starts inside the new process, so the cost of starting it is not in the figure.
  const double start = bench::Seconds();
  Decide(hostsFile, backup, replacement);
  const bool every = hosts::EveryLineIsIn(hostsFile, replacement);
  const double seconds = bench::Seconds() - start;
  // The peak covers the whole life of the process. Asked in the parent, it would show the large
  // lists built there instead of the questions.
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  // DenseRows reads this line back with sscanf, three values in this order; change the two
  // together.
  std::printf("%.6f %.0f %d\n", seconds, static_cast<double>(counters.PeakWorkingSetSize),
              every ? 1 : 0);
  return 0;
}

namespace {

void DenseRows(int mebibytes, int runs, const std::string& folder) {
  char self[MAX_PATH];
  // The child is this same program, started in its click-questions mode.
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string edited = folder + "dense-edited";
  const std::string backup = folder + "dense-backup";
  const std::string extended = folder + "dense-extended";
  const std::string copy = folder + "dense-copy";
  const std::string written = folder + "dense-written";
  Write(backup, "127.0.0.1 localhost\r\n");
  const std::size_t size = static_cast<std::size_t>(mebibytes) << 20;
  for (const Density& density : kDensities) {
    {
      // Scoped so that the lists, each of the full size, are freed before anything is timed.
      const std::string lines = density.lines(size);
      // The extra line comes after the checksum was taken here, and is counted in it in the next
      // file. Both hold the same lines, so the answer expected from EveryLineIsIn is yes.
      Write(edited, ListOfOurs(lines) + "10.0.0.8 intranet\r\n");
      Write(extended, ListOfOurs(lines + "10.0.0.8 intranet\r\n"));
    }
    std::vector<double> asked;
    std::vector<double> copied;
    std::vector<double> whole;
    double peakWorkingSet = 0;
    bool every = true;
    for (int run = 0; run < runs; ++run) {
      double seconds = 0;
      double workingSet = 0;
      int everyLine = 0;
      const std::string output = Output(Quoted(self) + " click-questions " + Quoted(edited) + " " +
                                        Quoted(backup) + " " + Quoted(extended));
      if (std::sscanf(output.c_str(), "%lf %lf %d", &seconds, &workingSet, &everyLine) != 3) {
        std::fprintf(stderr, "click-questions said: %s\n", output.c_str());
        std::exit(1);
      }
      asked.push_back(seconds);
      // Times are reduced to a median, but memory keeps the highest run, and a single run
      // answering no is enough to turn the printed verdict.
      peakWorkingSet = std::max(peakWorkingSet, workingSet);
      every = every && everyLine == 1;
      double start = bench::Seconds();
      CopyFileA(edited.c_str(), copy.c_str(), FALSE);
      copied.push_back(bench::Seconds() - start);
      start = bench::Seconds();
      hosts::ReplaceWholeFile(edited, written);
      whole.push_back(bench::Seconds() - start);
    }
    const double mib = 1024.0 * 1024.0;
    std::printf("click %d MiB of %s, median of %d: the click's questions %.0f ms (%s), CopyFileA "
                "%.0f ms, the whole write %.0f ms (%.2f of it); peak working set %.0f MiB\n",
                mebibytes, density.name, runs, bench::Median(asked) * 1000,
                every ? "every line in the new list" : "A LINE MISSED",
                bench::Median(copied) * 1000, bench::Median(whole) * 1000,
                bench::Median(asked) / bench::Median(whole), peakWorkingSet / mib);
  }
  for (const std::string& path : {edited, backup, extended, copy, written}) {
    DeleteFileA(path.c_str());
  }
}

} // namespace

int Click(int mebibytes, int runs) {
  // Not a directory but a prefix: the temporary folder followed by the start of a file name, to
  // which each name below is added.
  const std::string folder = bench::TempFile("vexmora-bench-click-");
  const std::string utf8 = folder + "utf8";
  const std::string utf8Backup = folder + "utf8-backup";
  const std::string utf16 = folder + "utf16";
  const std::string utf16Backup = folder + "utf16-backup";
  const std::string replacement = folder + "replacement";
  const std::string edited = folder + "edited";
  const std::string extended = folder + "extended";
  const std::string written = folder + "written";
  {
    const std::string users = UsersLines(mebibytes, "user");
    Write(utf8, users);
    // Same length and same bytes up to the last, so the comparison with the backup cannot be
    // settled early.
    Write(utf8Backup, LastByteChanged(users));
    const std::string wide = AsUtf16WithoutByteOrderMark(users);
    Write(utf16, wide);
    Write(utf16Backup, LastByteChanged(wide));
  }
  {
    const std::string ours = UsersLines(mebibytes, "ours");
    // A short list, its 4,096 bytes usually cut within a line; the checksum is taken after the cut
    // and so matches what is written.
    Write(replacement, ListOfOurs(UsersLines(1, "ours").substr(0, 4096)));
    Write(edited, ListOfOurs(ours) + "10.0.0.8 intranet\r\n");
    Write(extended, ListOfOurs(ours + "10.0.0.8 intranet\r\n"));
  }
  std::vector<double> read;
  std::vector<double> write;
  std::vector<double> decideUtf8;
  std::vector<double> decideUtf16;
  std::vector<double> everyLine;
  // Takes the step as a callable, so that only the call itself lies between the two clock
  // readings.
  const auto time = [](std::vector<double>& into, auto&& step) {
    const double start = bench::Seconds();
    step();
    into.push_back(bench::Seconds() - start);
  };
  // Each run goes through all five steps, so a slow spell of the machine falls on all of them and
  // the ratios stay comparable.
  for (int run = 0; run < runs; ++run) {
    time(read, [&] { ReadOnce(utf8); });
    time(write, [&] { hosts::ReplaceWholeFile(utf8, written); });
    time(decideUtf8, [&] { Decide(utf8, utf8Backup, replacement); });
    time(decideUtf16, [&] { Decide(utf16, utf16Backup, replacement); });
    time(everyLine, [&] { static_cast<void>(hosts::EveryLineIsIn(edited, extended)); });
  }
  // The divisor of every row, so the row for the whole write itself shows 1.00.
  const double whole = bench::Median(write);
  const auto row = [&](const char* what, const std::vector<double>& times) {
    std::printf("click %d MiB, median of %d: %s %.1f ms, %.2f of the whole write\n", mebibytes,
                runs, what, bench::Median(times) * 1000, bench::Median(times) / whole);
  };
  row("one read (61,440-byte chunks)", read);
  row("the whole write (ReplaceWholeFile)", write);
  row("deciding, a UTF-8 file not ours", decideUtf8);
  row("deciding, the same in UTF-16 without a byte-order mark", decideUtf16);
  row("EveryLineIsIn, an edited list of ours against a new one", everyLine);
  for (const std::string& path :
       {utf8, utf8Backup, utf16, utf16Backup, replacement, edited, extended, written}) {
    DeleteFileA(path.c_str());
  }
  // Works under the same prefix, with "dense-" in its names, and removes its own files.
  DenseRows(mebibytes, runs, folder);
  return 0;
}
