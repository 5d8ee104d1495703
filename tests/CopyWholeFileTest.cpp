#include "files/CopyWholeFile.h"

#include "files/ReplaceWholeFile.h"
#include "tests/Raised.h"
#include "tests/TestFiles.h"
#include "vcl/Exceptions.h"
#include "vcl/Handles.h"
#include "vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

using namespace testing_support;
using hosts::CopyWholeFile;

namespace {

// What the copy handed to the system, recorded through the stream's call seam.
struct Recorder {
  std::vector<DWORD> reads;
  std::vector<DWORD> writes;
  // Sizes are logged before the outcome is decided, so a refused allocation still appears here.
  std::vector<std::size_t> allocations;
  // Optional faults: return false to make that call fail.
  std::function<bool(std::size_t callIndex)> readSucceeds;
  // When set, this takes over the write completely: neither skipRealIo nor the real WriteFile
  // applies unless the hook does it itself. It must fill in the count of bytes done.
  std::function<BOOL(HANDLE, const void*, DWORD, DWORD*, std::size_t callIndex)> write;
  bool allocationFails = false;
  // Reads and writes report full success without touching the file or the buffer, so sizes can be
  // tested without moving the data. Seeks and flushes still go to the system.
  bool skipRealIo = false;
  bool seekFails = false;
  bool flushFails = false;
  // Counts attempts, including those that flushFails turns into failures.
  std::size_t flushes = 0;
};

// The recording functions get no context argument, so they find the running test's record through
// this pointer. They dereference it unchecked, which means stream calls may go through them only
// between the fixture's constructor body and its destructor body.
Recorder* recorder = nullptr;

BOOL WINAPI RecordingRead(HANDLE file, void* buffer, DWORD count, DWORD* done, OVERLAPPED* ov) {
  recorder->reads.push_back(count);
  // The call was logged just above, so size() - 1 is its zero-based index: the first read asks
  // about 0, the third about 2.
  if (recorder->readSucceeds && !recorder->readSucceeds(recorder->reads.size() - 1)) {
    *done = 0;
    return FALSE;
  }
  if (recorder->skipRealIo) {
    *done = count;
    return TRUE;
  }
  return ReadFile(file, buffer, count, done, ov);
}

BOOL WINAPI RecordingWrite(HANDLE file, const void* buffer, DWORD count, DWORD* done,
                           OVERLAPPED* ov) {
  recorder->writes.push_back(count);
  if (recorder->write) {
    return recorder->write(file, buffer, count, done, recorder->writes.size() - 1);
  }
  if (recorder->skipRealIo) {
    *done = count;
    return TRUE;
  }
  return WriteFile(file, buffer, count, done, ov);
}

DWORD WINAPI RecordingSeek(HANDLE file, LONG low, LONG* high, DWORD origin) {
  if (recorder->seekFails) {
    // INVALID_SET_FILE_POINTER is also a possible low half of a real position, so a caller tells
    // failure apart by the last error. The code set here also has to reappear in the exception
    // text that the seek test expects.
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  return SetFilePointer(file, low, high, origin);
}

BOOL WINAPI RecordingFlush(HANDLE file) {
  ++recorder->flushes;
  if (recorder->flushFails) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return FlushFileBuffers(file);
}

void* RecordingAllocate(std::size_t size) {
  recorder->allocations.push_back(size);
  // A null result stands for exhausted memory; otherwise the block comes from the seam's own
  // allocator, so it is a real buffer the copy can use.
  return recorder->allocationFails ? nullptr : vcl::FileCalls::HeapAllocate(size);
}

// Installs the recording calls around each test and supplies the source and destination paths.
// Neither file exists until the test writes it, which is how the missing-file cases arise.
class CopyWholeFileTest : public ::testing::Test {
protected:
  CopyWholeFileTest() : calls_(RecordingCalls()) { recorder = &record; }
  ~CopyWholeFileTest() override { recorder = nullptr; }

  // Static because it runs in the initializer list, while the fixture is still being built, and
  // needs nothing from it.
  static vcl::FileCalls RecordingCalls() {
    vcl::FileCalls calls;
    calls.readFile = RecordingRead;
    calls.writeFile = RecordingWrite;
    calls.allocate = RecordingAllocate;
    calls.setFilePointer = RecordingSeek;
    calls.flushFileBuffers = RecordingFlush;
    return calls;
  }

  std::string Source() const { return folder.File("source"); }
  std::string Destination() const { return folder.File("destination"); }

  Recorder record;
  ScratchFolder folder;

private:
  // Declared last so that it is destroyed first, while the record and the folder still exist.
  FileCallsOverride calls_;
};

// The open error text puts the path in quotes, followed by the system's message for the code.
// Callers pass the full path even where the copy was given a relative one.
std::string OpenErrorText(const std::string& path, DWORD code) {
  return "Cannot open file \"" + path + "\". " + vcl::SysErrorMessage(code);
}

// A source size with the transfer counts expected for it. Reads and writes are both compared with
// the same list, so each chunk must be written in the size it was read.
struct SizeCase {
  std::size_t size;
  std::vector<DWORD> chunks;
  // Found by GoogleTest through argument lookup, so a failing case is reported by its size and not
  // as a dump of the struct.
  friend void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.size << " bytes"; }
};

class CopySizes : public CopyWholeFileTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(CopySizes, DestinationIsByteIdenticalAndChunksAreExact) {
  const SizeCase& c = GetParam();
  const std::string content = PatternBytes(c.size);
  WriteBytes(Source(), content);

