#pragma once
// While one of these lives, every C++ allocation made by its thread fails with
// std::bad_alloc, as when the process has run out of memory. The test program
// replaces the global operator new to make this possible.

namespace testing_support {

class FailingAllocations {
public:
  FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
  ~FailingAllocations();
};

} // namespace testing_support
