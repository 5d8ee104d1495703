/*
 * Replaces the global operator new with one steered by thread-local flags, which the scope classes
 * set when built and clear when destroyed. The flags keep no depth, so the first scope of a kind
 * to end switches it off.
 */
#include "tests/FailingAllocations.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool allocationsFail = false;
thread_local bool allocationsCounted = false;
thread_local std::size_t allocatedBytes = 0;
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
  allocationsCounted = true;
}

CountedAllocations::~CountedAllocations() {
  allocationsCounted = false;
}

std::size_t CountedAllocations::Bytes() const {
  return allocatedBytes;
}

} // namespace testing_support

// The library's own operator delete frees with free(), so malloc pairs with it.
void* operator new(std::size_t size) {
  if (allocationsCounted) {
    allocatedBytes += size;
  }
  if (!allocationsFail) {
    // malloc(0) may return null, which would pass for exhausted memory, so zero asks for one byte.
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
      return block;
    }
  }
  throw std::bad_alloc();
}
