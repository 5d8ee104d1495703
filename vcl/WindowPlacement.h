#pragma once
// Where a form's window goes on the screen, and how large it is.

#include "vcl/Controls.h"

#include <windows.h>

namespace vcl {

// The outer rectangle of a window laid out at 96 dots per inch as `designed`
// (its outer rectangle, frame and caption included), shown at the screen's
// scale. The client area is the designed one grown with the scale, and the
// frame is the screen's own, so at 96 dots per inch it is `designed` itself.
// It stays at its designed place while that keeps it within the work area of
// its screen; otherwise it moves in just enough, and a window larger than the
// work area is cut to it.
RECT PlacedWindowRect(const RECT& designed, const Scaler& scale, DWORD style, DWORD exStyle);

} // namespace vcl
