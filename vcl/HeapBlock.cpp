/*
 * Allocates and frees through CurrentFileCalls(); data_ stays null for size 0, and the destructor
 * then has nothing to release.
 */
#include "vcl/HeapBlock.h"

#include "vcl/Exceptions.h"
#include "vcl/FileCalls.h"
#include "vcl/ResourceStrings.h"

namespace vcl {

HeapBlock::HeapBlock(std::size_t size) {
  if (size == 0) {
    return;
  }
  data_ = CurrentFileCalls().allocate(size);
  if (data_ == nullptr) {
    Raise<EOutOfMemory>(SOutOfMemory);
  }
}

HeapBlock::~HeapBlock() {
  if (data_ != nullptr) {
    CurrentFileCalls().release(data_);
  }
}

} // namespace vcl
