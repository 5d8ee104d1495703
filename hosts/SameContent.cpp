/*
 * Compares two files block by block, after first checking that their sizes agree. Both stay open
 * until the answer is known, and a failure to open, measure or read either one gives false.
 */
#include "hosts/SameContent.h"

#include "vcl/Handles.h"

#include <windows.h>
#include <cstring>

namespace hosts {

namespace {

vcl::FileHandle OpenShared(const std::string& name) {
  // Only reading is shared: a file already open for writing fails to open here.
  return vcl::FileHandle(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Reads up to size bytes, fewer only at the end of the file.
bool ReadChunk(HANDLE file, char* buffer, DWORD size, DWORD& done) {
  done = 0;
  // ReadFile may give fewer bytes than asked, so the block is filled before two blocks are
  // compared.
  while (done < size) {
    DWORD got = 0;
    if (!ReadFile(file, buffer + done, size - done, &got, nullptr)) {
      return false;
    }
    if (got == 0) {
      break;
    }
    done += got;
  }
  return true;
}

} // namespace

bool SameContent(const std::string& first, const std::string& second) {
  const vcl::FileHandle a = OpenShared(first);
  const vcl::FileHandle b = OpenShared(second);
  LARGE_INTEGER sizeA{};
  LARGE_INTEGER sizeB{};
  if (!a.Valid() || !b.Valid() || !GetFileSizeEx(a.Get(), &sizeA) ||
      !GetFileSizeEx(b.Get(), &sizeB) || sizeA.QuadPart != sizeB.QuadPart) {
    return false;
  }
  char bufferA[16384];
  char bufferB[16384];
  for (;;) {
    DWORD doneA = 0;
    DWORD doneB = 0;
    if (!ReadChunk(a.Get(), bufferA, sizeof bufferA, doneA) ||
        !ReadChunk(b.Get(), bufferB, sizeof bufferB, doneB) || doneA != doneB ||
        std::memcmp(bufferA, bufferB, doneA) != 0) {
      return false;
    }
    // Two empty blocks mean both ends: 20000 equal bytes take blocks of 16384, 3616 and 0.
    if (doneA == 0) {
      return true;
    }
  }
}

} // namespace hosts
