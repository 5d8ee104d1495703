// vexmora_bench click MIB RUNS: what a click of remove-ads reads to decide, over
// hosts files of MIB MiB, beside one read of the same file and the whole write
// that would follow. Each figure is the median of RUNS, the steps taken in turns.

#include "bench/ClickBench.h"

#include "bench/Measure.h"
#include "hosts/ContentMatch.h"
#include "hosts/Crc32.h"
#include "hosts/ListLines.h"
#include "hosts/ReplaceWholeFile.h"
#include "hosts/ReplacementMarker.h"
#include "hosts/TextForm.h"
#include "vcl/Handles.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Ad lines with a Chinese comment now and then, as a user's large list has.
std::string UsersLines(int mebibytes, const char* tag) {
  std::string text = "127.0.0.1 localhost\r\n";
  const std::size_t size = static_cast<std::size_t>(mebibytes) << 20;
  for (int i = 0; text.size() < size; ++i) {
    if (i % 100 == 0) {
      text += "# \xE5\xB9\xBF\xE5\x91\x8A " + std::to_string(i) + "\r\n"; // 广告 in UTF-8
    }
    text += "0.0.0.0 ad" + std::to_string(i) + "." + tag + ".example.com\r\n";
  }
  return text;
}

std::string AsUtf16WithoutByteOrderMark(const std::string& utf8) {
  const int count =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), count);
  return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
}

std::string ListOfOurs(const std::string& lines) {
  return std::string(hosts::ReplacementMarker) +
         hosts::ChecksumLineEnd(hosts::Crc32(lines.data(), lines.size())) + lines;
}

void Write(const std::string& path, const std::string& bytes) {
  const vcl::FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The same size, its last byte another: a comparison reads it all.
std::string LastByteChanged(std::string bytes) {
  bytes.back() = bytes.back() == '\n' ? ' ' : '\n';
  return bytes;
}

void ReadOnce(const std::string& path) {
  const vcl::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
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
  static_cast<void>(hosts::SameContent(hostsFile, replacement));
  static_cast<void>(hosts::KindOfList(hostsFile));
  static_cast<void>(hosts::IsBlank(hostsFile));
  static_cast<void>(hosts::SameContent(hostsFile, backup));
}

} // namespace

int Click(int mebibytes, int runs) {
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
    Write(utf8Backup, LastByteChanged(users));
    const std::string wide = AsUtf16WithoutByteOrderMark(users);
    Write(utf16, wide);
    Write(utf16Backup, LastByteChanged(wide));
  }
  {
    const std::string ours = UsersLines(mebibytes, "ours");
    Write(replacement, ListOfOurs(UsersLines(1, "ours").substr(0, 4096)));
    Write(edited, ListOfOurs(ours) + "10.0.0.8 intranet\r\n");
    Write(extended, ListOfOurs(ours + "10.0.0.8 intranet\r\n"));
  }
  std::vector<double> read;
  std::vector<double> write;
  std::vector<double> decideUtf8;
  std::vector<double> decideUtf16;
  std::vector<double> everyLine;
  const auto time = [](std::vector<double>& into, auto&& step) {
    const double start = bench::Seconds();
    step();
    into.push_back(bench::Seconds() - start);
  };
  for (int run = 0; run < runs; ++run) {
    time(read, [&] { ReadOnce(utf8); });
    time(write, [&] { hosts::ReplaceWholeFile(utf8, written); });
    time(decideUtf8, [&] { Decide(utf8, utf8Backup, replacement); });
    time(decideUtf16, [&] { Decide(utf16, utf16Backup, replacement); });
    time(everyLine, [&] { static_cast<void>(hosts::EveryLineIsIn(edited, extended)); });
  }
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
  return 0;
}
