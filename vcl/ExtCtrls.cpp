/*
 * Shows a picture in a child window of its own class, registered when the first one is created.
 * The window procedure gets back to the TImage through the pointer CreateChild passes at creation,
 * and WM_PAINT either draws the picture over the client area or, with none set, fills it with the
 * button-face colour.
 */
#include "vcl/ExtCtrls.h"

#include "vcl/Guard.h"
#include "vcl/WindowOwner.h"

namespace vcl {

namespace {
constexpr char kImageClass[] = "TImage";
}

void TImage::CreateHandle(HWND parent, const Scaler& scale, HFONT font) {
  WNDCLASSA windowClass{};
  if (!GetClassInfoA(GetModuleHandleA(nullptr), kImageClass, &windowClass)) {
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kImageClass;
    RegisterClassA(&windowClass);
  }
  CreateChild(kImageClass, "", 0, parent, scale, font);
}

LRESULT CALLBACK TImage::WindowProc(HWND window, UINT message, WPARAM wParam,
                                    LPARAM lParam) noexcept {
  auto* self = WindowOwner<TImage>(window, message, lParam);
  return Guarded(self, [&]() -> LRESULT {
    if (self != nullptr && message == WM_PAINT) {
      // CreateChild assigns handle_ only after CreateWindowExA returns; setting it here lets Paint
      // work even if a paint message comes sooner.
      self->handle_ = window;
      self->Paint();
      return 0;
    }
    if (message == WM_ERASEBKGND) {
      return 1; // the picture covers the whole control
    }
    return DefWindowProcA(window, message, wParam, lParam);
  });
}

void TImage::Paint() {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(handle_, &paint);
  // EndPaint must follow even when drawing raises.
  struct PaintEnd {
    HWND window;
    PAINTSTRUCT* paint;
    ~PaintEnd() { EndPaint(window, paint); }
  } end{handle_, &paint};
  RECT client;
  GetClientRect(handle_, &client);
  if (picture_) {
    picture_->Draw(dc, client);
  } else {
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  }
}

} // namespace vcl