  CopyWholeFile(Source(), Destination());

  EXPECT_EQ(ReadBytes(Destination()), content);
  EXPECT_EQ(record.reads, c.chunks);
  EXPECT_EQ(record.writes, c.chunks);
  if (c.size == 0) {
    EXPECT_TRUE(record.allocations.empty()) << "an empty source takes no buffer";
  } else {
    // The buffer is no bigger than the file needs: 100 bytes for a 100-byte source, but 61440 for
    // one of 61441, which then goes through the same buffer as chunks of 61440 and 1. One
    // allocation serves the whole copy.
    EXPECT_EQ(record.allocations, std::vector<std::size_t>{std::min<std::size_t>(c.size, 61440)});
  }
  EXPECT_TRUE(CanOpenExclusively(Source()));
  EXPECT_TRUE(CanOpenExclusively(Destination()));
}

// The sizes sit on both sides of the 61440 chunk limit. An exact multiple such as 122880 must give
// two full chunks with no empty read after them, and 0 must give no transfer at all.
INSTANTIATE_TEST_SUITE_P(Sizes, CopySizes,
                         ::testing::Values(SizeCase{0, {}}, SizeCase{1, {1}}, SizeCase{100, {100}},
                                           SizeCase{61439, {61439}}, SizeCase{61440, {61440}},
                                           SizeCase{61441, {61440, 1}},
                                           SizeCase{122880, {61440, 61440}},
                                           SizeCase{3 * 61440 + 17, {61440, 61440, 61440, 17}}),
                         [](const auto& param) {
                           return "Bytes" + std::to_string(param.param.size);
                         });

// The five source bytes must not leave the remaining 199995 old ones behind them, so the existing
// file has to be cut off and not just overwritten from the start.
TEST_F(CopyWholeFileTest, LongerDestinationEndsAsLongAsTheSource) {
  WriteBytes(Source(), "short");
  WriteBytes(Destination(), PatternBytes(200000));

  CopyWholeFile(Source(), Destination());

  EXPECT_EQ(ReadBytes(Destination()), "short");
}

// Over an existing destination, and where there is none.
class MissingSource : public CopyWholeFileTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MissingSource, IsAnOpenErrorAndLeavesTheDestinationAsItWas) {
  const bool destinationExists = GetParam();
  if (destinationExists) {
    WriteBytes(Destination(), "keep me");
  }

  // The source has to be opened before the destination is created. In the other order an existing
  // destination would already be emptied, or a new empty one left behind, when this error is
  // raised.
  const auto error = Raised<vcl::EFOpenError>([&] { CopyWholeFile(Source(), Destination()); });

  EXPECT_EQ(error.Message(), OpenErrorText(Source(), ERROR_FILE_NOT_FOUND));
  EXPECT_STREQ(error.ClassName(), "EFOpenError");
  if (destinationExists) {
    EXPECT_EQ(ReadBytes(Destination()), "keep me");
  } else {
    EXPECT_FALSE(Exists(Destination()));
  }
  EXPECT_TRUE(record.reads.empty());
}

INSTANTIATE_TEST_SUITE_P(Destinations, MissingSource, ::testing::Bool(), [](const auto& param) {
  return std::string(param.param ? "OverAnExistingDestination" : "WithoutADestination");
});

TEST_F(CopyWholeFileTest, RelativeSourceIsNamedByItsFullPath) {
  // Being a local, this ends before the fixture removes its folder; Windows does not delete a
  // directory that is some process's current one.
  const CurrentDirectoryScope inFolder(folder.Path());

  const auto error = Raised<vcl::EFOpenError>([&] { CopyWholeFile("hosts", Destination()); });

  EXPECT_EQ(error.Message(), OpenErrorText(folder.Path() + "\\hosts", ERROR_FILE_NOT_FOUND));
}

