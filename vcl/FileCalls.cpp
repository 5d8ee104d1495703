/*
 * Supplies the default process-heap allocation pair and the one shared call table, built on first
 * use.
 */
#include "vcl/FileCalls.h"

namespace vcl {

void* FileCalls::HeapAllocate(std::size_t size) {
  return HeapAlloc(GetProcessHeap(), 0, size);
}

void FileCalls::HeapRelease(void* block) {
  HeapFree(GetProcessHeap(), 0, block);
}

FileCalls& CurrentFileCalls() {
  static FileCalls calls;
  return calls;
}

} // namespace vcl
