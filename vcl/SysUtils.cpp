#include "vcl/SysUtils.h"

#include "vcl/Exceptions.h"
#include "vcl/Handles.h"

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
  // The format's two "%s" take the path, then the description. Filled by hand:
  // printf would bring a whole formatting engine into the program for this.
  std::string text;
  const std::string* fills[] = {&path, &description};
  std::size_t filled = 0;
  for (const char* at = format; *at != '\0'; ++at) {
    if (at[0] == '%' && at[1] == 's' && filled < 2) {
      text += *fills[filled++];
      ++at;
    } else {
      text += *at;
    }
  }
  return text;
}

} // namespace vcl
