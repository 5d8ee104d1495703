// The whole-or-nothing replace: the new content is written and flushed under
// another name, then swapped in; every failure leaves the destination as it was.

#include "files/ReplaceWholeFile.h"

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

// CreateFileA as Windows documents it: CREATE_ALWAYS over an existing file
// that is hidden or system, without asking for those attributes, fails with
// ERROR_ACCESS_DENIED, and so does any write over a read-only one
// (learn.microsoft.com, CreateFileA, dwCreationDisposition). Wine replaces
// hidden and system files, and as root read-only ones too, so the rule is
// played here.
HANDLE WINAPI CreateAsWindowsDoes(LPCSTR name, DWORD access, DWORD share,
                                  LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                  HANDLE model) {
  const DWORD existing = GetFileAttributesA(name);
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if (existing != INVALID_FILE_ATTRIBUTES && disposition == CREATE_ALWAYS &&
      ((existing & kept & ~flags) != 0 || (existing & FILE_ATTRIBUTE_READONLY) != 0)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(name, access, share, security, disposition, flags, model);
}

// After a half-done swap the staged file takes the destination's attributes
// (as Microsoft documents ReplaceFileA): whichever of hidden, system or
// read-only it took, they are cleared before it is written again.
class LeftoverStagedFile : public ReplaceProtectedDestination,
                           public ::testing::WithParamInterface<DWORD> {};

TEST_P(LeftoverStagedFile, IsWrittenAgainWhateverAttributesItTook) {
  WriteBytes(Source(), "new");
  WriteBytes(Destination(), "old");
  WriteBytes(Staged(), "left by a half-done swap");
  ASSERT_TRUE(SetFileAttributesA(Staged().c_str(), GetParam()));
  const FileCallsOverride asWindows(
      FileCallsWith([](vcl::FileCalls& calls) { calls.createFile = CreateAsWindowsDoes; }));

  ReplaceWholeFile(Source(), Destination());

  EXPECT_EQ(ReadBytes(Destination()), "new");
  EXPECT_FALSE(Exists(Staged()));
}

INSTANTIATE_TEST_SUITE_P(Attributes, LeftoverStagedFile,
                         ::testing::Values(FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN,
                                           FILE_ATTRIBUTE_SYSTEM,
                                           FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                               FILE_ATTRIBUTE_SYSTEM),
                         [](const auto& param) {
                           const DWORD a = param.param;
                           return std::string(a & FILE_ATTRIBUTE_READONLY ? "ReadOnly" : "") +
                                  (a & FILE_ATTRIBUTE_HIDDEN ? "Hidden" : "") +
                                  (a & FILE_ATTRIBUTE_SYSTEM ? "System" : "");
                         });

// The same without the played rule, as the system itself does it.
TEST_F(ReplaceProtectedDestination, ReadOnlyHiddenSystemLeftoverStagedFileIsWrittenAgain) {
  WriteBytes(Source(), "new");
  WriteBytes(Destination(), "old");
  WriteBytes(Staged(), "left by a half-done swap");
  ASSERT_TRUE(SetFileAttributesA(Staged().c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                       FILE_ATTRIBUTE_SYSTEM));

  ReplaceWholeFile(Source(), Destination());

  EXPECT_EQ(ReadBytes(Destination()), "new");
  EXPECT_FALSE(Exists(Staged()));
}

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

// Names of the program's own, beside any name: a user's own "hosts.old" or
// "hosts.new" is never one of them.
TEST(OwnFileNames, AreThePrograms) {
  EXPECT_EQ(hosts::StagedName("C:\\etc\\hosts"), "C:\\etc\\hosts.vexmora-new");
  EXPECT_EQ(hosts::SetAsideName("C:\\etc\\hosts"), "C:\\etc\\hosts.vexmora-old");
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
  if (scanner == INVALID_HANDLE_VALUE) {
    scanner = CreateFileA(replacement, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  }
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

// The old file went aside, the new one could not follow, and putting the old
// one back is refused too: both stay, the box names where the old content is,
// and the next attempt puts it back under its own name.
BOOL WINAPI PutBackRefused(LPCSTR from, LPCSTR to, DWORD flags) {
  if (lstrcmpiA(from, hosts::SetAsideName(to).c_str()) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return MoveFileExA(from, to, flags);
}

TEST_F(ReplaceWholeFileTest, APutBackRefusedKeepsBothNamesTheSetAsideFileAndIsRecovered) {
  WriteBytes(Source(), "new content");
  WriteBytes(Destination(), "old content");
  std::string message;
  {
    const FileCallsOverride failing(FileCallsWith([](vcl::FileCalls& c) {
      c.replaceFile = OldSetAsideNewStuck;
      c.moveFileEx = PutBackRefused;
    }));
    message =
        Raised<vcl::EFCreateError>([&] { ReplaceWholeFile(Source(), Destination()); }).Message();
  }

  EXPECT_EQ(message, CreateErrorText(SetAside(), ERROR_UNABLE_TO_MOVE_REPLACEMENT_2));
  EXPECT_FALSE(Exists(Destination()));
  EXPECT_EQ(ReadBytes(SetAside()), "old content");
  EXPECT_EQ(ReadBytes(Staged()), "new content");

  hosts::RecoverInterruptedWrite(Destination());
  EXPECT_EQ(ReadBytes(Destination()), "old content");
  EXPECT_FALSE(Exists(SetAside()));
}

// Recovery never moves the set-aside file over a file that is there, nor
// makes up a file that never was.
TEST_F(ReplaceWholeFileTest, RecoveryLeavesAnExistingOrNeverSetAsideFileAlone) {
  WriteBytes(Destination(), "current");
  WriteBytes(SetAside(), "older");

  hosts::RecoverInterruptedWrite(Destination());
  hosts::RecoverInterruptedWrite(folder.File("never"));

  EXPECT_EQ(ReadBytes(Destination()), "current");
  EXPECT_EQ(ReadBytes(SetAside()), "older");
  EXPECT_FALSE(Exists(folder.File("never")));
}

// The DNS client or a scanner holding a file for a moment: the open, the
// check or the swap is tried again, and goes through once the file is free.
// A hold that lasts is reported as before, with the system's reason.
int sharingViolationsLeft = 0;
int attempts = 0;
DWORD waited = 0;
void WINAPI CountedSleep(DWORD milliseconds) {
  waited += milliseconds;
}
bool Busy() {
  ++attempts;
  if (sharingViolationsLeft > 0) {
    --sharingViolationsLeft;
    SetLastError(ERROR_SHARING_VIOLATION);
    return true;
  }
  return false;
}
HANDLE WINAPI BusyCreate(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE model) {
  // Only the destination, as the DNS client holds only the hosts file.
  if (std::string(name).find("destination") != std::string::npos &&
      std::string(name).find(".vexmora") == std::string::npos && Busy()) {
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(name, access, share, security, disposition, flags, model);
}
BOOL WINAPI BusyReplace(LPCSTR replaced, LPCSTR replacement, LPCSTR setAside, DWORD flags, void*,
                        void*) {
  return Busy() ? FALSE : ReplaceFileA(replaced, replacement, setAside, flags, nullptr, nullptr);
}

struct BusyCase {
  const char* label;
  vcl::FileCalls calls;
  int violations;
  bool succeeds;
  friend void PrintTo(const BusyCase& c, std::ostream* out) { *out << c.label; }
};

class BrieflyHeld : public ReplaceWholeFileTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BrieflyHeld, IsWaitedForWithinASecond) {
  const BusyCase& c = GetParam();
  WriteBytes(Source(), "new");
  WriteBytes(Destination(), "old");
  sharingViolationsLeft = c.violations;
  attempts = 0;
  waited = 0;
  vcl::FileCalls calls = c.calls;
  calls.sleep = CountedSleep;
  const FileCallsOverride busy(calls);

  if (c.succeeds) {
    ReplaceWholeFile(Source(), Destination());
    EXPECT_EQ(ReadBytes(Destination()), "new");
    EXPECT_EQ(attempts, c.violations + 1);
  } else {
    const auto error =
        Raised<vcl::EFCreateError>([&] { ReplaceWholeFile(Source(), Destination()); });
    EXPECT_EQ(error.Message(), CreateErrorText(Destination(), ERROR_SHARING_VIOLATION));
    EXPECT_EQ(ReadBytes(Destination()), "old");
    EXPECT_GT(attempts, 2) << "not tried again";
  }
  EXPECT_LE(waited, 1000u) << "each call is waited for a second at most";
  EXPECT_FALSE(Exists(Staged()));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, BrieflyHeld,
    ::testing::Values(
        BusyCase{"CheckForAMoment",
                 FileCallsWith([](vcl::FileCalls& c) { c.createFile = BusyCreate; }), 2, true},
        BusyCase{"SwapForAMoment",
                 FileCallsWith([](vcl::FileCalls& c) { c.replaceFile = BusyReplace; }), 3, true},
        BusyCase{"CheckForLong",
                 FileCallsWith([](vcl::FileCalls& c) { c.createFile = BusyCreate; }), 1000, false},
        BusyCase{"SwapForLong",
                 FileCallsWith([](vcl::FileCalls& c) { c.replaceFile = BusyReplace; }), 1000,
                 false}),
    [](const auto& param) { return std::string(param.param.label); });

} // namespace
