#include "vcl/WindowDisabler.h"

namespace vcl {

namespace {
BOOL CALLBACK CollectEnabled(HWND window, LPARAM list) {
  if (IsWindowVisible(window) && IsWindowEnabled(window)) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  }
  return TRUE;
}
} // namespace

WindowDisabler::WindowDisabler() : activeWindow_(GetActiveWindow()) {
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&disabled_));
  for (const HWND window : disabled_) {
    EnableWindow(window, FALSE);
  }
}

WindowDisabler::~WindowDisabler() {
  for (const HWND window : disabled_) {
    if (IsWindow(window)) {
      EnableWindow(window, TRUE);
    }
  }
  if (activeWindow_ != nullptr && IsWindow(activeWindow_)) {
    SetActiveWindow(activeWindow_);
  }
}

} // namespace vcl
