#pragma once
// Our windows carry the object that owns them: CreateWindowEx passes it as the
// creation parameter, and this keeps it in the window for every later message.

#include <windows.h>

namespace vcl {

template <class Owner> Owner* WindowOwner(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<Owner*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// The answer to WM_CTLCOLORSTATIC that makes a static control opaque in the
// form's colour.
inline LRESULT OpaqueStaticColours(WPARAM dc) {
  const HDC context = reinterpret_cast<HDC>(dc);
  SetBkColor(context, GetSysColor(COLOR_BTNFACE));
  SetTextColor(context, GetSysColor(COLOR_WINDOWTEXT));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

} // namespace vcl
