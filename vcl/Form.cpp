#include "vcl/Form.h"

#include "vcl/Application.h"
#include "vcl/Guard.h"
#include "vcl/StdCtrls.h"
#include "vcl/SysUtils.h"
#include "vcl/WindowOwner.h"
#include "vcl/WindowPlacement.h"

#include <algorithm>

namespace vcl {

namespace {
constexpr char kFormClass[] = "TForm";
}

void TForm::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

void TForm::SetFont(const std::string& face, int height) {
  fontFace_ = face;
  fontHeight_ = height;
}

void TForm::CreateHandle(HWND owner) {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  if (!GetClassInfoExA(instance, kFormClass, &windowClass)) {
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, "MAINICON");
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageA(instance, "MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kFormClass;
    if (!RegisterClassExA(&windowClass)) {
      RaiseLastOSError();
    }
  }
  const Scaler scale = Scaler::ForScreen();
  // One scroll arrow click moves 8 design pixels, which is 10 screen pixels at 120 dots per inch.
  lineStep_ = scale(8);
  // Must exist before the controls are created, since each is handed this font; the form keeps
  // ownership.
  font_.Reset(CreateFontA(scale(fontHeight_), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, fontFace_.c_str()));
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_CONTROLPARENT;
  const RECT placed =
      PlacedWindowRect(RECT{left_, top_, left_ + width_, top_ + height_}, scale, style, exStyle);
  const HWND window = CreateWindowExA(exStyle, kFormClass, caption_.c_str(), style, placed.left,
                                      placed.top, placed.right - placed.left,
                                      placed.bottom - placed.top, owner, nullptr, instance, this);
  if (window == nullptr) {
    RaiseLastOSError();
  }
  handle_.Reset(window);
  for (TControl* control : controls_) {
    control->CreateHandle(window, scale, static_cast<HFONT>(font_.Get()));
  }
  // The content size is the furthest right and bottom edge of any control. Controls ending at 300
  // and 420 pixels across give a width of 420.
  for (const TControl* control : controls_) {
    const RECT bounds = control->BoundsRect();
    contentSize_.cx = std::max(contentSize_.cx, bounds.right);
    contentSize_.cy = std::max(contentSize_.cy, bounds.bottom);
  }
  // The WM_SIZE sent during creation went to default handling, so the bars get their first ranges
  // here.
  UpdateScrollBars();
}

void TForm::Show(int showCommand) {
  ShowWindow(handle_.Get(), showCommand);
  SetForegroundWindow(handle_.Get());
}

LRESULT CALLBACK TForm::WindowProc(HWND window, UINT message, WPARAM wParam,
                                   LPARAM lParam) noexcept {
  auto* self = WindowOwner<TForm>(window, message, lParam);
  // handle_ is filled only after CreateWindowExA returns, so creation messages take the default
  // path and HandleMessage can rely on a valid handle.
  if (self == nullptr || !self->handle_.Valid()) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  return Guarded(self, [&] { return self->HandleMessage(message, wParam, lParam); });
}

LRESULT TForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND window = handle_.Get();
  switch (message) {
  case WM_COMMAND:
    if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
      ClickButton(reinterpret_cast<HWND>(lParam));
    } else if (LOWORD(wParam) == IDOK && lParam == 0) {
      ClickButton(GetFocus()); // Enter presses the focused button
    }
    return 0;
  case WM_CTLCOLORSTATIC:
    return OpaqueStaticColours(wParam); // labels fill their rectangle
  case WM_NEXTDLGCTL: {
    // Sent by the dialog keys (Tab, Shift+Tab, the arrows) through IsDialogMessage.
    const HWND target = LOWORD(lParam) != 0 ? reinterpret_cast<HWND>(wParam)
                                            : GetNextDlgTabItem(window, GetFocus(), wParam != 0);
    if (target != nullptr) {
      SetFocus(target);
    }
    return 0;
  }
  // Default handling would put the focus on the form itself instead of on a control.
  case WM_ACTIVATE:
    OnActivate(LOWORD(wParam) != WA_INACTIVE);
    return 0;
  case WM_SETFOCUS:
    OnActivate(true);
    return 0;
  case WM_SIZE:
    UpdateScrollBars();
    break;
  case WM_HSCROLL:
    Scroll(SB_HORZ, LOWORD(wParam));
    return 0;
  case WM_VSCROLL:
    Scroll(SB_VERT, LOWORD(wParam));
    return 0;
  case WM_SYSCOMMAND:
    // Windows uses the low four bits of wParam internally, so they are masked off before
    // comparing.
    if ((wParam & 0xFFF0) == SC_MINIMIZE && Application.MainForm() == this) {
      Application.Minimize(); // into the application's taskbar entry
      return 0;
    }
    break;
  case WM_CLOSE:
    DestroyWindow(window);
    return 0;
  case WM_NCDESTROY:
    // The last message a window gets. The handle is given up because the window is already being
    // destroyed, which is why the default call below uses the local copy.
    handle_.Release();
    if (Application.MainForm() == this) {
      Application.Terminate();
    }
    return DefWindowProcA(window, message, wParam, lParam);
  default:
    break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void TForm::ClickButton(HWND button) {
  for (TControl* control : controls_) {
    // A control whose window was never created also has a null handle, so a null button must not
    // match it.
    if (control->Handle() == button && button != nullptr) {
      if (auto* pressed = dynamic_cast<TButton*>(control)) {
        pressed->Click();
      }
      return;
    }
  }
}

void TForm::OnActivate(bool active) {
  const HWND window = handle_.Get();
  if (!active) {
    const HWND focus = GetFocus();
    if (focus != nullptr && IsChild(window, focus)) {
      // Remembered so that the next activation returns the focus to the same control.
      focused_ = focus;
    }
    return;
  }
  // The remembered control may have been destroyed since; the first tab stop then takes its place.
  if (focused_ == nullptr || !IsWindow(focused_)) {
    focused_ = GetNextDlgTabItem(window, nullptr, FALSE);
  }
  if (focused_ != nullptr) {
    SetFocus(focused_);
  }
}

void TForm::UpdateScrollBars() {
  if (updatingScrollBars_) {
    return; // showing or hiding a bar resizes the client area again
  }
  updatingScrollBars_ = true;
  // Twice: a bar that appears for one direction can take the room of the other.
  for (int pass = 0; pass < 2; ++pass) {
    RECT client;
    GetClientRect(handle_.Get(), &client);
    for (const int bar : {SB_HORZ, SB_VERT}) {
      const int content = bar == SB_HORZ ? contentSize_.cx : contentSize_.cy;
      const int page = bar == SB_HORZ ? client.right : client.bottom;
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_RANGE | SIF_PAGE;
      info.nMin = 0;
      // The range is inclusive: content of 500 pixels gives 0 to 499. Windows hides the bar once
      // the page covers the whole range, here at 500 or more.
      info.nMax = content - 1;
      info.nPage = static_cast<UINT>(std::max(page, 0));
      SetScrollInfo(handle_.Get(), bar, &info, TRUE);
      const int position = bar == SB_HORZ ? scrollPosition_.x : scrollPosition_.y;
      // Enlarging the window can leave the position too far along. With content 500 and position
      // 200, a page growing from 300 to 400 pulls the position back to 100.
      ScrollTo(bar, std::min(position, std::max(content - page, 0)));
    }
  }
  updatingScrollBars_ = false;
}

void TForm::Scroll(int bar, int request) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(handle_.Get(), bar, &info);
  int position = info.nPos;
  switch (request) {
  case SB_LINEUP:
    position -= lineStep_;
    break;
  case SB_LINEDOWN:
    position += lineStep_;
    break;
  case SB_PAGEUP:
    position -= static_cast<int>(info.nPage);
    break;
  case SB_PAGEDOWN:
    position += static_cast<int>(info.nPage);
    break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION:
    // The full 32-bit thumb position; the message itself carries only 16 bits.
    position = info.nTrackPos;
    break;
  case SB_TOP:
    position = 0;
    break;
  case SB_BOTTOM:
    position = info.nMax;
    break;
  default:
    return;
  }
  // The furthest position that still fills the page: with nMax 499 and a page of 300 it is 200.
  // SB_BOTTOM asks for 499 and is clamped to this.
  const int last = std::max(info.nMax - static_cast<int>(info.nPage) + 1, 0);
  ScrollTo(bar, std::clamp(position, 0, last));
}

void TForm::ScrollTo(int bar, int position) {
  LONG& current = bar == SB_HORZ ? scrollPosition_.x : scrollPosition_.y;
  // Positive moves the contents down or right. Going from position 0 to 50 gives -50, so the
  // contents move up or left.
  const int delta = current - position;
  if (delta == 0) {
    return;
  }
  current = position;
  // SW_SCROLLCHILDREN moves the control windows along with the client area; without it they would
  // stay in place.
  ScrollWindowEx(handle_.Get(), bar == SB_HORZ ? delta : 0, bar == SB_VERT ? delta : 0, nullptr,
                 nullptr, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  SetScrollPos(handle_.Get(), bar, position, TRUE);
}

} // namespace vcl
