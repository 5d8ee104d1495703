#include "vcl/ApplicationTitle.h"

#include <windows.h>

namespace vcl {

std::string TitleFromModuleFileName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('\\') + 1);
  // Walk by characters, not bytes: a double-byte character's trail byte is never
  // a separator, and the first character must stay whole.
  for (const char* p = name.c_str(); *p != '\0'; p = CharNextA(p)) {
    if (*p == '.') {
      name.resize(static_cast<std::size_t>(p - name.c_str()));
      break;
    }
  }
  if (!name.empty()) {
    char* rest = CharNextA(name.data());
    CharLowerBuffA(rest, static_cast<DWORD>(name.data() + name.size() - rest));
  }
  return name;
}

} // namespace vcl
