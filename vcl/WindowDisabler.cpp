#include "vcl/WindowDisabler.h"

#include <exception>

namespace vcl {

namespace {
struct Collection {
  std::vector<HWND>& windows;
  std::exception_ptr failure;
};

// Called back from user32: an error (no memory for the list) must not unwind
// through its frames, so it stops the enumeration and is raised afterwards.
BOOL CALLBACK CollectEnabled(HWND window, LPARAM data) noexcept {
  auto& collection = *reinterpret_cast<Collection*>(data);
  try {
    if (IsWindowVisible(window) && IsWindowEnabled(window)) {
      collection.windows.push_back(window);
    }
    return TRUE;
  } catch (...) {
    collection.failure = std::current_exception();
    return FALSE;
  }
}
} // namespace

WindowDisabler::WindowDisabler() : activeWindow_(GetActiveWindow()) {
  Collection collection{disabled_, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&collection));
  if (collection.failure) {
    std::rethrow_exception(collection.failure); // nothing is disabled yet
  }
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
