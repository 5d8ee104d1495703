#pragma once
// A top-level window laid out in design pixels (96 dots per inch): it scales its
// client area, controls and font to the screen, keeps the controls anchored at
// the top left, shows scroll bars when its client area is too small for them,
// and moves the focus between its buttons with Tab, Shift+Tab and the arrow keys.

#include "vcl/Controls.h"
#include "vcl/Handles.h"

#include <string>
#include <vector>

namespace vcl {

class TForm : public TObject {
public:
  TForm() = default;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;
  ~TForm() override = default;

  // Outer position and size as designed, at 96 dots per inch: the window is
  // placed and sized from them as PlacedWindowRect says.
  void SetBounds(int left, int top, int width, int height);
  void SetCaption(const std::string& caption) { caption_ = caption; }
  // The font of the form and all its controls: face and height in design pixels.
  void SetFont(const std::string& face, int height);
  // Controls are created, and take the focus with Tab, in the order inserted.
  void InsertControl(TControl& control) { controls_.push_back(&control); }

  void CreateHandle(HWND owner);
  void Show(int showCommand);
  HWND Handle() const { return handle_.Get(); }

private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam) noexcept;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void ClickButton(HWND button);
  void OnActivate(bool active);
  void UpdateScrollBars();
  void Scroll(int bar, int request);
  void ScrollTo(int bar, int position);

  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::string caption_;
  std::string fontFace_ = "MS Sans Serif";
  int fontHeight_ = -11;
  std::vector<TControl*> controls_;
  WindowHandle handle_;
  GdiObject font_;
  HWND focused_ = nullptr;
  SIZE contentSize_{};
  POINT scrollPosition_{};
  int lineStep_ = 8;
  bool updatingScrollBars_ = false;
};

} // namespace vcl
