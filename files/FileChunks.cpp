#include "files/FileChunks.h"

#include <algorithm>

namespace hosts {

FileChunks::FileChunks(vcl::TStream& stream)
    : stream_(stream), block_(vcl::TStream::MaxBufSize), size_(stream.Size()), left_(size_) {
  stream_.SetPosition(0);
}

std::size_t FileChunks::Next() {
  const std::int64_t count = std::min(left_, vcl::TStream::MaxBufSize);
  stream_.ReadBuffer(block_.Get(), count);
  left_ -= count;
  return static_cast<std::size_t>(count);
}

void FileChunks::Restart() {
  stream_.SetPosition(0);
  left_ = size_;
}

} // namespace hosts
