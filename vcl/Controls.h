#pragma once
// The base of every window of our own: a rectangle in design pixels (96 dots
// per inch) and the child window that shows it once the form is created.

#include <windows.h>
#include <string>

namespace vcl {

class TObject {
public:
  virtual ~TObject() = default;
};

// Converts design pixels (96 dots per inch) to the screen's pixels.
class Scaler {
public:
  explicit Scaler(int pixelsPerInch) : pixelsPerInch_(pixelsPerInch) {}
  static Scaler ForScreen();
  int operator()(int designPixels) const { return MulDiv(designPixels, pixelsPerInch_, 96); }
  int PixelsPerInch() const { return pixelsPerInch_; }

private:
  int pixelsPerInch_;
};

class TControl : public TObject {
public:
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  void SetBounds(int left, int top, int width, int height);
  HWND Handle() const { return handle_; }

  // Creates the child window inside parent, scaled and with the given font.
  virtual void CreateHandle(HWND parent, const Scaler& scale, HFONT font) = 0;
  // The client-area rectangle the control now takes, in screen pixels.
  RECT BoundsRect() const;

protected:
  TControl() = default;
  HWND CreateChild(const char* className, const std::string& text, DWORD style, HWND parent,
                   const Scaler& scale, HFONT font, int id = 0);

  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  HWND handle_ = nullptr;
};

} // namespace vcl
