#pragma once
// Drives the real program from another process, as a user would: starts it,
// finds its windows, reads their texts and states, clicks and types through the
// system's input queue. Every wait polls a condition until a generous deadline.

#include <windows.h>
#include <functional>
#include <string>
#include <vector>

namespace ui_driver {

constexpr DWORD kPatience = 30000; // milliseconds

// Polls condition until it holds or the time is up; true when it held.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = kPatience);
// Waits until the thread of window has handled everything that reached it
// before; false when it did not answer in time.
bool WaitUntilIdle(HWND window, DWORD timeoutMs = kPatience);

class Program {
public:
  // show: the show state a shortcut would pass in the start-up information;
  // SW_SHOWDEFAULT passes none.
  Program(const std::string& exe, const std::string& currentDirectory, WORD show = SW_SHOWDEFAULT);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program(); // ends the process if it still runs

  bool Running() const;
  // The exit code, or STILL_ACTIVE when it did not end in time.
  DWORD WaitForExit(DWORD timeoutMs = kPatience);
  // Waits until the program has handled all that reached it and waits for more.
  bool WaitForIdle() const;

  // Top-level windows of the program of that class (and caption, if given),
  // the visible ones unless visibleOnly is false.
  std::vector<HWND> Windows(const std::string& className, const char* caption = nullptr,
                            bool visibleOnly = true) const;
  // Waits until exactly one such window is visible; nullptr when none came.
  HWND WaitForWindow(const std::string& className, const char* caption = nullptr,
                     DWORD timeoutMs = kPatience) const;

private:
  PROCESS_INFORMATION info_{};
};

std::string Text(HWND window);
std::string ClassName(HWND window);
// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child);
RECT ClientRect(HWND window);
SIZE OuterSize(HWND window);
// Children of parent of the given class, in z-order (which is the tab order).
std::vector<HWND> Children(HWND parent, const std::string& className);
HWND FindChildByText(HWND parent, const std::string& text);
HWND FocusOf(HWND window); // the control with the keyboard focus in window's thread

// Real input through the system queue. Each waits first until the program
// has handled what came before, as a person's next action waits for the screen.
void ClickAt(HWND window, int x, int y); // client coordinates of window
void Click(HWND window);                 // the middle of window
// Clicks the caption bar's close button; false when the window shows none.
bool ClickCloseButton(HWND window);
void PressKey(WORD virtualKey, bool shift = false);
void PressAltF4();

} // namespace ui_driver
