// Random sequences of remove-ads and restore clicks on the real fixed paths,
// with at most one failure armed before each click: whatever happens, the
// user's own hosts file is never lost and no success is claimed that is not so.
//
// Each sequence is drawn from its seed. A failure names the seed and the step;
// VEXMORA_SEED=<seed> replays that one sequence alone.

#include "hosts/Commands.h"

#include "hosts/DnsCache.h"
#include "hosts/HostsPaths.h"
#include "tests/SystemHosts.h"
#include "tests/TestFiles.h"
#include "vcl/Exceptions.h"
#include "vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

enum class File { System, Backup, Replacement, Other };
const char* const kFileNames[] = {"hosts", "hostsbak", "replacement", "other"};

enum class Fault { None, Open, Create, Read, Write, PartialWrite, Flush, Allocation };
const char* const kFaultNames[] = {"none",  "open",          "create", "read",
                                   "write", "partial write", "flush",  "allocation"};

struct ArmedFault {
  Fault kind = Fault::None;
  File file = File::System;
  int at = 0; // which call of that kind on that file fails, from 0
};

// The one armed failure, and what the calls have done so far in this click.
struct Injector {
  ArmedFault fault;
  std::string replacementPath; // full path of the replacement in its folder
  std::map<HANDLE, File> handles;
  std::map<std::pair<Fault, File>, int> calls;
  bool fired = false;

  File Which(const char* name) const {
    const std::string path = vcl::ExpandFileName(name);
    if (lstrcmpiA(path.c_str(), hosts::SystemHostsPath) == 0) {
      return File::System;
    }
    if (lstrcmpiA(path.c_str(), hosts::HostsBackupPath) == 0) {
      return File::Backup;
    }
    return lstrcmpiA(path.c_str(), replacementPath.c_str()) == 0 ? File::Replacement : File::Other;
  }

  // True when this call is the armed one.
  bool Strikes(Fault kind, File file) {
    const int index = calls[{kind, file}]++;
    if (fired || fault.kind != kind || fault.file != file || fault.at != index) {
      return false;
    }
    fired = true;
    return true;
  }
  bool Strikes(Fault kind, HANDLE handle) {
    const auto found = handles.find(handle);
    return Strikes(kind, found == handles.end() ? File::Other : found->second);
  }
};

Injector* injector = nullptr;

