// Command-line access to the driver for scripts:
//   vexmora_driver wait CLASS            waits for a visible window, prints its rectangle
//   vexmora_driver close CLASS           asks that window to close
//   vexmora_driver click CLASS INDEX     clicks the INDEX-th button (from 0) of that window
//   vexmora_driver hold-lock SECONDS     holds the program's command lock, as another copy
//                                        of the program in the middle of a command would
//   vexmora_driver take-lock-name SECONDS  holds an event under the lock's name, as another
//                                        program might, so the lock cannot be made
// Exit code 0 on success, 1 when the window did not come.

#include "tests/driver/UiDriver.h"

#include <cstdio>
#include <string>

namespace {

HWND Find(const char* className) {
  HWND found = nullptr;
  ui_driver::WaitUntil([&] {
    found = FindWindowA(className, nullptr);
    return found != nullptr && IsWindowVisible(found);
  });
  return found;
}

} // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 2 ? argv[1] : "";
  if (command == "hold-lock") {
    const HANDLE lock = CreateMutexA(nullptr, TRUE, "Global\\Vexmora.HostsFileCommands");
    if (lock == nullptr) {
      return 1;
    }
    Sleep(static_cast<DWORD>(std::stoul(argv[2]) * 1000));
    ReleaseMutex(lock);
    CloseHandle(lock);
    return 0;
  }
  if (command == "take-lock-name") {
    const HANDLE taken = CreateEventA(nullptr, TRUE, FALSE, "Global\\Vexmora.HostsFileCommands");
    if (taken == nullptr) {
      return 1;
    }
    Sleep(static_cast<DWORD>(std::stoul(argv[2]) * 1000));
    CloseHandle(taken);
    return 0;
  }
  if (command != "wait" && command != "close" && !(command == "click" && argc > 3)) {
    std::fprintf(stderr,
                 "usage: vexmora_driver wait|close|click CLASS [INDEX] | hold-lock SECONDS | "
                 "take-lock-name SECONDS\n");
    return 2;
  }
  const HWND window = Find(argv[2]);
  if (window == nullptr) {
    std::fprintf(stderr, "no window of class %s\n", argv[2]);
    return 1;
  }
  if (command == "close") {
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  }
  if (command == "click") {
    const auto buttons = ui_driver::Children(window, "Button");
    const std::size_t index = std::stoul(argv[3]);
    if (index >= buttons.size()) {
      return 1;
    }
    ui_driver::Click(buttons[index]);
    return 0;
  }
  RECT rect{};
  GetWindowRect(window, &rect);
  std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
              rect.bottom - rect.top);
  return 0;
}
