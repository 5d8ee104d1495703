#pragma once

#include <string>

namespace vcl {

// The program's title from its file's path: the name without its folder, cut at
// its first dot, every character after the first in lower case.
std::string TitleFromModuleFileName(const std::string& path);

} // namespace vcl
