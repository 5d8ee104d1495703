// Vexmora's start-up with a time stamp after each step, for script/bench: the
// program's own calls in the program's own order (app/Vexmora.cpp), and window
// procedures wrapped around the form and its controls to see when each is shown
// and first painted. The picture is decoded during its first paint.

#include "bench/StartupStamps.h"
#include "ui/Unit1.h"
#include "vcl/Application.h"

#include <windows.h>

namespace {

struct Wrapped {
  HWND window = nullptr;
  WNDPROC original = nullptr;
  const char* painted = nullptr;     // stamped after its first paint
  const char* paintBegins = nullptr; // stamped before it, if named
  bool hasPainted = false;
};

Wrapped wrapped[8];
int wrappedCount = 0;

LRESULT CALLBACK Watch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  Wrapped* found = nullptr;
  for (int i = 0; i < wrappedCount; ++i) {
    if (wrapped[i].window == window) {
      found = &wrapped[i];
    }
  }
  const bool firstPaint = message == WM_PAINT && !found->hasPainted;
  if (firstPaint && found->paintBegins != nullptr) {
    bench::Stamp(found->paintBegins);
  }
  const LRESULT result = CallWindowProcA(found->original, window, message, wParam, lParam);
  if (firstPaint) {
    found->hasPainted = true;
    bench::Stamp(found->painted);
    bench::Stamp("painted"); // the last of these: the whole window is painted
  }
  if (message == WM_WINDOWPOSCHANGED && window == wrapped[0].window &&
      (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW) != 0) {
    bench::Stamp("shown");
  }
  return result;
}

void Wrap(HWND window, const char* painted, const char* paintBegins = nullptr) {
  Wrapped& entry = wrapped[wrappedCount++];
  entry.window = window;
  entry.painted = painted;
  entry.paintBegins = paintBegins;
  entry.original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Watch)));
}

void ProgramBlock() {
  bench::Stamp("common controls");
  vcl::Application.Initialize();
  vcl::Application.CreateForm(Form1);
  bench::Stamp("windows created");
  Wrap(Form1->Handle(), "form painted");
  Wrap(Form1->Button1.Handle(), "Button1 painted");
  Wrap(Form1->Button2.Handle(), "Button2 painted");
  Wrap(Form1->Label1.Handle(), "Label1 painted");
  Wrap(Form1->Image1.Handle(), "Image1 painted", "Image1 paint begins");
  vcl::Application.Run();
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  bench::Stamp("first line");
  const int result = vcl::RunProgram(ProgramBlock);
  bench::WriteStamps();
  return result;
}
