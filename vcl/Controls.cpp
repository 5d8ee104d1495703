/*
 * Turns design-pixel rectangles into child windows on the real screen. SetBounds only stores
 * numbers, which CreateChild scales when it makes the window, so later changes do not move it;
 * BoundsRect reads the live window and needs one to exist.
 */
#include "vcl/Controls.h"

#include "vcl/Handles.h"
#include "vcl/SysUtils.h"

namespace vcl {

Scaler Scaler::ForScreen() {
  const WindowDC screen(nullptr);
  const int pixelsPerInch = GetDeviceCaps(screen.Get(), LOGPIXELSY);
  return Scaler(pixelsPerInch > 0 ? pixelsPerInch : 96);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

RECT TControl::BoundsRect() const {
  RECT rect{};
  GetWindowRect(handle_, &rect);
  // Maps the rectangle's two corners together, from screen to parent client coordinates.
  MapWindowPoints(HWND_DESKTOP, GetParent(handle_), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

HWND TControl::CreateChild(const char* className, const std::string& text, DWORD style, HWND parent,
                           const Scaler& scale, HFONT font, int id) {
  // handle_ stays null until this call returns, even while creation messages arrive.
  handle_ = CreateWindowExA(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, scale(left_),
                            scale(top_), scale(width_), scale(height_), parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            GetModuleHandleA(nullptr), this);
  if (handle_ == nullptr) {
    RaiseLastOSError();
  }
  SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return handle_;
}

} // namespace vcl
