// A hosts file of many megabytes: each question reads each file once and no
// further than it must, a list is compared holding only the smaller one, and
// our marker is found in any form wherever it lies, across the boundary of
// two reads too.

#include "commands/Commands.h"
#include "files/CompareFiles.h"
#include "lists/EveryLineIsIn.h"
#include "lists/ReplacementMarker.h"
#include "text/TextForm.h"

#include "tests/FailingAllocations.h"
#include "tests/SystemHosts.h"
#include "tests/TestFiles.h"
#include "vcl/Streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace testing_support;
using hosts::ListKind;

namespace {

// Every read of a file goes through here: the bytes read are counted, and
// after readsLeft reads (unless it is negative) every read fails.
std::int64_t bytesRead = 0;
int readsLeft = -1;
BOOL WINAPI CountedRead(HANDLE file, void* buffer, DWORD count, DWORD* done,
                        OVERLAPPED* overlapped) {
  if (readsLeft == 0) {
    *done = 0;
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  readsLeft -= readsLeft > 0 ? 1 : 0;
  const BOOL read = ReadFile(file, buffer, count, done, overlapped);
  bytesRead += *done;
  return read;
}

class CountedReads {
public:
  explicit CountedReads(int allowed = -1)
      : calls_(FileCallsWith([](vcl::FileCalls& calls) { calls.readFile = CountedRead; })) {
    bytesRead = 0;
    readsLeft = allowed;
  }
  std::int64_t Bytes() const { return bytesRead; }

private:
  FileCallsOverride calls_;
};

constexpr std::size_t kBlock = static_cast<std::size_t>(vcl::TStream::MaxBufSize);

std::int64_t SizeOf(const std::string& path) {
  return static_cast<std::int64_t>(ReadBytes(path).size());
}

TEST(LargeList, IsBlankReadsNoFurtherThanItsFirstCharacter) {
  const ScratchFolder folder;
  WriteBytes(folder.File("hosts"), "\r\n  x" + AdLines(4 << 20));
  const CountedReads oneRead(1);

  EXPECT_FALSE(hosts::IsBlank(folder.File("hosts")));
}

// Without a backup only a list as shipped is not backed up: a large file of
// the user's is read once, to be backed up, and not searched for our marker.
TEST(LargeList, WithoutABackupTheUsersFileIsReadOnlyToBeBackedUp) {
  const SystemHostsGuard systemHosts;
  const ScratchFolder folder;
  const DnsFlushOverride noFlush(NoFlush);
  const std::string users = AdLines(4 << 20, "user");
  WriteBytes(SystemHostsGuard::Hosts(), users);
  DeleteFileA(SystemHostsGuard::Backup().c_str());
  WriteBytes(folder.File("hosts"), ListOfOurs("0.0.0.0 atm.youku.com\r\n"));
  const CurrentDirectoryScope in(folder.Path());
  {
    const CountedReads reads;
    hosts::RemoveAds([](const std::string&) {});
    EXPECT_LT(reads.Bytes(), SizeOf(SystemHostsGuard::Backup()) + (64 << 10));
  }
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), users);
  EXPECT_TRUE(hosts::IsListAsShipped(SystemHostsGuard::Hosts()));
}

// Blank runs longer than a read: what ends them, or not, in a later block.
TEST(LargeList, IsBlankLooksAtEveryBlockUntilItsFirstCharacter) {
  const ScratchFolder folder;
  const std::string blanks = std::string(kBlock * 2 + 7, '\0') + std::string(kBlock, ' ');
  WriteBytes(folder.File("blank"), blanks);
  WriteBytes(folder.File("not blank"), blanks + "x");
  WriteBytes(folder.File("mark split"), std::string(kBlock - 1, '\n') + "\xEF\xBB\xBF\r\n");

  EXPECT_TRUE(hosts::IsBlank(folder.File("blank")));
  EXPECT_FALSE(hosts::IsBlank(folder.File("not blank")));
  EXPECT_TRUE(hosts::IsBlank(folder.File("mark split")));
}

