#include "tests/driver/UiDriver.h"

#include <exception>
#include <stdexcept>

namespace ui_driver {

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    if (condition()) {
      return true;
    }
    if (GetTickCount64() >= deadline) {
      return false;
    }
    Sleep(20); // a polling interval, not a wait for any outcome
  }
}

Program::Program(const std::string& exe, const std::string& currentDirectory, WORD show) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (show != SW_SHOWDEFAULT) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = show;
  }
  std::string commandLine = "\"" + exe + "\"";
  if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      currentDirectory.c_str(), &startup, &info_)) {
    throw std::runtime_error("cannot start " + exe + ": error " + std::to_string(GetLastError()));
  }
}

Program::~Program() {
  if (Running()) {
    TerminateProcess(info_.hProcess, 99);
    WaitForSingleObject(info_.hProcess, kPatience);
  }
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

bool Program::Running() const {
  return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

bool Program::WaitForIdle() const {
  // Every window of the program belongs to its one GUI thread; the hidden
  // application window is there from start to end.
  const auto windows = Windows("TApplication", nullptr, false);
  return !windows.empty() && WaitUntilIdle(windows.front());
}

DWORD Program::WaitForExit(DWORD timeoutMs) {
  WaitForSingleObject(info_.hProcess, timeoutMs);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

namespace {

struct WindowSearch {
  DWORD processId;
  bool visibleOnly;
  const std::string* className;
  const char* caption;
  std::vector<HWND> found;
  std::exception_ptr failure;
};

// Called back from user32, which no exception may cross: a failure ends the
// search and is raised once EnumWindows has returned.
BOOL CALLBACK CollectMatching(HWND window, LPARAM data) noexcept {
  auto& search = *reinterpret_cast<WindowSearch*>(data);
  try {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.processId && (!search.visibleOnly || IsWindowVisible(window)) &&
        ClassName(window) == *search.className &&
        (search.caption == nullptr || Text(window) == search.caption)) {
      search.found.push_back(window);
    }
    return TRUE;
  } catch (...) {
    search.failure = std::current_exception();
    return FALSE;
  }
}

} // namespace

std::vector<HWND> Program::Windows(const std::string& className, const char* caption,
                                   bool visibleOnly) const {
  WindowSearch search{info_.dwProcessId, visibleOnly, &className, caption, {}, nullptr};
  EnumWindows(CollectMatching, reinterpret_cast<LPARAM>(&search));
  if (search.failure) {
    std::rethrow_exception(search.failure);
  }
  return search.found;
}

HWND Program::WaitForWindow(const std::string& className, const char* caption,
                            DWORD timeoutMs) const {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        const auto windows = Windows(className, caption);
        found = windows.size() == 1 ? windows.front() : nullptr;
        return found != nullptr || !Running();
      },
      timeoutMs);
  return found;
}

std::string Text(HWND window) {
  char buffer[1024] = {};
  DWORD_PTR length = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                      SMTO_ABORTIFHUNG, kPatience, &length);
  return std::string(buffer, length);
}

std::string ClassName(HWND window) {
  char buffer[256] = {};
  const int length = GetClassNameA(window, buffer, sizeof buffer);
  return std::string(buffer, length > 0 ? length : 0);
}

RECT ChildRect(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

RECT ClientRect(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

SIZE OuterSize(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

std::vector<HWND> Children(HWND parent, const std::string& className) {
  std::vector<HWND> found;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassName(child) == className) {
      found.push_back(child);
    }
  }
  return found;
}

HWND FindChildByText(HWND parent, const std::string& text) {
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (Text(child) == text) {
      return child;
    }
  }
  return nullptr;
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

bool WaitUntilIdle(HWND window, DWORD timeoutMs) {
  // A message sent to a window is taken only when its thread next asks for
  // messages, after the window system's own events that came before it (under
  // Wine: the X events for its windows). Twice, so that whatever the first pass
  // set off (activation, focus, a redraw) has been handled too.
  for (int pass = 0; pass < 2; ++pass) {
    DWORD_PTR ignored = 0;
    if (SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &ignored) == 0) {
      return false;
    }
  }
  return true;
}

namespace {

void Send(std::vector<INPUT> inputs) {
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

INPUT Key(WORD virtualKey, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

// A pointer event at an absolute place. Each button event carries the place
// too: one without it is placed wherever the pointer is when the system takes
// it, and a pointer position reported in between by another program (under
// Wine, any process that turns an X pointer event into input) would move it.
INPUT Mouse(POINT point, DWORD button) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = point.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
  input.mi.dy = point.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | button;
  return input;
}

bool CursorAt(POINT point) {
  POINT cursor{};
  return GetCursorPos(&cursor) && cursor.x == point.x && cursor.y == point.y;
}

// Clicks at a point of the screen over target, as a person would: the pointer
// is moved there first, and the button goes down only once it is seen there
// and the program has taken the move, as a person's hand takes its time.
void ClickAtScreen(HWND target, POINT point) {
  Send({Mouse(point, 0)});
  WaitUntil([&] { return CursorAt(point); });
  WaitUntilIdle(target);
  Send({Mouse(point, MOUSEEVENTF_LEFTDOWN), Mouse(point, MOUSEEVENTF_LEFTUP)});
}

// Keys go to the window in the foreground, once its program has handled what
// came before them.
void SendKeys(std::vector<INPUT> keys) {
  if (const HWND foreground = GetForegroundWindow()) {
    WaitUntilIdle(foreground);
  }
  Send(std::move(keys));
}

} // namespace

void ClickAt(HWND window, int x, int y) {
  POINT point{x, y};
  ClientToScreen(window, &point);
  ClickAtScreen(window, point);
}

bool ClickCloseButton(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  // Ask the window itself where its close button is.
  for (int y = rect.top; y < rect.top + 48 && y < rect.bottom; ++y) {
    for (int x = rect.right - 1; x > rect.right - 80 && x > rect.left; --x) {
      DWORD_PTR hit = HTNOWHERE;
      SendMessageTimeoutA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, kPatience,
                          &hit);
      if (hit == HTCLOSE) {
        ClickAtScreen(window, POINT{x - 2, y + 2});
        return true;
      }
    }
  }
  return false;
}

void Click(HWND window) {
  const RECT client = ClientRect(window);
  ClickAt(window, client.right / 2, client.bottom / 2);
}

void PressKey(WORD virtualKey, bool shift) {
  std::vector<INPUT> inputs;
  if (shift) {
    inputs.push_back(Key(VK_SHIFT, false));
  }
  inputs.push_back(Key(virtualKey, false));
  inputs.push_back(Key(virtualKey, true));
  if (shift) {
    inputs.push_back(Key(VK_SHIFT, true));
  }
  SendKeys(inputs);
}

void PressAltF4() {
  SendKeys({Key(VK_MENU, false), Key(VK_F4, false), Key(VK_F4, true), Key(VK_MENU, true)});
}

} // namespace ui_driver