// Just the exception type and the absent destination are checked here, not the system's message.
TEST_F(CopyWholeFileTest, FolderAsSourceIsAnOpenError) {
  Raised<vcl::EFOpenError>([&] { CopyWholeFile(folder.Path(), Destination()); });

  EXPECT_FALSE(Exists(Destination()));
}

TEST_F(CopyWholeFileTest, MissingDestinationFolderIsACreateError) {
  WriteBytes(Source(), "data");
  const std::string destination = folder.File("no-such-folder\\destination");

  const auto error = Raised<vcl::EFCreateError>([&] { CopyWholeFile(Source(), destination); });

  EXPECT_EQ(error.Message(), CreateErrorText(destination, ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(CanOpenExclusively(Source())) << "the source is closed again";
}

struct SameFileCase {
  const char* label;
  bool relativeSource;
  bool relativeDestination;
  friend void PrintTo(const SameFileCase& c, std::ostream* out) { *out << c.label; }
};

class SameFile : public CopyWholeFileTest, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(SameFile, IsACreateErrorAndTheFileIsUnchanged) {
  // 70000 bytes is more than one chunk, so damage past the first 61440 bytes would show up too.
  const std::string content = PatternBytes(70000);
  WriteBytes(Source(), content);
  const CurrentDirectoryScope inFolder(folder.Path());
  const std::string source = GetParam().relativeSource ? "source" : Source();
  const std::string destination = GetParam().relativeDestination ? ".\\source" : Source();

  // The source is already open when the same file is asked for as destination, so the system
  // reports a sharing violation. The names are never compared as text, and the message carries the
  // full path even for ".\source".
  const auto error = Raised<vcl::EFCreateError>([&] { CopyWholeFile(source, destination); });

  EXPECT_EQ(error.Message(), CreateErrorText(Source(), ERROR_SHARING_VIOLATION));
  EXPECT_EQ(ReadBytes(Source()), content);
  EXPECT_TRUE(CanOpenExclusively(Source()));
}

INSTANTIATE_TEST_SUITE_P(Names, SameFile,
                         ::testing::Values(SameFileCase{"SameName", false, false},
                                           SameFileCase{"RelativeSource", true, false},
                                           SameFileCase{"RelativeDestination", false, true}),
                         [](const auto& param) { return std::string(param.param.label); });

// Another program holding a file open without sharing, for the scope.
class HeldOpen {
public:
  explicit HeldOpen(const std::string& path)
      : file_(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_TRUE(file_.Valid());
  }

private:
  vcl::FileHandle file_;
};

TEST_F(CopyWholeFileTest, SourceHeldOpenElsewhereIsAnOpenError) {
  WriteBytes(Source(), "source");
  WriteBytes(Destination(), "destination");
  {
    const HeldOpen other(Source());
    const auto error = Raised<vcl::EFOpenError>([&] { CopyWholeFile(Source(), Destination()); });
    EXPECT_EQ(error.Message(), OpenErrorText(Source(), ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(ReadBytes(Destination()), "destination");
}

TEST_F(CopyWholeFileTest, DestinationHeldOpenElsewhereIsACreateError) {
  WriteBytes(Source(), "source");
  WriteBytes(Destination(), "destination");
  {
    const HeldOpen other(Destination());
    const auto error = Raised<vcl::EFCreateError>([&] { CopyWholeFile(Source(), Destination()); });
    EXPECT_EQ(error.Message(), CreateErrorText(Destination(), ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(ReadBytes(Destination()), "destination");
  EXPECT_TRUE(CanOpenExclusively(Source()));
}

struct AttributeCase {
  const char* label;
  DWORD attributes;
  friend void PrintTo(const AttributeCase& c, std::ostream* out) { *out << c.label; }
};

// Runs once per protecting attribute. The skips come before any file is made, so a skipped case
// leaves no protected file for the folder's removal to trip over.
class ProtectedDestination : public CopyWholeFileTest,
                             public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(ProtectedDestination, IsACreateErrorAndStaysUnchanged) {
  const DWORD attributes = GetParam().attributes;
  if (attributes != FILE_ATTRIBUTE_READONLY && RunningUnderWine()) {
    GTEST_SKIP() << "Wine replaces hidden and system files with CREATE_ALWAYS and "
                    "FILE_ATTRIBUTE_NORMAL, root or not; Windows refuses them";
  }
  if (attributes == FILE_ATTRIBUTE_READONLY && ReadOnlyFilesAreReplaced()) {
    GTEST_SKIP() << kReadOnlySkip;
  }
  WriteBytes(Source(), "new");
  WriteBytes(Destination(), "old");
  SetFileAttributesA(Destination().c_str(), attributes);

  const auto error = Raised<vcl::EFCreateError>([&] { CopyWholeFile(Source(), Destination()); });

  EXPECT_EQ(error.Message(), CreateErrorText(Destination(), ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadBytes(Destination()), "old");
  // The mask removes unrelated bits, such as the archive bit the system may set on a written file,
  // so that just the three protecting attributes are compared.
  const DWORD protection = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  EXPECT_EQ(GetFileAttributesA(Destination().c_str()) & protection, attributes);
  SetFileAttributesA(Destination().c_str(), FILE_ATTRIBUTE_NORMAL); // so the folder can go
}

INSTANTIATE_TEST_SUITE_P(Attributes, ProtectedDestination,
                         ::testing::Values(AttributeCase{"ReadOnly", FILE_ATTRIBUTE_READONLY},
                                           AttributeCase{"Hidden", FILE_ATTRIBUTE_HIDDEN},
                                           AttributeCase{"System", FILE_ATTRIBUTE_SYSTEM}),
                         [](const auto& param) { return std::string(param.param.label); });

TEST_F(CopyWholeFileTest, FailingReadKeepsTheWholeChunksWrittenBefore) {
  const std::string content = PatternBytes(3 * 61440 + 5);
  WriteBytes(Source(), content);
  // Calls 0 and 1 succeed and call 2 fails, so exactly two chunks, 122880 of the 184325 bytes,
  // must be in the destination. The partial file is kept, not deleted.
  record.readSucceeds = [](std::size_t call) { return call != 2; };

  const auto error = Raised<vcl::EReadError>([&] { CopyWholeFile(Source(), Destination()); });

  EXPECT_EQ(error.Message(), "Stream read error");
  EXPECT_STREQ(error.ClassName(), "EReadError");
  EXPECT_EQ(ReadBytes(Destination()), content.substr(0, 2 * 61440));
  EXPECT_TRUE(CanOpenExclusively(Source()));
  EXPECT_TRUE(CanOpenExclusively(Destination()));
}

TEST_F(CopyWholeFileTest, ShortWriteKeepsWhatReachedTheFile) {
  const std::string content = PatternBytes(3 * 61440);
  WriteBytes(Source(), content);
  // The second chunk only half fits, as on a full disk.
  record.write = [](HANDLE file, const void* buffer, DWORD count, DWORD* done,
                    std::size_t call) -> BOOL {
    // The halved write itself returns success with 30720 bytes done, so the error can come only
    // from comparing the count done with the count asked for. The destination ends at 61440 +
    // 30720 = 92160 bytes.
    return WriteFile(file, buffer, call == 1 ? count / 2 : count, done, nullptr);
  };

  const auto error = Raised<vcl::EWriteError>([&] { CopyWholeFile(Source(), Destination()); });

  EXPECT_EQ(error.Message(), "Stream write error");
  EXPECT_EQ(ReadBytes(Destination()), content.substr(0, 61440 + 30720));
  EXPECT_EQ(record.reads.size(), 2u) << "nothing is read after the failing write";
  EXPECT_TRUE(CanOpenExclusively(Source()));
  EXPECT_TRUE(CanOpenExclusively(Destination()));
}

// Here the call itself fails, unlike the short write above, yet the same exception type must
// result.
TEST_F(CopyWholeFileTest, FailedWriteCallIsAWriteError) {
  WriteBytes(Source(), PatternBytes(1000));
  record.write = [](HANDLE, const void*, DWORD, DWORD* done, std::size_t) -> BOOL {
    *done = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  };

  Raised<vcl::EWriteError>([&] { CopyWholeFile(Source(), Destination()); });

  EXPECT_EQ(ReadBytes(Destination()), "");
  EXPECT_TRUE(CanOpenExclusively(Destination()));
}

// The destination is opened and emptied before the buffer is requested, so a failed allocation
// costs the old content. The test pins this order: an empty file remains and nothing has been
// read.
TEST_F(CopyWholeFileTest, ExhaustedMemoryLeavesAnEmptyDestination) {
  WriteBytes(Source(), "content");
  WriteBytes(Destination(), "old content");
  record.allocationFails = true;

  const auto error = Raised<vcl::EOutOfMemory>([&] { CopyWholeFile(Source(), Destination()); });

  EXPECT_EQ(error.Message(), "Out of memory");
  EXPECT_STREQ(error.ClassName(), "EOutOfMemory");
  EXPECT_TRUE(Exists(Destination()));
  EXPECT_EQ(ReadBytes(Destination()), "");
  EXPECT_TRUE(record.reads.empty());
  EXPECT_TRUE(CanOpenExclusively(Source()));
  EXPECT_TRUE(CanOpenExclusively(Destination()));
}

TEST_F(CopyWholeFileTest, SourceBeyondFourGiBUsesSixtyFourBitCounts) {
  // The size is 4295028741 bytes. Cut to 32 bits it would be 61445, and the copy would stop after
  // chunks of 61440 and 5.
  const std::int64_t size = (std::int64_t{4} << 30) + 61440 + 5;
  {
    // A sparse file: the size is real, the data is not read (the seam skips I/O).
    vcl::FileHandle file(CreateFileA(Source().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.Valid());
    LARGE_INTEGER end;
    end.QuadPart = size;
    ASSERT_TRUE(SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.Get()));
  }
  record.skipRealIo = true;

  CopyWholeFile(Source(), Destination());

  // The sum needs 64 bits as well, since a DWORD total would wrap past 4 GiB.
  std::int64_t total = 0;
  for (const DWORD n : record.writes) {
    total += n;
  }
  EXPECT_EQ(total, size);
  // Rounds the division up: 69906 full chunks and a last one of 4101 bytes make 69907 reads.
  EXPECT_EQ(record.reads.size(), static_cast<std::size_t>((size + 61439) / 61440));
  EXPECT_EQ(record.reads.back(), static_cast<DWORD>(size % 61440));
  EXPECT_EQ(record.reads, record.writes);
}

// A failed seek while the source is sized must not pass for a size: as -1 it
// would ask for a buffer of every byte there is and end as "Out of memory".
TEST_F(CopyWholeFileTest, FailedSeekWhileSizingIsTheSeeksOwnError) {
  WriteBytes(Source(), "content");
  WriteBytes(Destination(), "old content");
  record.seekFails = true;

  const auto error = Raised<vcl::EOSError>([&] { CopyWholeFile(Source(), Destination()); });

  // The text must carry the seek's own code, so the last error has to be picked up before another
  // system call can replace it.
  EXPECT_EQ(error.Message(), "System Error.  Code: " + std::to_string(ERROR_NEGATIVE_SEEK) +
                                 ".\r\n" + vcl::SysErrorMessage(ERROR_NEGATIVE_SEEK));
  EXPECT_TRUE(record.allocations.empty());
  EXPECT_TRUE(record.reads.empty());
  EXPECT_TRUE(CanOpenExclusively(Source()));
  EXPECT_TRUE(CanOpenExclusively(Destination()));
}

// The in-place copy forces nothing to the disk; the whole-or-nothing replace
// flushes its staged copy once, before that copy takes the destination's place.
TEST_F(CopyWholeFileTest, OnlyTheWholeOrNothingReplaceFlushes) {
  WriteBytes(Source(), PatternBytes(70000));

  CopyWholeFile(Source(), Destination());
  EXPECT_EQ(record.flushes, 0u);
  WriteBytes(Source(), PatternBytes(70000, 2));
  hosts::ReplaceWholeFile(Source(), Destination());
  // The counter is not reset between the two calls, so this is the total for both, and the replace
  // accounts for the single flush.
  EXPECT_EQ(record.flushes, 1u);

  EXPECT_EQ(ReadBytes(Destination()), PatternBytes(70000, 2));
}

// The flush fails while the new content is still in the staged file, so the old destination
// survives and the staged file must be removed on the way out. Compare the plain copy, whose
// failures after creation leave a cut-off or empty destination.
TEST_F(CopyWholeFileTest, FailedFlushIsAWriteErrorAndLeavesTheDestinationAsItWas) {
  WriteBytes(Source(), "content");
  WriteBytes(Destination(), "old content");
  record.flushFails = true;

  const auto error =
      Raised<vcl::EWriteError>([&] { hosts::ReplaceWholeFile(Source(), Destination()); });

  EXPECT_EQ(error.Message(), "Stream write error");
  EXPECT_EQ(ReadBytes(Destination()), "old content");
  EXPECT_FALSE(Exists(hosts::StagedName(Destination())));
  EXPECT_TRUE(CanOpenExclusively(Source()));
  EXPECT_TRUE(CanOpenExclusively(Destination()));
}

} // namespace
