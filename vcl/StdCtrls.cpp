/*
 * Creates buttons and labels as child windows through CreateChild, then resizes a label to fit its
 * wrapped caption.
 */
#include "vcl/StdCtrls.h"

#include "vcl/Handles.h"

namespace vcl {

void TButton::CreateHandle(HWND parent, const Scaler& scale, HFONT font) {
  CreateChild("BUTTON", caption_, WS_TABSTOP | BS_PUSHBUTTON | (groupStart_ ? WS_GROUP : 0), parent,
              scale, font, id_);
}

void TLabel::CreateHandle(HWND parent, const Scaler& scale, HFONT font) {
  // A group of its own, so the arrow keys move between the buttons only.
  CreateChild("STATIC", caption_, WS_GROUP | SS_LEFT | SS_NOPREFIX, parent, scale, font);
  AutoSize(font);
}

void TLabel::AutoSize(HFONT font) {
  RECT rect{};
  GetClientRect(handle_, &rect);
  {
    const WindowDC dc(handle_);
    // A fresh device context does not carry the control's font, so measuring needs it selected.
    const SelectedObject useFont(dc.Get(), font);
    // Nothing is drawn: lines wrap at the client width, and rect returns with the needed height.
    DrawTextA(dc.Get(), caption_.c_str(), -1, &rect,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_LEFT);
  }
  SetWindowPos(handle_, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace vcl
