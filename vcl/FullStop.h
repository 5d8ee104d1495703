#pragma once

#include <string>

namespace vcl {

// The error box's ending rule: a "." follows a text whose last character's first
// byte is above "." (0x2E); a last double-byte character always gets one.
std::string WithFullStop(const std::string& text);

} // namespace vcl
