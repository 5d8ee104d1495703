#include "tests/FailingAllocations.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool allocationsFail = false;
} // namespace

namespace testing_support {

FailingAllocations::FailingAllocations() {
  allocationsFail = true;
}

FailingAllocations::~FailingAllocations() {
  allocationsFail = false;
}

} // namespace testing_support

// The library's own operator delete frees with free(), so malloc pairs with it.
void* operator new(std::size_t size) {
  if (!allocationsFail) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
      return block;
    }
  }
  throw std::bad_alloc();
}
