#pragma once
// The DNS client reads the hosts file whenever it likes, and scanners open new
// files as they appear: a file refused with a sharing violation is usually free
// again a moment later. Such a call is tried again a few times, within a second
// in all; any other refusal, and one that lasts, is left to the caller at once.

#include "vcl/FileCalls.h"

#include <windows.h>

namespace vcl {

inline constexpr DWORD SharingRetryWaitsMs[] = {50, 100, 200, 300, 350};

inline bool Succeeded(HANDLE handle) {
  return handle != INVALID_HANDLE_VALUE;
}
inline bool Succeeded(BOOL done) {
  return done != FALSE;
}

// Calls call() until it succeeds, fails otherwise than with a sharing
// violation, or the waits are spent; its last result and error stand.
template <class Call> auto RetriedWhileShared(Call call) {
  auto result = call();
  for (const DWORD wait : SharingRetryWaitsMs) {
    if (Succeeded(result) || GetLastError() != ERROR_SHARING_VIOLATION) {
      break;
    }
    CurrentFileCalls().sleep(wait);
    result = call();
  }
  return result;
}

// Waits, with the same pauses, until done() holds; whether it did.
template <class Condition> bool WaitedFor(Condition done) {
  for (const DWORD wait : SharingRetryWaitsMs) {
    if (done()) {
      return true;
    }
    CurrentFileCalls().sleep(wait);
  }
  return done();
}

} // namespace vcl
