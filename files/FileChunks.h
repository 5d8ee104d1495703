#pragma once
// A file read from its start a block at a time, into one buffer: the blocks are
// as large as the copy's (vcl::TStream::MaxBufSize), so reading a file costs no
// more calls than copying it.

#include "vcl/HeapBlock.h"
#include "vcl/Streams.h"

#include <cstddef>
#include <cstdint>

namespace hosts {

class FileChunks {
public:
  explicit FileChunks(vcl::TStream& stream);
  FileChunks(const FileChunks&) = delete;
  FileChunks& operator=(const FileChunks&) = delete;

  // Reads the next block and says its length: 0 at the end. Raises
  // EReadError as the stream does.
  std::size_t Next();
  std::int64_t Size() const { return size_; }
  const unsigned char* Data() const { return static_cast<const unsigned char*>(block_.Get()); }
  // Back to the first block.
  void Restart();

private:
  vcl::TStream& stream_;
  vcl::HeapBlock block_;
  std::int64_t size_;
  std::int64_t left_;
};

} // namespace hosts