// A question and the files it reads: it reads no more than each of them once
// (and the first line again, for the kind of a list).
struct ReadOnceCase {
  const char* label;
  std::string file;
  std::string other;
  std::function<void(const std::string& file, const std::string& other)> ask;
  friend void PrintTo(const ReadOnceCase& c, std::ostream* out) { *out << c.label; }
};

class ReadOnce : public ::testing::TestWithParam<ReadOnceCase> {};

TEST_P(ReadOnce, ReadsEachFileOnce) {
  const ScratchFolder folder;
  WriteBytes(folder.File("file"), GetParam().file);
  WriteBytes(folder.File("other"), GetParam().other);
  const std::int64_t firstLine = sizeof kMarkerLine + sizeof " CRC-32 12345678\r\n";
  const CountedReads reads;

  GetParam().ask(folder.File("file"), folder.File("other"));

  EXPECT_LE(reads.Bytes(), SizeOf(folder.File("file")) + SizeOf(folder.File("other")) + firstLine);
  EXPECT_GT(reads.Bytes(), 0) << "the question read nothing";
}

const auto kKindOfList = [](const std::string& file, const std::string&) {
  EXPECT_NE(hosts::KindOfList(file), ListKind::AsShipped);
};
const auto kEveryLineIsIn = [](const std::string& file, const std::string& other) {
  EXPECT_TRUE(hosts::EveryLineIsIn(file, other));
};
const auto kNotEveryLineIsIn = [](const std::string& file, const std::string& other) {
  EXPECT_FALSE(hosts::EveryLineIsIn(file, other));
};
const auto kSameContent = [](const std::string& file, const std::string& other) {
  EXPECT_TRUE(hosts::SameContent(file, other));
};
const std::string kUsersList = AdLines(1 << 20, "user");
const std::string kEdited = ListOfOurs(AdLines(1 << 20)) + "10.0.0.8 intranet\r\n";
const std::string kExtended = ListOfOurs(AdLines(1 << 20) + "10.0.0.8 intranet\r\n");

INSTANTIATE_TEST_SUITE_P(
    Questions, ReadOnce,
    ::testing::Values(
        ReadOnceCase{"KindOfAListNotOurs", kUsersList, "", kKindOfList},
        ReadOnceCase{"KindOfAListNotOursInUtf16", InUnits(kUsersList, 2, false, false), "",
                     kKindOfList},
        ReadOnceCase{"KindOfAnEditedList", kEdited, "", kKindOfList},
        ReadOnceCase{"KindOfAListWithOursBelowTheUsers", kUsersList + kEdited, "", kKindOfList},
        ReadOnceCase{"EveryLineOfAnEditedListInANewOne", kEdited, kExtended, kEveryLineIsIn},
        ReadOnceCase{"EveryLineOfANewListInAnEditedOne", kExtended, kEdited + kExtended,
                     kEveryLineIsIn},
        // A line of the user's that the new list lacks is known for one at
        // once, with the list held on either side.
        ReadOnceCase{"AnEditedListWithALineANewOneLacks", kEdited,
                     ListOfOurs(AdLines(1 << 20)) + "10.0.0.99 a-printer-with-a-long-name\r\n",
                     kNotEveryLineIsIn},
        ReadOnceCase{"AnEditedListWithALineAShorterNewOneLacks", kEdited,
                     ListOfOurs(AdLines(1 << 20)), kNotEveryLineIsIn},
        // Read side by side, out of step from their second line to the end.
        ReadOnceCase{
            "EveryLineOfAnEditedListInANewOneOutOfStep", kEdited,
            ListOfOurs("0.0.0.0 new.example.com\r\n" + AdLines(1 << 20) + "10.0.0.8 intranet\r\n"),
            kEveryLineIsIn},
        // Read as single bytes until the marker shows its form, in the first
        // block: what was read is read again from memory.
        ReadOnceCase{"EveryLineOfAListInUtf16WithoutAByteOrderMark",
                     InUnits(kEdited, 2, false, false), kExtended, kEveryLineIsIn},
        ReadOnceCase{"EveryLineOfTheUsersListInItself", kUsersList, kUsersList, kEveryLineIsIn},
        ReadOnceCase{"SameContent", kUsersList, kUsersList, kSameContent}),
    [](const auto& param) { return std::string(param.param.label); });

