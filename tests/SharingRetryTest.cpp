// Which refusals a command waits out: the DNS client and scanners hold a file
// for a moment at any time, so every call that opens, checks, moves, swaps or
// deletes one of the files is tried again while it meets a sharing violation,
// within a second in all. Any other refusal is the user's to see at once.
// Played through the file-call seam on the real paths, one call refused at a
// time, with the waits counted instead of slept.

#include "commands/Commands.h"

#include "commands/DnsCache.h"
#include "files/ReplaceWholeFile.h"
#include "tests/SystemHosts.h"
#include "tests/TestFiles.h"
#include "vcl/Exceptions.h"
#include "vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

enum class Call { ReadHosts, ReadBackup, ReadReplacement, WriteCheck, Move, Swap, SetAsideDelete };
const char* const kCallNames[] = {"ReadingHosts",  "ReadingTheBackup", "ReadingTheReplacement",
                                  "WriteCheck",    "MoveIntoPlace",    "Swap",
                                  "SetAsideDelete"};

struct RetryCase {
  Call call;
  DWORD error;
  int refusals; // how many calls in a row are refused
  friend void PrintTo(const RetryCase& c, std::ostream* out) {
    *out << kCallNames[int(c.call)] << " refused " << c.refusals << " times with " << c.error;
  }
};

// The one refused call and what came of it.
struct Refusal {
  RetryCase what;
  std::string replacement; // full path
  int left = 0;
  int attempts = 0;
  DWORD waited = 0;
} refusal;

bool Is(const char* name, const std::string& path) {
  return lstrcmpiA(vcl::ExpandFileName(name).c_str(), path.c_str()) == 0;
}

bool Refused(bool isTheCall) {
  if (!isTheCall) {
    return false;
  }
  ++refusal.attempts;
  if (refusal.left == 0) {
    return false;
  }
  --refusal.left;
  SetLastError(refusal.what.error);
  return true;
}

