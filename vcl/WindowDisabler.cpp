#include "vcl/WindowDisabler.h"

namespace vcl {

WindowDisabler::WindowDisabler() : activeWindow_(GetActiveWindow()) {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM list) -> BOOL {
        if (IsWindowVisible(window) && IsWindowEnabled(window)) {
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&disabled_));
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
