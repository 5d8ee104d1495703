// Command-line access to the driver for scripts:
//   vexmora_driver wait CLASS [CAPTION]   waits for a visible window, prints its rectangle
//   vexmora_driver close CLASS [CAPTION]  asks that window to close
// Exit code 0 on success, 1 when the window did not come.

#include "tests/driver/UiDriver.h"

#include <cstdio>
#include <cstring>

namespace {

HWND Find(const char* className, const char* caption) {
  HWND found = nullptr;
  ui_driver::WaitUntil([&] {
    found = FindWindowA(className, caption);
    return found != nullptr && IsWindowVisible(found);
  });
  return found;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vexmora_driver wait|close CLASS [CAPTION]\n");
    return 2;
  }
  const HWND window = Find(argv[2], argc > 3 ? argv[3] : nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "no window of class %s\n", argv[2]);
    return 1;
  }
  if (std::strcmp(argv[1], "close") == 0) {
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  }
  RECT rect{};
  GetWindowRect(window, &rect);
  std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  return 0;
}