HANDLE WINAPI RefusingCreate(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD flags, HANDLE model) {
  const bool reads = access == GENERIC_READ && disposition == OPEN_EXISTING;
  const bool checks = (access & GENERIC_WRITE) != 0 && disposition == OPEN_EXISTING;
  const Call call = refusal.what.call;
  if (Refused((call == Call::ReadHosts && reads && Is(name, SystemHostsGuard::Hosts())) ||
              (call == Call::ReadBackup && reads && Is(name, SystemHostsGuard::Backup())) ||
              (call == Call::ReadReplacement && reads && Is(name, refusal.replacement)) ||
              (call == Call::WriteCheck && checks && Is(name, SystemHostsGuard::Hosts())))) {
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(name, access, share, security, disposition, flags, model);
}

BOOL WINAPI RefusingMove(LPCSTR from, LPCSTR to, DWORD flags) {
  return Refused(refusal.what.call == Call::Move && Is(to, SystemHostsGuard::Backup()))
             ? FALSE
             : MoveFileExA(from, to, flags);
}

BOOL WINAPI RefusingReplace(LPCSTR replaced, LPCSTR replacement, LPCSTR setAside, DWORD flags,
                            void*, void*) {
  return Refused(refusal.what.call == Call::Swap && Is(replaced, SystemHostsGuard::Hosts()))
             ? FALSE
             : ReplaceFileA(replaced, replacement, setAside, flags, nullptr, nullptr);
}

BOOL WINAPI RefusingDelete(LPCSTR name) {
  return Refused(refusal.what.call == Call::SetAsideDelete &&
                 Is(name, hosts::SetAsideName(SystemHostsGuard::Hosts())))
             ? FALSE
             : DeleteFileA(name);
}

void WINAPI CountedSleep(DWORD milliseconds) {
  refusal.waited += milliseconds;
}

std::vector<std::string> shown;
void RecordMessage(const std::string& text) {
  shown.push_back(text);
}
// The file each call is about, as the box names it, and how: an open for
// reading fails to open it, the others fail to write it.
std::string NamedFile(Call call, const std::string& replacement) {
  switch (call) {
  case Call::ReadBackup:
  case Call::Move:
    return SystemHostsGuard::Backup();
  case Call::ReadReplacement:
    return replacement;
  case Call::SetAsideDelete:
    return hosts::SetAsideName(SystemHostsGuard::Hosts());
  default:
    return SystemHostsGuard::Hosts();
  }
}
bool IsAnOpen(Call call) {
  return call == Call::ReadHosts || call == Call::ReadBackup || call == Call::ReadReplacement;
}

constexpr int kBrief = 2;
constexpr int kLasting = 1000;

class RefusedCall : public ::testing::TestWithParam<RetryCase> {
protected:
  SystemHostsGuard systemHosts;
  ScratchFolder folder;
};

TEST_P(RefusedCall, IsWaitedForOnlyWhenShared) {
  const RetryCase& c = GetParam();
  const std::string original = "127.0.0.1 localhost\r\n10.0.0.8 intranet\r\n";
  const std::string replacement = "0.0.0.0 atm.youku.com\r\n";
  WriteBytes(SystemHostsGuard::Hosts(), original);
  // Without a backup the new one is moved into place; with one, it is read
  // while comparing and swapped.
  const bool backupBefore = c.call != Call::Move;
  if (backupBefore) {
    WriteBytes(SystemHostsGuard::Backup(), "older backup\r\n");
  }
  // Left by an earlier swap, holding what the backup will hold: nothing to keep.
  if (c.call == Call::SetAsideDelete) {
    WriteBytes(hosts::SetAsideName(SystemHostsGuard::Hosts()), original);
  }
  WriteBytes(folder.File("hosts"), replacement);
  refusal = Refusal{c, vcl::ExpandFileName(folder.File("hosts")), c.refusals};
  shown.clear();
  std::optional<std::string> error;
  {
    const DnsFlushOverride noFlush(NoFlush);
    const FileCallsOverride refusing(FileCallsWith([](vcl::FileCalls& calls) {
      calls.createFile = RefusingCreate;
      calls.moveFileEx = RefusingMove;
      calls.replaceFile = RefusingReplace;
      calls.deleteFile = RefusingDelete;
      calls.sleep = CountedSleep;
    }));
    const CurrentDirectoryScope in(folder.Path());
    try {
      hosts::RemoveAds(RecordMessage);
    } catch (const vcl::Exception& raised) {
      error = raised.Message();
    }
  }

  ASSERT_GE(refusal.attempts, 1) << "the call was never made";
  EXPECT_LE(refusal.waited, 1000u) << "a call is waited for a second at most";
  if (c.error == ERROR_SHARING_VIOLATION && c.refusals == kBrief) {
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(shown, std::vector<std::string>{"修改成功"});
    EXPECT_EQ(refusal.left, 0);
    EXPECT_GT(refusal.waited, 0u);
    EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), replacement);
    EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), original);
    return;
  }
  const std::string named = NamedFile(c.call, refusal.replacement);
  EXPECT_EQ(error, std::string(IsAnOpen(c.call) ? "Cannot open file \"" : "Cannot create file \"") +
                       named + "\". " + vcl::SysErrorMessage(c.error));
  if (c.error == ERROR_SHARING_VIOLATION) {
    EXPECT_GT(refusal.attempts, 2) << "not tried again";
  } else {
    EXPECT_EQ(refusal.attempts, 1) << "tried again, though only a sharing violation passes";
    EXPECT_EQ(refusal.waited, 0u);
  }
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), original);
  // Every file is checked before the first change; only a swap refused after
  // the backup was written leaves the new backup.
  const bool installRefused = c.call == Call::Swap;
  EXPECT_EQ(Exists(SystemHostsGuard::Backup()), backupBefore);
  if (backupBefore) {
    EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()),
              installRefused ? original : "older backup\r\n");
  }
}

// Every retried call, each with a sharing violation for a moment and for
// good, and with the refusals a file call really meets otherwise: access
// denied, a lock violation, and (where the call can meet it) file not found.
std::vector<RetryCase> AllRefusals() {
  std::vector<RetryCase> cases;
  for (const Call call : {Call::ReadHosts, Call::ReadBackup, Call::ReadReplacement,
                          Call::WriteCheck, Call::Move, Call::Swap, Call::SetAsideDelete}) {
    cases.push_back({call, ERROR_SHARING_VIOLATION, kBrief});
    cases.push_back({call, ERROR_SHARING_VIOLATION, kLasting});
    cases.push_back({call, ERROR_ACCESS_DENIED, kLasting});
    cases.push_back({call, ERROR_LOCK_VIOLATION, kLasting});
    // A write check or a delete that finds no file goes on without it.
    if (call != Call::WriteCheck && call != Call::SetAsideDelete) {
      cases.push_back({call, ERROR_FILE_NOT_FOUND, kLasting});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Calls, RefusedCall, ::testing::ValuesIn(AllRefusals()),
                         [](const auto& param) {
                           const RetryCase& c = param.param;
                           const std::string how =
                               c.error == ERROR_SHARING_VIOLATION
                                   ? (c.refusals == kBrief ? "SharedForAMoment" : "SharedForLong")
                               : c.error == ERROR_ACCESS_DENIED  ? "AccessDenied"
                               : c.error == ERROR_LOCK_VIOLATION ? "LockViolation"
                                                                 : "FileNotFound";
                           return std::string(kCallNames[int(c.call)]) + "_" + how;
                         });

} // namespace
