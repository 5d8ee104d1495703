/*
 * Turns a designed window rectangle into the one to show, size first and position second. Away
 * from 96 dots per inch, the design frame is taken off, the client area scaled and the screen's
 * frame added. The result is then fitted to the work area, so clamping sees the final size.
 */
#include "vcl/WindowPlacement.h"

#include "vcl/ProcAddress.h"

#include <algorithm>

namespace vcl {

namespace {

SIZE Frame(DWORD style, DWORD exStyle) {
  // Around an empty client area the adjusted rectangle is the frame alone; its left and top go
  // negative, hence the subtractions. FALSE means no menu bar is counted.
  RECT rect{0, 0, 0, 0};
  AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// The frame at 96 dots per inch, which the designed outer size includes.
// Windows 10 (1607) and later give it for any scale; before them only the
// screen's own frame is known, and it is scaled back.
SIZE DesignFrame(const Scaler& scale, const SIZE& frame, DWORD style, DWORD exStyle) {
  using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  const auto adjustForDpi =
      ProcAddress<AdjustForDpi>(GetModuleHandleA("user32.dll"), "AdjustWindowRectExForDpi");
  RECT rect{0, 0, 0, 0};
  if (adjustForDpi != nullptr && adjustForDpi(&rect, style, FALSE, exStyle, 96)) {
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
  }
  // At 144 dots per inch a 24-pixel frame comes back as 16.
  return SIZE{MulDiv(frame.cx, 96, scale.PixelsPerInch()),
              MulDiv(frame.cy, 96, scale.PixelsPerInch())};
}

} // namespace

RECT PlacedWindowRect(const RECT& designed, const Scaler& scale, DWORD style, DWORD exStyle) {
  int width = designed.right - designed.left;
  int height = designed.bottom - designed.top;
  if (scale.PixelsPerInch() != 96) {
    const SIZE frame = Frame(style, exStyle);
    const SIZE designFrame = DesignFrame(scale, frame, style, exStyle);
    width = scale(width - designFrame.cx) + frame.cx;
    height = scale(height - designFrame.cy) + frame.cy;
  }
  MONITORINFO monitor{};
  // GetMonitorInfoA fails unless the size is set beforehand.
  monitor.cbSize = sizeof monitor;
  const POINT place{designed.left, designed.top};
  if (!GetMonitorInfoA(MonitorFromPoint(place, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return RECT{designed.left, designed.top, designed.left + width, designed.top + height};
  }
  const RECT& work = monitor.rcWork;
  // Cutting the size first keeps each clamp's lower bound at or below its upper one, which
  // std::clamp requires. In a work area from 0 to 1920, a 600-wide window designed at 1500 moves
  // to 1320.
  width = std::min<int>(width, work.right - work.left);
  height = std::min<int>(height, work.bottom - work.top);
  const int left = std::clamp<int>(designed.left, work.left, work.right - width);
  const int top = std::clamp<int>(designed.top, work.top, work.bottom - height);
  return RECT{left, top, left + width, top + height};
}

} // namespace vcl
