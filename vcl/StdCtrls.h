#pragma once
// Push buttons and text labels.

#include "vcl/Controls.h"

#include <functional>
#include <string>

namespace vcl {

class TButton : public TControl {
public:
  using ClickHandler = std::function<void(TObject* sender)>;

  void SetCaption(const std::string& caption) { caption_ = caption; }
  void SetOnClick(ClickHandler handler) { onClick_ = std::move(handler); }
  // Tab order follows creation order; the first button also starts a group so
  // the arrow keys move between the buttons.
  void CreateHandle(HWND parent, const Scaler& scale, HFONT font) override;
  void Click() {
    if (onClick_) {
      onClick_(this);
    }
  }
  void SetId(int id) { id_ = id; }
  void SetGroupStart(bool start) { groupStart_ = start; }

private:
  std::string caption_;
  ClickHandler onClick_;
  int id_ = 0;
  bool groupStart_ = false;
};

// An opaque, word-wrapping label that sizes itself to its wrapped text.
class TLabel : public TControl {
public:
  void SetCaption(const std::string& caption) { caption_ = caption; }
  void CreateHandle(HWND parent, const Scaler& scale, HFONT font) override;

private:
  void AutoSize(HFONT font);

  std::string caption_;
};

} // namespace vcl
