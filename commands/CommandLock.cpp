#include "commands/CommandLock.h"

#include "vcl/Application.h"
#include "vcl/SysUtils.h"
#include "vcl/WhileAnswering.h"

namespace hosts {

namespace {
// Made by whichever copy comes first. A mutex of another program's whose
// security refuses making it over may still let us wait on it; an object of
// another kind under the name refuses both (error 6).
HANDLE MadeOrOpened() {
  const HANDLE made = CreateMutexA(nullptr, FALSE, CommandLockName);
  if (made != nullptr || GetLastError() != ERROR_ACCESS_DENIED) {
    return made;
  }
  const HANDLE opened = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, CommandLockName);
  if (opened == nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
  }
  return opened;
}

bool NameTakenError(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE;
}
} // namespace

CommandLock::CommandLock() : mutex_(MadeOrOpened()) {
  if (!mutex_.Valid() && !NameTakenError(GetLastError())) {
    vcl::RaiseLastOSError();
  }
}

CommandLock::~CommandLock() {
  if (held_) {
    ReleaseMutex(mutex_.Get());
  }
}

CommandLock::Outcome CommandLock::Take() {
  if (!mutex_.Valid()) {
    return Outcome::NameTaken;
  }
  const HANDLE mutex = mutex_.Get();
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD waited = GetTickCount() - start;
    const DWORD left = waited < CommandLockWaitMs ? CommandLockWaitMs - waited : 0;
    const DWORD woke = MsgWaitForMultipleObjects(1, &mutex, FALSE, left, QS_ALLINPUT);
    // WAIT_ABANDONED: the other copy ended mid-command; the lock is ours now and
    // the command first recovers whatever that left (RecoverInterruptedWrite,
    // KeepingPlan::PlanLeftover).
    if (woke == WAIT_OBJECT_0 || woke == WAIT_ABANDONED_0) {
      held_ = true;
      return Outcome::Taken;
    }
    if (woke == WAIT_TIMEOUT) {
      return Outcome::OtherCopyBusy;
    }
    if (woke != WAIT_OBJECT_0 + 1) {
      vcl::RaiseLastOSError();
    }
    if (!vcl::Application.ProcessMessages()) {
      return Outcome::ProgramEnding;
    }
  }
}

namespace {
// Set while this thread waits for the lock or for its command, handling the
// window's messages meanwhile.
thread_local bool commandUnderWay = false;

struct CommandUnderWay {
  CommandUnderWay() { commandUnderWay = true; }
  ~CommandUnderWay() { commandUnderWay = false; }
  CommandUnderWay(const CommandUnderWay&) = delete;
  CommandUnderWay& operator=(const CommandUnderWay&) = delete;
};

struct Run {
  const char* (*command)();
  const char* said;
};

void RunCommand(void* run) {
  static_cast<Run*>(run)->said = static_cast<Run*>(run)->command();
}
} // namespace

void RunHoldingTheLock(const char* (*command)(), void (*showMessage)(const std::string& text)) {
  if (commandUnderWay) {
    return;
  }
  const char* said = nullptr;
  {
    const CommandUnderWay underWay;
    CommandLock lock;
    switch (lock.Take()) {
    case CommandLock::Outcome::Taken: {
      // A file of many megabytes takes seconds: the window answers meanwhile.
      Run run{command, nullptr};
      if (!vcl::RunWhileAnswering(RunCommand, &run)) {
        return;
      }
      said = run.said;
      break;
    }
    case CommandLock::Outcome::OtherCopyBusy:
      said = OtherCopyBusyMessage;
      break;
    case CommandLock::Outcome::NameTaken:
      said = LockNameTakenMessage;
      break;
    case CommandLock::Outcome::ProgramEnding:
      return;
    }
  }
  showMessage(said);
}

} // namespace hosts
