#include "vcl/Dialogs.h"

#include "vcl/Application.h"
#include "vcl/Controls.h"
#include "vcl/Guard.h"
#include "vcl/Handles.h"
#include "vcl/SysUtils.h"
#include "vcl/WindowDisabler.h"
#include "vcl/WindowOwner.h"

#include <algorithm>

namespace vcl {

namespace {

constexpr char kMessageFormClass[] = "TMessageForm";

struct MessageFormState {
  bool closed = false;
};

LRESULT HandleMessageFormMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = WindowOwner<MessageFormState>(window, message, lParam);
  switch (message) {
  case WM_COMMAND:
    // The one button is both default (Enter) and cancel (Esc).
    if (state != nullptr && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
      // Only the flag changes here, so the box stays alive until ShowMessage leaves its loop and
      // its locals are destroyed in order.
      state->closed = true;
    }
    return 0;
  // Not passed to DefWindowProcA, which would destroy the window while ShowMessage still holds its
  // handle.
  case WM_CLOSE:
    if (state != nullptr) {
      state->closed = true;
    }
    return 0;
  case WM_CTLCOLORSTATIC:
    return OpaqueStaticColours(wParam);
  default:
    return DefWindowProcA(window, message, wParam, lParam);
  }
}

LRESULT CALLBACK MessageFormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  return Guarded(window, [&] { return HandleMessageFormMessage(window, message, wParam, lParam); });
}

void RegisterMessageFormClass(HINSTANCE instance) {
  WNDCLASSA windowClass{};
  // The class outlives each box, so a second ShowMessage finds it here; registering the same name
  // again would fail.
  if (GetClassInfoA(instance, kMessageFormClass, &windowClass)) {
    return;
  }
  windowClass.lpfnWndProc = MessageFormProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kMessageFormClass;
  if (!RegisterClassA(&windowClass)) {
    RaiseLastOSError();
  }
}

NONCLIENTMETRICSA NonClientMetrics() {
  NONCLIENTMETRICSA metrics{};
  // Windows reads the size field to know which layout the caller expects, so it must be set before
  // the call.
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  return metrics;
}

// Wide enough for the caption and the close button, so the title never clips.
int CaptionWidth(const std::string& caption) {
  const NONCLIENTMETRICSA metrics = NonClientMetrics();
  const GdiObject font(CreateFontIndirectA(&metrics.lfCaptionFont));
  const WindowDC dc(nullptr);
  // Declared last, so it is destroyed before the device context and the font it refers to.
  const SelectedObject useFont(dc.Get(), font.Get());
  SIZE size{};
  GetTextExtentPoint32A(dc.Get(), caption.c_str(), static_cast<int>(caption.size()), &size);
  // A 120-pixel title with 36-pixel caption buttons and a 16-pixel small icon needs 120 + 72 + 16
  // = 208 pixels.
  return size.cx + 2 * metrics.iCaptionWidth + GetSystemMetrics(SM_CXSMICON);
}

SIZE WrappedTextSize(const std::string& text, HFONT font, int maxWidth) {
  RECT rect{0, 0, maxWidth, 0};
  const WindowDC dc(nullptr);
  const SelectedObject useFont(dc.Get(), font);
  // DT_CALCRECT draws nothing and only adjusts the rectangle: short text narrows it, wrapped lines
  // lengthen it, and a single word wider than maxWidth widens it. DT_NOPREFIX matches the label's
  // SS_NOPREFIX, so an ampersand is measured as it is shown.
  DrawTextA(dc.Get(), text.c_str(), -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  return SIZE{rect.right, rect.bottom};
}

} // namespace

void ShowMessage(const std::string& text) {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  RegisterMessageFormClass(instance);
  const Scaler scale = Scaler::ForScreen();
  const NONCLIENTMETRICSA metrics = NonClientMetrics();
  // Declared before the box so that it outlives the label and button, which use the font without
  // owning it.
  const GdiObject font(CreateFontIndirectA(&metrics.lfMessageFont));
  const HFONT messageFont = static_cast<HFONT>(font.Get());

  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  const SIZE textSize = WrappedTextSize(text, messageFont, screenWidth / 2);
  const int margin = scale(12);
  const SIZE buttonSize{scale(75), scale(25)};
  // At 96 dots per inch, text of 200 by 13 with a 150-pixel caption gives a width of max(224, 99,
  // 150) = 224 and a height of 12 + 13 + 12 + 25 + 12 = 74.
  const int clientWidth = std::max<int>(
      {textSize.cx + 2 * margin, buttonSize.cx + 2 * margin, CaptionWidth(Application.Title())});
  const int clientHeight = margin + textSize.cy + margin + buttonSize.cy + margin;

  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  RECT outer{0, 0, clientWidth, clientHeight};
  // Grows the client rectangle by the frame and caption; left and top turn negative, hence the
  // subtractions below.
  AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;

  // Must outlive the box, whose window procedure receives its address through the creation
  // parameter.
  MessageFormState state;
  const WindowHandle box(CreateWindowExA(
      exStyle, kMessageFormClass, Application.Title().c_str(), style, (screenWidth - width) / 2,
      (screenHeight - height) / 2, width, height, Application.Handle(), nullptr, instance, &state));
  if (!box.Valid()) {
    RaiseLastOSError();
  }
  const HWND label = CreateWindowExA(
      0, "STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, margin, margin,
      textSize.cx, textSize.cy, box.Get(), nullptr, instance, nullptr);
  const HWND button =
      CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                      (clientWidth - buttonSize.cx) / 2, margin + textSize.cy + margin,
                      buttonSize.cx, buttonSize.cy, box.Get(),
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), instance, nullptr);
  if (label == nullptr || button == nullptr) {
    RaiseLastOSError();
  }
  SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(messageFont), FALSE);
  SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(messageFont), FALSE);

  // Declared after the box so that it goes first: the other windows are enabled
  // again before the box is destroyed, and the activation returns to them.
  const WindowDisabler othersDisabled;
  ShowWindow(box.Get(), SW_SHOW);
  SetForegroundWindow(box.Get());
  SetFocus(button);

  MSG message;
  while (!state.closed) {
    // The null window filter takes messages for every window of this thread, so the disabled ones
    // still repaint.
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got <= 0) {
      PostQuitMessage(static_cast<int>(message.wParam)); // leave the quit for the main loop
      break;
    }
    // Handles the keyboard for the box, turning Enter and Esc into WM_COMMAND. A message it has
    // processed must not be dispatched again.
    if (!IsDialogMessageA(box.Get(), &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

} // namespace vcl