// However large the other list, only the smaller one's lines are held: a few
// kilobytes for a few lines, whichever side it is on.
TEST(LargeList, EveryLineIsInHoldsOnlyTheSmallerList) {
  const ScratchFolder folder;
  const std::string large = AdLines(4 << 20);
  WriteBytes(folder.File("large"), large);
  WriteBytes(folder.File("small"), "0.0.0.0 ad7.example.com\r\n0.0.0.0 ad11.example.com\r\n");
  const std::size_t bound = large.size() / 8; // its hashes alone would be more than this

  {
    const CountedAllocations allocations;
    EXPECT_TRUE(hosts::EveryLineIsIn(folder.File("small"), folder.File("large")));
    EXPECT_LT(allocations.Bytes(), bound);
  }
  {
    const CountedAllocations allocations;
    EXPECT_FALSE(hosts::EveryLineIsIn(folder.File("large"), folder.File("small")));
    EXPECT_LT(allocations.Bytes(), bound);
  }
}

// A line the list repeats is held once: what the comparison holds at once
// follows the distinct lines of the smaller list, at most 20 bytes each,
// however dense its lines and in whichever form, beside a single-byte line
// while it is read (three times its length while its buffer grows), and a
// read's lines.
struct DenseListCase {
  const char* label;
  std::string lines;
  int unitSize; // 1: as they are; 2: in UTF-16, each byte a character
  std::size_t distinct;
  std::size_t longestSingleByteLine;
  friend void PrintTo(const DenseListCase& c, std::ostream* out) { *out << c.label; }
};

class DenseList : public ::testing::TestWithParam<DenseListCase> {};

TEST_P(DenseList, HoldsEachDistinctLineOnce) {
  const ScratchFolder folder;
  const DenseListCase& c = GetParam();
  const auto write = [&](const char* name, const std::string& text) {
    WriteBytes(folder.File(name), c.unitSize == 1 ? text : InUnits(text, c.unitSize, false, true));
  };
  write("edited", ListOfOurs(c.lines) + "10.0.0.8 intranet\r\n");
  write("extended", ListOfOurs(c.lines + "10.0.0.8 intranet\r\n") + "10.0.0.9 printer\r\n");
  write("a line less", ListOfOurs(c.lines));
  const std::size_t bound = 20 * c.distinct + 3 * c.longestSingleByteLine + (2 << 20);

  for (const auto& [file, other, every] :
       {std::tuple{"edited", "extended", true}, std::tuple{"extended", "edited", false},
        std::tuple{"edited", "a line less", false}, std::tuple{"a line less", "edited", true}}) {
    SCOPED_TRACE(std::string(file) + " in " + other);
    const CountedAllocations allocations;
    EXPECT_EQ(hosts::EveryLineIsIn(folder.File(file), folder.File(other)), every);
    EXPECT_LT(allocations.MostHeld(), bound);
  }
}

std::string OneCharacterLines(std::size_t size) {
  std::string lines;
  for (int i = 0; lines.size() < size; ++i) {
    lines += static_cast<char>('a' + i % 26);
    lines += "\n";
  }
  return lines;
}

std::string DistinctShortLines(std::size_t count) {
  std::string lines;
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t rest = i, at = 0; at < 4; ++at, rest /= 62) {
      lines += "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[rest % 62];
    }
    lines += "\n";
  }
  return lines;
}

