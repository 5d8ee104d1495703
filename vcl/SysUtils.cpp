#include "vcl/SysUtils.h"

#include "vcl/Exceptions.h"
#include "vcl/Handles.h"

#include <cstdio>
#include <vector>

namespace vcl {

std::string SysErrorMessage(DWORD errorCode) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, errorCode, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  const LocalBlock owner(buffer);
  std::string text(buffer ? buffer : "", buffer ? length : 0);
  // Byte-wise is safe in code page 936: no trail byte is <= 0x20 or '.'.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 0x20 || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

void RaiseLastOSError() {
  const DWORD code = GetLastError();
  Raise<EOSError>("System Error.  Code: " + std::to_string(code) + ".\r\n" + SysErrorMessage(code));
}

std::string ExpandFileName(const std::string& fileName) {
  const DWORD needed = GetFullPathNameA(fileName.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return fileName;
  }
  std::vector<char> buffer(needed);
  const DWORD length = GetFullPathNameA(fileName.c_str(), needed, buffer.data(), nullptr);
  return length > 0 && length < needed ? std::string(buffer.data(), length) : fileName;
}

bool FileExists(const std::string& fileName) {
  WIN32_FIND_DATAA found;
  const FindHandle search(FindFirstFileA(fileName.c_str(), &found));
  return search.Valid() && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string FileErrorText(const char* format, const std::string& fileName, DWORD errorCode) {
  const std::string path = ExpandFileName(fileName);
  const std::string description = SysErrorMessage(errorCode);
  const int length = std::snprintf(nullptr, 0, format, path.c_str(), description.c_str());
  std::string text(static_cast<size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, format, path.c_str(), description.c_str());
  return text;
}

} // namespace vcl
