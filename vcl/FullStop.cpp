/*
 * Walks the text from its start with CharNextA, so a trail byte is never taken for a character.
 */
#include "vcl/FullStop.h"

#include <windows.h>

namespace vcl {

std::string WithFullStop(const std::string& text) {
  if (text.empty()) {
    return text;
  }
  const char* begin = text.c_str();
  const char* last = begin;
  for (const char* p = begin; *p != '\0'; p = CharNextA(p)) {
    last = p;
  }
  return static_cast<unsigned char>(*last) > '.' ? text + "." : text;
}

} // namespace vcl
