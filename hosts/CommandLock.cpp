#include "hosts/CommandLock.h"

#include "vcl/Application.h"
#include "vcl/SysUtils.h"

namespace hosts {

CommandLock::CommandLock() : mutex_(CreateMutexA(nullptr, FALSE, CommandLockName)) {
  if (!mutex_.Valid()) {
    vcl::RaiseLastOSError();
  }
}

CommandLock::~CommandLock() {
  if (held_) {
    ReleaseMutex(mutex_.Get());
  }
}

namespace {
// Set while this thread waits for the lock, handling the window's messages.
thread_local bool waitingForTheLock = false;

struct WaitingForTheLock {
  WaitingForTheLock() { waitingForTheLock = true; }
  ~WaitingForTheLock() { waitingForTheLock = false; }
  WaitingForTheLock(const WaitingForTheLock&) = delete;
  WaitingForTheLock& operator=(const WaitingForTheLock&) = delete;
};
} // namespace

CommandLock::Outcome CommandLock::Take() {
  const WaitingForTheLock waiting;
  const HANDLE mutex = mutex_.Get();
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD waited = GetTickCount() - start;
    const DWORD left = waited < CommandLockWaitMs ? CommandLockWaitMs - waited : 0;
    const DWORD woke = MsgWaitForMultipleObjects(1, &mutex, FALSE, left, QS_ALLINPUT);
    // WAIT_ABANDONED: the other copy ended mid-command; the lock is ours now and
    // the command first recovers whatever that left (ReadyForReplace).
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

void RunHoldingTheLock(const char* (*command)(), void (*showMessage)(const std::string& text)) {
  if (waitingForTheLock) {
    return;
  }
  const char* said = nullptr;
  {
    CommandLock lock;
    switch (lock.Take()) {
    case CommandLock::Outcome::Taken:
      said = command();
      break;
    case CommandLock::Outcome::OtherCopyBusy:
      said = OtherCopyBusyMessage;
      break;
    case CommandLock::Outcome::ProgramEnding:
      return;
    }
  }
  showMessage(said);
}

} // namespace hosts