HANDLE WINAPI InjectedCreateFile(LPCSTR name, DWORD access, DWORD share,
                                 LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                 HANDLE model) {
  const File file = injector->Which(name);
  if (injector->Strikes(disposition == CREATE_ALWAYS ? Fault::Create : Fault::Open, file)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE handle = CreateFileA(name, access, share, security, disposition, flags, model);
  if (handle != INVALID_HANDLE_VALUE) {
    injector->handles[handle] = file;
  }
  return handle;
}

BOOL WINAPI InjectedRead(HANDLE handle, void* buffer, DWORD count, DWORD* done, OVERLAPPED* ov) {
  if (injector->Strikes(Fault::Read, handle)) {
    *done = 0;
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  return ReadFile(handle, buffer, count, done, ov);
}

// A full disk: part of the chunk reaches the file, then the call fails.
BOOL WINAPI InjectedWrite(HANDLE handle, const void* buffer, DWORD count, DWORD* done,
                          OVERLAPPED* ov) {
  const auto found = injector->handles.find(handle);
  const File file = found == injector->handles.end() ? File::Other : found->second;
  const bool fails = injector->Strikes(Fault::Write, file);
  const bool partial = !fails && injector->Strikes(Fault::PartialWrite, file);
  if (fails || partial) {
    if (partial) {
      WriteFile(handle, buffer, count / 2, done, ov);
    }
    *done = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return WriteFile(handle, buffer, count, done, ov);
}

BOOL WINAPI InjectedFlush(HANDLE handle) {
  if (injector->Strikes(Fault::Flush, handle)) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return FlushFileBuffers(handle);
}

void* InjectedAllocate(std::size_t size) {
  return injector->Strikes(Fault::Allocation, File::Other) ? nullptr
                                                           : vcl::FileCalls::HeapAllocate(size);
}

vcl::FileCalls InjectedCalls() {
  vcl::FileCalls calls;
  calls.createFile = InjectedCreateFile;
  calls.readFile = InjectedRead;
  calls.writeFile = InjectedWrite;
  calls.flushFileBuffers = InjectedFlush;
  calls.allocate = InjectedAllocate;
  return calls;
}

std::vector<std::string> shown;
void RecordMessage(const std::string& text) {
  shown.push_back(text);
}
bool NoFlush() noexcept {
  return true;
}

std::optional<std::string> Content(const std::string& path) {
  return Exists(path) ? std::optional<std::string>(ReadBytes(path)) : std::nullopt;
}

std::string Describe(const std::optional<std::string>& content) {
  return content ? std::to_string(content->size()) + " bytes" : "missing";
}

struct Files {
  std::optional<std::string> system, backup, replacement;
};

// Runs one sequence; returns what went wrong, or nothing.
struct Tally {
  int clicks = 0;
  int failures = 0;
};

std::string RunSequence(unsigned seed, const ScratchFolder& folder, Tally& tally) {
  std::mt19937 random(seed);
  const auto chance = [&](int n) { return static_cast<int>(random() % n); };
  // Several chunks each, so that a copy can be cut short between and inside them.
  const std::string original = PatternBytes(61440 + 1 + chance(70000), seed * 2 + 1);
  const std::string replacement = PatternBytes(61440 * 2 + chance(30000), seed * 2 + 2);
  RemovePath(SystemHostsGuard::Backup());
  WriteBytes(SystemHostsGuard::Hosts(), original);
  const std::string replacementPath = folder.File("hosts");

  std::ostringstream log;
  const int steps = 1 + chance(12);
  for (int step = 0; step < steps; ++step) {
    const bool present = chance(5) != 0;
    if (present) {
      WriteBytes(replacementPath, replacement);
    } else {
      RemovePath(replacementPath);
    }
    const bool removeAds = chance(2) == 0;
    ArmedFault fault;
    if (chance(3) != 0) {
      // Only where such a call can come: the replacement is never written, only
      // the backup is flushed, and the comparison reads in small chunks.
      fault.kind = static_cast<Fault>(1 + chance(7));
      switch (fault.kind) {
      case Fault::Open:
      case Fault::Read:
        fault.file = static_cast<File>(chance(3));
        fault.at = chance(fault.kind == Fault::Read ? 8 : 3);
        break;
      case Fault::Create:
      case Fault::Write:
      case Fault::PartialWrite:
        fault.file = chance(2) == 0 ? File::System : File::Backup;
        fault.at = fault.kind == Fault::Create ? 0 : chance(3);
        break;
      default:
        fault.file = fault.kind == Fault::Flush ? File::Backup : File::Other;
        fault.at = chance(2);
        break;
      }
    }
    log << "step " << step << ": " << (removeAds ? "remove ads" : "restore")
        << (present ? "" : ", no replacement") << ", fault " << kFaultNames[int(fault.kind)] << " "
        << kFileNames[int(fault.file)] << " #" << fault.at;

    const Files before{Content(SystemHostsGuard::Hosts()), Content(SystemHostsGuard::Backup()),
                       Content(replacementPath)};
    shown.clear();
    bool raised = false;
    Injector armed{fault, vcl::ExpandFileName(replacementPath), {}, {}, false};
    {
      injector = &armed;
      const FileCallsOverride calls(InjectedCalls());
      const CurrentDirectoryScope in(folder.Path());
      try {
        (removeAds ? hosts::RemoveAds : hosts::RestoreHosts)(RecordMessage);
      } catch (const vcl::Exception&) {
        raised = true; // the error box
      }
      injector = nullptr;
    }
    const Files after{Content(SystemHostsGuard::Hosts()), Content(SystemHostsGuard::Backup()),
                      Content(replacementPath)};
    ++tally.clicks;
    tally.failures += armed.fired ? 1 : 0;
    log << (armed.fired ? " (fired)" : "") << (raised ? ", error box" : "")
        << (shown.empty() ? "" : ", says " + shown.front()) << "; hosts " << Describe(after.system)
        << ", hostsbak " << Describe(after.backup) << "\n";

    const auto failure = [&](const std::string& what) { return what + "\n" + log.str(); };
    if (after.system != original && after.backup != original) {
      return failure("the user's original hosts file is lost");
    }
    if (raised == !shown.empty()) {
      return failure("a click must end in exactly one box");
    }
    if (armed.fired && !raised) {
      return failure("a failure was not reported");
    }
    if (!shown.empty() && shown.front() == "修改成功" && after.system != replacement) {
      return failure("修改成功 but the replacement is not installed");
    }
    if (!shown.empty() && shown.front() == "还原成功" &&
        (!after.backup || after.system != after.backup)) {
      return failure("还原成功 but the backup is not installed");
    }
    if (!shown.empty() && shown.front() == "备份文件不存在！" &&
        (before.backup || after.system != before.system)) {
      return failure("备份文件不存在！ with a backup there, or the hosts file changed");
    }
    if (after.replacement != before.replacement) {
      return failure("the replacement was changed");
    }
    if (!removeAds && after.backup != before.backup) {
      return failure("a restore changed the backup");
    }
    if (removeAds && !present && (after.system != before.system || after.backup != before.backup)) {
      return failure("remove-ads without a replacement changed a file");
    }
    if (removeAds && before.system == replacement && after.backup != before.backup) {
      return failure("remove-ads over the installed replacement changed the backup");
    }
  }
  return {};
}

TEST(BackupSequences, NoClicksAndFailuresLoseTheUsersHostsFile) {
  SystemHostsGuard systemHosts;
  ScratchFolder folder;
  const auto savedFlush = hosts::CurrentDnsCacheFlush();
  hosts::CurrentDnsCacheFlush() = NoFlush;

  unsigned first = 1;
  unsigned count = 300;
  if (const char* replay = std::getenv("VEXMORA_SEED")) {
    first = static_cast<unsigned>(std::strtoul(replay, nullptr, 10));
    count = 1;
  }
  Tally tally;
  unsigned ran = 0;
  for (unsigned seed = first; seed < first + count; ++seed, ++ran) {
    const std::string failure = RunSequence(seed, folder, tally);
    if (!failure.empty()) {
      ADD_FAILURE() << "seed " << seed << " (replay with VEXMORA_SEED=" << seed << "): " << failure;
      break;
    }
  }
  std::cout << ran << " sequences from seed " << first << ": " << tally.clicks << " clicks, "
            << tally.failures << " of them with a failure that struck\n";
  hosts::CurrentDnsCacheFlush() = savedFlush;
}

} // namespace
