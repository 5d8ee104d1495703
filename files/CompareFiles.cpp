/*
 * Answers two separate questions about a pair of names: whether their bytes are equal, and whether
 * both lead to one file on disk. SameContent raises when a file cannot be opened or read, while
 * CanBeCompared and SameFile turn a failed open into false.
 */
#include "files/CompareFiles.h"

#include "vcl/FileCalls.h"
#include "vcl/Handles.h"
#include "vcl/HeapBlock.h"
#include "vcl/Streams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace hosts {

bool SameContent(const std::string& oneName, const std::string& otherName) {
  // Denying writers keeps both files from changing between the size check and the last chunk.
  vcl::TFileStream one(oneName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  vcl::TFileStream other(otherName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  const std::int64_t size = one.Size();
  if (size != other.Size()) {
    return false;
  }
  const vcl::HeapBlock oneBytes(vcl::TStream::MaxBufSize);
  const vcl::HeapBlock otherBytes(vcl::TStream::MaxBufSize);
  // Two empty files skip the loop and count as equal.
  for (std::int64_t left = size; left > 0;) {
    const std::int64_t chunk = std::min(left, vcl::TStream::MaxBufSize);
    one.ReadBuffer(oneBytes.Get(), chunk);
    other.ReadBuffer(otherBytes.Get(), chunk);
    if (std::memcmp(oneBytes.Get(), otherBytes.Get(), static_cast<std::size_t>(chunk)) != 0) {
      return false;
    }
    left -= chunk;
  }
  return true;
}

bool CanBeCompared(const std::string& fileName) {
  // Asks for the same access and sharing as SameContent, so a file another program has open for
  // writing gives false.
  const vcl::FileHandle file(CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.Valid();
}

namespace {
// Opened to look at only: no sharing rule of another program refuses that.
bool Identity(const std::string& fileName, BY_HANDLE_FILE_INFORMATION& info) {
  const vcl::FileHandle file(vcl::CurrentFileCalls().createFile(
      fileName.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.Valid() && vcl::CurrentFileCalls().getFileInformationByHandle(file.Get(), &info);
}
} // namespace

// False does not prove two separate files, since either may have failed to open. The volume is
// compared too because a file index is unique only within one.
bool SameFile(const std::string& oneName, const std::string& otherName) {
  BY_HANDLE_FILE_INFORMATION one{};
  BY_HANDLE_FILE_INFORMATION other{};
  return Identity(oneName, one) && Identity(otherName, other) &&
         one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
         one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

} // namespace hosts
