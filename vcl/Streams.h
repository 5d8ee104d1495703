#pragma once
// Byte streams over Win32 file handles.

#include "vcl/Handles.h"

#include <windows.h>
#include <cstdint>
#include <string>

namespace vcl {

enum class SeekOrigin : DWORD { Beginning = FILE_BEGIN, Current = FILE_CURRENT, End = FILE_END };

class TStream {
public:
  // The largest block CopyFrom moves at once: 60 KiB.
  static constexpr std::int64_t MaxBufSize = 0xF000;

  virtual ~TStream() = default;

  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;

  void ReadBuffer(void* buffer, std::int64_t count);        // EReadError on a short read
  void WriteBuffer(const void* buffer, std::int64_t count); // EWriteError on a short write

  void SetPosition(std::int64_t position) { Seek(position, SeekOrigin::Beginning); }
  // Leaves the position where it was; a failed seek raises EOSError.
  std::int64_t Size();

  // Copies count bytes from source's position (all of source when count is 0).
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

class THandleStream : public TStream {
public:
  explicit THandleStream(HANDLE handle) : handle_(handle) {}

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;

  HANDLE Handle() const { return handle_; }
  // Has the system write what it holds for the file to the disk; EWriteError
  // when it cannot.
  void FlushBuffers();

protected:
  HANDLE handle_;
};

inline constexpr unsigned fmOpenRead = 0x0000;
inline constexpr unsigned fmCreate = 0xFFFF;
inline constexpr unsigned fmShareDenyWrite = 0x0020;

// Opens (fmOpenRead: existing, read only, not shared; with fmShareDenyWrite
// ORed in, others may still read it) or creates (fmCreate: created or cut to length 0, read and
// write, not shared) a file; a file held by another program for a moment is
// waited for (SharingRetry.h). Raises EFOpenError or EFCreateError naming the
// full path and the system's reason.
class TFileStream : public THandleStream {
public:
  TFileStream(const std::string& fileName, unsigned mode);

private:
  FileHandle file_;
};

} // namespace vcl
