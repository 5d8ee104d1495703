#pragma once
// While a box is open every other window of the program is disabled. This
// disables the visible, enabled top-level windows of the calling thread and, when
// it goes, enables those that still exist and activates the window that was active.
// When the list cannot be made, the constructor raises that error and disables nothing.

#include <windows.h>
#include <vector>

namespace vcl {

class WindowDisabler {
public:
  WindowDisabler();
  WindowDisabler(const WindowDisabler&) = delete;
  WindowDisabler& operator=(const WindowDisabler&) = delete;
  ~WindowDisabler();

private:
  HWND activeWindow_;
  std::vector<HWND> disabled_;
};

} // namespace vcl
