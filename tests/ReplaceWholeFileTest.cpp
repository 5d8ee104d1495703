// The whole-or-nothing replace: the new content is written and flushed under
// another name, then swapped in; every failure leaves the destination as it was.

#include "hosts/ReplaceWholeFile.h"

#include "tests/Raised.h"
#include "tests/TestFiles.h"
#include "vcl/Exceptions.h"
#include "vcl/Handles.h"
#include "vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testing_support;
using hosts::ReplaceWholeFile;

namespace {

class ReplaceWholeFileTest : public ::testing::Test {
protected:
  std::string Source() const { return folder.File("source"); }
  std::string Destination() const { return folder.File("destination"); }
  std::string Staged() const { return hosts::StagedName(Destination()); }
  std::string SetAside() const { return hosts::SetAsideName(Destination()); }

  ScratchFolder folder;
};

TEST_F(ReplaceWholeFileTest, ReplacesTheDestinationAndLeavesNothingBeside) {
  const std::string content = PatternBytes(3 * 61440 + 7);
  WriteBytes(Source(), content);
  WriteBytes(Destination(), PatternBytes(5 * 61440, 2));
  WriteBytes(Staged(), "left by a power cut");
  WriteBytes(SetAside(), "left by another");

  ReplaceWholeFile(Source(), Destination());

  EXPECT_EQ(ReadBytes(Destination()), content);
  EXPECT_EQ(ReadBytes(Source()), content);
  EXPECT_FALSE(Exists(Staged()));
  EXPECT_FALSE(Exists(SetAside()));
  EXPECT_TRUE(CanOpenExclusively(Source()));
  EXPECT_TRUE(CanOpenExclusively(Destination()));
}

TEST_F(ReplaceWholeFileTest, CreatesAMissingDestination) {
  WriteBytes(Source(), "content");

  ReplaceWholeFile(Source(), Destination());

  EXPECT_EQ(ReadBytes(Destination()), "content");
  EXPECT_FALSE(Exists(Staged()));
}

// ReplaceFileA keeps the replaced file's attributes, security descriptor and
// creation time, as the in-place rewrite did. Wine 8's ReplaceFileA gives the
// file the new content's attributes instead, so there only the content and the
// name are checked.
TEST_F(ReplaceWholeFileTest, KeepsTheDestinationsAttributes) {
  WriteBytes(Source(), "new");
  WriteBytes(Destination(), "old");
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  ASSERT_TRUE(SetFileAttributesA(Destination().c_str(), kept));

  ReplaceWholeFile(Source(), Destination());

  EXPECT_EQ(ReadBytes(Destination()), "new");
  EXPECT_FALSE(Exists(SetAside()));
  if (!RunningUnderWine()) {
    EXPECT_EQ(GetFileAttributesA(Destination().c_str()) & kept, kept);
  }
  SetFileAttributesA(Destination().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ReplaceWholeFileTest, MissingSourceIsAnOpenErrorAndWritesNothing) {
  WriteBytes(Destination(), "old");

  const auto error = Raised<vcl::EFOpenError>([&] { ReplaceWholeFile(Source(), Destination()); });

  EXPECT_EQ(error.Message(),
            "Cannot open file \"" + Source() + "\". " + vcl::SysErrorMessage(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ReadBytes(Destination()), "old");
  EXPECT_FALSE(Exists(Staged()));
}

// What refused the in-place rewrite still refuses, before anything is written.
TEST_F(ReplaceWholeFileTest, ADestinationHeldOpenElsewhereIsACreateError) {
  WriteBytes(Source(), "new");
  WriteBytes(Destination(), "old");
  {
    const vcl::FileHandle held(CreateFileA(Destination().c_str(), GENERIC_READ, 0, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.Valid());
    const auto error =
        Raised<vcl::EFCreateError>([&] { ReplaceWholeFile(Source(), Destination()); });
    EXPECT_EQ(error.Message(), CreateErrorText(Destination(), ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(ReadBytes(Destination()), "old");
  EXPECT_FALSE(Exists(Staged()));
}

TEST_F(ReplaceWholeFileTest, TheSourceItselfUnderAnotherNameIsACreateError) {
  WriteBytes(Source(), "same");
  const CurrentDirectoryScope in(folder.Path());

  const auto error = Raised<vcl::EFCreateError>([&] { ReplaceWholeFile("source", Source()); });

  EXPECT_EQ(error.Message(), CreateErrorText(Source(), ERROR_SHARING_VIOLATION));
  EXPECT_EQ(ReadBytes(Source()), "same");
  EXPECT_FALSE(Exists(hosts::StagedName(Source())));
}

class ReplaceProtectedDestination : public ReplaceWholeFileTest {};

TEST_F(ReplaceProtectedDestination, ReadOnlyIsACreateErrorAndStaysUnchanged) {
  if (ReadOnlyFilesAreReplaced()) {
    GTEST_SKIP() << kReadOnlySkip;
  }
  WriteBytes(Source(), "new");
  WriteBytes(Destination(), "old");
  SetFileAttributesA(Destination().c_str(), FILE_ATTRIBUTE_READONLY);

  const auto error = Raised<vcl::EFCreateError>([&] { ReplaceWholeFile(Source(), Destination()); });

  EXPECT_EQ(error.Message(), CreateErrorText(Destination(), ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadBytes(Destination()), "old");
  EXPECT_TRUE(GetFileAttributesA(Destination().c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(Exists(Staged()));
  SetFileAttributesA(Destination().c_str(), FILE_ATTRIBUTE_NORMAL); // so the folder can go
}

// Failures of the swap itself, through the file-call seam. Each names the file
// it is about, with the system's reason, and leaves the destination whole.
HANDLE scanner = INVALID_HANDLE_VALUE;

BOOL WINAPI RefusedReplace(LPCSTR, LPCSTR, LPCSTR, DWORD, void*, void*) {
  SetLastError(ERROR_ACCESS_DENIED); // security software refusing the change
  return FALSE;
}
// ReplaceFileA's documented partial failure: the old file went under the
// set-aside name and the new one could not follow.
BOOL WINAPI OldSetAsideNewStuck(LPCSTR replaced, LPCSTR, LPCSTR setAside, DWORD, void*, void*) {
  MoveFileExA(replaced, setAside, 0);
  SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
  return FALSE;
}
// A scanner opens the new file just as it is swapped in.
BOOL WINAPI ScannerHoldsTheStagedFile(LPCSTR replaced, LPCSTR replacement, LPCSTR setAside,
                                      DWORD flags, void*, void*) {
  scanner = CreateFileA(replacement, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
  return ReplaceFileA(replaced, replacement, setAside, flags, nullptr, nullptr);
}
BOOL WINAPI ScannerHoldsTheMovedFile(LPCSTR from, LPCSTR to, DWORD flags) {
  if (scanner == INVALID_HANDLE_VALUE) {
    scanner =
        CreateFileA(from, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  return MoveFileExA(from, to, flags);
}

struct SwapCase {
  const char* label;
  bool destinationExists;
  vcl::FileCalls calls;
  bool namesTheStagedFile;
  DWORD error;
  friend void PrintTo(const SwapCase& c, std::ostream* out) { *out << c.label; }
};

class FailedSwap : public ReplaceWholeFileTest, public ::testing::WithParamInterface<SwapCase> {
protected:
  ~FailedSwap() override {
    if (scanner != INVALID_HANDLE_VALUE) {
      CloseHandle(scanner);
      scanner = INVALID_HANDLE_VALUE;
    }
  }
};

TEST_P(FailedSwap, NamesTheRefusedFileAndLeavesTheDestinationWhole) {
  const SwapCase& c = GetParam();
  WriteBytes(Source(), "new content");
  if (c.destinationExists) {
    WriteBytes(Destination(), "old content");
  }
  std::string message;
  {
    const FileCallsOverride failing(c.calls);
    message =
        Raised<vcl::EFCreateError>([&] { ReplaceWholeFile(Source(), Destination()); }).Message();
  }

  EXPECT_EQ(message, CreateErrorText(c.namesTheStagedFile ? Staged() : Destination(), c.error));
  if (c.destinationExists) {
    EXPECT_EQ(ReadBytes(Destination()), "old content");
  } else {
    EXPECT_FALSE(Exists(Destination()));
  }
  EXPECT_FALSE(Exists(SetAside())) << "every file is back under its own name";
  EXPECT_EQ(Exists(Staged()), scanner != INVALID_HANDLE_VALUE)
      << "the new file is removed unless a scanner still holds it";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedSwap,
    ::testing::Values(
        SwapCase{"ReplaceRefused", true,
                 FileCallsWith([](vcl::FileCalls& c) { c.replaceFile = RefusedReplace; }), false,
                 ERROR_ACCESS_DENIED},
        // The box says what holds then: the replacement could not be moved in.
        SwapCase{"OldSetAsideIsPutBack", true,
                 FileCallsWith([](vcl::FileCalls& c) { c.replaceFile = OldSetAsideNewStuck; }),
                 false, ERROR_UNABLE_TO_MOVE_REPLACEMENT},
        SwapCase{"ScannerHoldsTheNewFileAsItReplaces", true, FileCallsWith([](vcl::FileCalls& c) {
                   c.replaceFile = ScannerHoldsTheStagedFile;
                 }),
                 true, ERROR_SHARING_VIOLATION},
        SwapCase{"ScannerHoldsTheNewFileAsItMoves", false,
                 FileCallsWith([](vcl::FileCalls& c) { c.moveFileEx = ScannerHoldsTheMovedFile; }),
                 true, ERROR_SHARING_VIOLATION}),
    [](const auto& param) { return std::string(param.param.label); });

} // namespace
