#include "tests/FailingAllocations.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {
thread_local bool allocationsFail = false;
thread_local bool allocationsCounted = false;
thread_local std::size_t allocatedBytes = 0;
// What the thread holds, of what it allocated while counted, and the most.
thread_local std::ptrdiff_t heldBytes = 0;
thread_local std::ptrdiff_t mostHeldBytes = 0;
} // namespace

namespace testing_support {

FailingAllocations::FailingAllocations() {
  allocationsFail = true;
}

FailingAllocations::~FailingAllocations() {
  allocationsFail = false;
}

CountedAllocations::CountedAllocations() {
  allocatedBytes = 0;
  heldBytes = mostHeldBytes = 0;
  allocationsCounted = true;
}

CountedAllocations::~CountedAllocations() {
  allocationsCounted = false;
}

std::size_t CountedAllocations::Bytes() const {
  return allocatedBytes;
}

std::size_t CountedAllocations::MostHeld() const {
  return static_cast<std::size_t>(mostHeldBytes);
}

} // namespace testing_support

// Blocks come from malloc and go back to free; _msize tells a block's size
// when it goes.
void* operator new(std::size_t size) {
  if (allocationsCounted) {
    allocatedBytes += size;
  }
  if (!allocationsFail) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
      if (allocationsCounted) {
        heldBytes += static_cast<std::ptrdiff_t>(_msize(block));
        mostHeldBytes = std::max(mostHeldBytes, heldBytes);
      }
      return block;
    }
  }
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
  if (block != nullptr && allocationsCounted) {
    heldBytes -= static_cast<std::ptrdiff_t>(_msize(block));
  }
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  operator delete(block);
}
