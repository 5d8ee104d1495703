#include "hosts/CommandLock.h"

#include "vcl/SysUtils.h"

#include <windows.h>

namespace hosts {

CommandLock::CommandLock() : mutex_(CreateMutexA(nullptr, FALSE, CommandLockName)) {
  if (!mutex_.Valid()) {
    vcl::RaiseLastOSError();
  }
  // WAIT_ABANDONED: the other copy ended mid-command; the lock is ours now and
  // the command first recovers whatever that left (ReadyForReplace).
  const DWORD waited = WaitForSingleObject(mutex_.Get(), INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    vcl::RaiseLastOSError();
  }
}

CommandLock::~CommandLock() {
  ReleaseMutex(mutex_.Get());
}

void RunHoldingTheLock(const char* (*command)(), void (*showMessage)(const std::string& text)) {
  const char* said = nullptr;
  {
    const CommandLock lock;
    said = command();
  }
  showMessage(said);
}

} // namespace hosts