std::string OneGbkLine(std::size_t size) {
  std::string line;
  while (line.size() < size) {
    line += "广告";
  }
  return line + "\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DenseList,
    ::testing::Values(
        DenseListCase{"OneCharacterEach", OneCharacterLines(4 << 20), 1, 28, 90},
        DenseListCase{"OneCharacterEachInUtf16", OneCharacterLines(2 << 20), 2, 28, 0},
        DenseListCase{"DistinctAndShort", DistinctShortLines(400000), 1, 400003, 90},
        DenseListCase{"OneOfFourMebibytes", std::string(4 << 20, 'x') + "\r\n", 1, 3, 4 << 20},
        DenseListCase{"OneOfFourMebibytesInGbk", OneGbkLine(4 << 20), 1, 3, 4 << 20},
        DenseListCase{"OneOfTwoMebibytesInUtf16", std::string(2 << 20, 'x') + "\r\n", 2, 3, 0}),
    [](const auto& param) { return std::string(param.param.label); });

// Our marker line in each form, its first byte anywhere from well before the
// end of the first read to past it, so that it lies across the boundary in
// every way: found where a line begins with it, and only there.
TEST(LargeList, TheMarkerIsFoundAcrossTheBoundaryOfTwoReads) {
  const ScratchFolder folder;
  const std::string path = folder.File("hosts");
  struct Form {
    const char* name;
    int unitSize;
    bool bigEndian;
  };
  const std::string marker = std::string(kMarkerLine) + "\r\n0.0.0.0 ad.example.com\r\n";
  for (const Form form :
       {Form{"bytes", 1, false}, Form{"UTF-16LE", 2, false}, Form{"UTF-16BE", 2, true},
        Form{"UTF-32LE", 4, false}, Form{"UTF-32BE", 4, true}}) {
    const auto encoded = [&](const std::string& text) {
      return form.unitSize == 1 ? text : InUnits(text, form.unitSize, form.bigEndian, false);
    };
    const std::size_t markerBytes = encoded(kMarkerLine).size();
    for (std::size_t start = kBlock - markerBytes - 8; start <= kBlock + 8;
         start += static_cast<std::size_t>(form.unitSize)) {
      // A filler line of the right length, then ours; or the same with
      // nothing between them, the marker inside a line.
      const std::size_t fillerCharacters = start / static_cast<std::size_t>(form.unitSize) - 2;
      const std::string filler = std::string(fillerCharacters, 'x');
      SCOPED_TRACE(std::string(form.name) + ", marker at byte " + std::to_string(start));
      WriteBytes(path, encoded(filler + "\r\n" + marker));
      EXPECT_EQ(hosts::KindOfList(path), ListKind::Edited);
      WriteBytes(path, encoded(filler + "xx" + marker));
      EXPECT_EQ(hosts::KindOfList(path), ListKind::NotOurs);
    }
  }
}

// A list whose marker shows its form only far in, after the first read: its
// lines are read again in that form, and compare as text with the same lines
// in another form.
TEST(LargeList, AListWhoseFormShowsFarInIsReadInThatForm) {
  const ScratchFolder folder;
  const std::string lines = AdLines(300000, "user") + ListOfOurs(AdLines(20000));
  WriteBytes(folder.File("utf16"), InUnits(lines, 2, false, false));
  WriteBytes(folder.File("utf8"), lines);
  WriteBytes(folder.File("a line less"), lines.substr(lines.find('\n') + 1));

  EXPECT_TRUE(hosts::EveryLineIsIn(folder.File("utf16"), folder.File("utf8")));
  EXPECT_TRUE(hosts::EveryLineIsIn(folder.File("utf8"), folder.File("utf16")));
  EXPECT_FALSE(hosts::EveryLineIsIn(folder.File("utf16"), folder.File("a line less")));
}

} // namespace
