/*
 * Moves bytes between streams in bounded chunks and maps stream calls onto the Win32 file calls
 * that CurrentFileCalls() supplies. Read and Write answer 0 when the system call fails, and Seek
 * answers -1; ReadBuffer, WriteBuffer and Size turn these answers into exceptions. CopyFrom is
 * built on those three, so a short read or write ends it with an exception.
 */
#include "vcl/Streams.h"

#include "vcl/Exceptions.h"
#include "vcl/FileCalls.h"
#include "vcl/HeapBlock.h"
#include "vcl/ResourceStrings.h"
#include "vcl/SharingRetry.h"
#include "vcl/SysUtils.h"

#include <algorithm>

namespace vcl {

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  if (count != 0 && Read(buffer, count) != count) {
    Raise<EReadError>(SReadError);
  }
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count != 0 && Write(buffer, count) != count) {
    Raise<EWriteError>(SWriteError);
  }
}

std::int64_t TStream::Size() {
  // A failed seek answers -1; passed on as a size it would ask for a buffer of
  // every byte there is, so it is raised as the seek's own error here.
  const std::int64_t position = Seek(0, SeekOrigin::Current);
  if (position < 0) {
    RaiseLastOSError();
  }
  const std::int64_t size = Seek(0, SeekOrigin::End);
  if (size < 0 || Seek(position, SeekOrigin::Beginning) < 0) {
    RaiseLastOSError();
  }
  return size;
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  // A count of 0 stands for the whole source, which is rewound first. An empty source leaves count
  // at 0, and the loop copies nothing.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  const std::int64_t copied = count;
  const std::int64_t bufferSize = std::min(count, MaxBufSize);
  const HeapBlock buffer(static_cast<std::size_t>(bufferSize));
  while (count != 0) {
    // With MaxBufSize at 61440, a count of 100000 goes as 61440 and then 38560.
    const std::int64_t chunk = std::min(count, bufferSize);
    source.ReadBuffer(buffer.Get(), chunk);
    WriteBuffer(buffer.Get(), chunk);
    count -= chunk;
  }
  return copied;
}

// Chunks never exceed MaxBufSize, so one DWORD-sized call always suffices.
std::int64_t THandleStream::Read(void* buffer, std::int64_t count) {
  DWORD done = 0;
  if (!CurrentFileCalls().readFile(handle_, buffer, static_cast<DWORD>(count), &done, nullptr)) {
    return 0;
  }
  return done;
}

std::int64_t THandleStream::Write(const void* buffer, std::int64_t count) {
  DWORD done = 0;
  if (!CurrentFileCalls().writeFile(handle_, buffer, static_cast<DWORD>(count), &done, nullptr)) {
    return 0;
  }
  return done;
}

std::int64_t THandleStream::Seek(std::int64_t offset, SeekOrigin origin) {
  // The offset travels in two halves: -1 becomes high -1 and low 0xFFFFFFFF. The call also writes
  // the new position's upper half back into high.
  LONG high = static_cast<LONG>(offset >> 32);
  const DWORD low = CurrentFileCalls().setFilePointer(
      handle_, static_cast<LONG>(offset & 0xFFFFFFFF), &high, static_cast<DWORD>(origin));
  // 0xFFFFFFFF is also a valid lower half, as at position 4294967295, so the last error has to
  // tell failure from success.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    return -1;
  }
  return (static_cast<std::int64_t>(high) << 32) | low;
}

void THandleStream::FlushBuffers() {
  if (!CurrentFileCalls().flushFileBuffers(handle_)) {
    Raise<EWriteError>(SWriteError);
  }
}

namespace {

HANDLE OpenOrCreate(const std::string& fileName, unsigned mode) {
  const auto createFile = CurrentFileCalls().createFile;
  // Compared whole, not by bits: fmCreate has all sixteen set, fmShareDenyWrite's among them.
  if (mode == fmCreate) {
    const HANDLE handle = RetriedWhileShared([&] {
      return createFile(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    });
    if (handle == INVALID_HANDLE_VALUE) {
      Raise<EFCreateError>(FileErrorText(SFCreateErrorEx, fileName, GetLastError()));
    }
    return handle;
  }
  const HANDLE handle = RetriedWhileShared([&] {
    return createFile(fileName.c_str(), GENERIC_READ,
                      (mode & fmShareDenyWrite) != 0 ? FILE_SHARE_READ : 0, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  });
  if (handle == INVALID_HANDLE_VALUE) {
    Raise<EFOpenError>(FileErrorText(SFOpenErrorEx, fileName, GetLastError()));
  }
  return handle;
}

} // namespace

// The base is built first and keeps the bare handle without closing it; file_ then takes ownership
// of the same handle and closes it.
TFileStream::TFileStream(const std::string& fileName, unsigned mode)
    : THandleStream(OpenOrCreate(fileName, mode)), file_(handle_) {}

} // namespace vcl
