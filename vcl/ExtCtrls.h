#pragma once
// A picture box: draws its picture stretched over its whole rectangle.

#include "vcl/Controls.h"
#include "vcl/Jpeg.h"

#include <memory>

namespace vcl {

class TImage : public TControl {
public:
  void SetPicture(std::unique_ptr<TJPEGImage> picture) { picture_ = std::move(picture); }
  TJPEGImage* Picture() const { return picture_.get(); }
  void CreateHandle(HWND parent, const Scaler& scale, HFONT font) override;

private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam) noexcept;
  void Paint();

  std::unique_ptr<TJPEGImage> picture_;
};

} // namespace vcl
