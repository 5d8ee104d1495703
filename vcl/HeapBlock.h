#pragma once
// A block from the process heap, owned for the length of a scope. A size of 0
// takes no block at all; exhausted memory raises EOutOfMemory.

#include <cstddef>

namespace vcl {

class HeapBlock {
public:
  explicit HeapBlock(std::size_t size);
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  ~HeapBlock();

  void* Get() const { return data_; }

private:
  void* data_ = nullptr;
};

} // namespace vcl
