// The yardstick for start-up time: a Win32 program that shows one empty window.
// Built twice: as is, and with WITH_COMMON_CONTROLS, which also loads and
// initialises common controls 6 as every program with controls and this
// manifest does (Vexmora among them) before its first window. It stamps the same
// start-up steps as bench/VexmoraSteps.cpp.

#include "bench/StartupStamps.h"
#include "vcl/ProcAddress.h"

#include <windows.h>
#include <commctrl.h>

namespace {
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  static bool painted = false;
  const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_PAINT && !painted) {
    painted = true;
    bench::Stamp("painted");
  }
  if (message == WM_WINDOWPOSCHANGED &&
      (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW) != 0) {
    bench::Stamp("shown");
  }
  return result;
}
} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  bench::Stamp("first line");
#ifdef WITH_COMMON_CONTROLS
  using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  const auto init =
      vcl::ProcAddress<InitFunction>(LoadLibraryA("comctl32.dll"), "InitCommonControlsEx");
  const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  if (init != nullptr) {
    init(&controls);
  }
  bench::Stamp("common controls");
#endif
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = "MinimalWindow";
  RegisterClassA(&windowClass);
  const HWND window = CreateWindowExA(0, "MinimalWindow", "Minimal", WS_OVERLAPPEDWINDOW, 491, 235,
                                      390, 155, nullptr, nullptr, instance, nullptr);
  bench::Stamp("windows created");
  ShowWindow(window, show);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  bench::WriteStamps();
  return 0;
}
