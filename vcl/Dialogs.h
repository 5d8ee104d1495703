#pragma once

#include <string>

namespace vcl {

// Shows text in a modal box captioned with the application title, with no icon
// and one "OK" button, centred on the screen; returns once the box is closed.
void ShowMessage(const std::string& text);

} // namespace vcl
