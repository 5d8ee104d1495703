#pragma once
// No C++ exception may cross a Win32 callback. Every window procedure runs its
// work through Guarded: an escaping error goes to the application's error display
// and the message is then treated as handled.

#include "vcl/Application.h"

#include <windows.h>

namespace vcl {

template <class Body>
LRESULT Guarded(const void* sender, Body&& body, LRESULT whenFailed = 0) noexcept {
  try {
    return body();
  } catch (...) {
    Application.HandleException(sender);
    return whenFailed;
  }
}

} // namespace vcl
