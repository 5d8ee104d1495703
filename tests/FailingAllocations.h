#pragma once
// While one of these lives, every C++ allocation made by its thread fails with
// std::bad_alloc, as when the process has run out of memory. The test program
// replaces the global operator new to make this (and the count below) possible.

#include <cstddef>

namespace testing_support {

class FailingAllocations {
public:
  FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
  ~FailingAllocations();
};

// While one of these lives, it counts the bytes its thread asks of operator
// new, and the most it holds at once: what a function holds is told from what
// it allocates.
class CountedAllocations {
public:
  CountedAllocations();
  CountedAllocations(const CountedAllocations&) = delete;
  CountedAllocations& operator=(const CountedAllocations&) = delete;
  ~CountedAllocations();

  std::size_t Bytes() const;
  // The most the thread held at once of what it allocated meanwhile.
  std::size_t MostHeld() const;
};

} // namespace testing_support
