#pragma once
// The few system calls a file's data passes through: the streams' and the
// commands' own. Normally the real ones; tests swap them to count chunk sizes
// or to fail (or stop, as a power cut would) at any step of a copy.

#include <windows.h>
#include <cstddef>

namespace vcl {

struct FileCalls {
  decltype(&::CreateFileA) createFile = ::CreateFileA;
  decltype(&::ReadFile) readFile = ::ReadFile;
  decltype(&::WriteFile) writeFile = ::WriteFile;
  decltype(&::SetFilePointer) setFilePointer = ::SetFilePointer;
  decltype(&::FlushFileBuffers) flushFileBuffers = ::FlushFileBuffers;
  decltype(&::MoveFileExA) moveFileEx = ::MoveFileExA;
  decltype(&::ReplaceFileA) replaceFile = ::ReplaceFileA;
  decltype(&::DeleteFileA) deleteFile = ::DeleteFileA;
  // What is under a name: a link shows FILE_ATTRIBUTE_REPARSE_POINT, itself
  // never followed.
  decltype(&::GetFileAttributesA) getFileAttributes = ::GetFileAttributesA;
  // Which file a handle is: its volume and its index on it.
  decltype(&::GetFileInformationByHandle) getFileInformationByHandle = ::GetFileInformationByHandle;
  decltype(&::Sleep) sleep = ::Sleep; // between tries of a file held for a moment
  void* (*allocate)(std::size_t size) = HeapAllocate;
  void (*release)(void* block) = HeapRelease;

  static void* HeapAllocate(std::size_t size);
  static void HeapRelease(void* block);
};

FileCalls& CurrentFileCalls();

} // namespace vcl
