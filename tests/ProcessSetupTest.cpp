// What the program's start-up does to the process before anything else.

#include "vcl/Application.h"

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using namespace testing_support;

namespace {

// The same DLL planted under two names: in the current folder, and beside the
// program (this test program's folder), the two places Windows searches first
// by default.
struct Planted {
  const char* name;
  std::string folder;
  bool loaded = true;
};
Planted planted[] = {{"vexmora-planted-here.dll", ""}, {"vexmora-planted-beside.dll", ""}};

void TryThePlantedDlls() {
  for (Planted& dll : planted) {
    const HMODULE module = LoadLibraryA(dll.name);
    dll.loaded = module != nullptr;
    if (module != nullptr) {
      FreeLibrary(module);
    }
  }
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length).substr(0, std::string(path, length).find_last_of('\\'));
}

// A DLL in the current folder, or beside the program, must not stand in for a
// system one: from start-up on, DLLs are looked for in System32 only.
TEST(StartUp, RestrictsTheDllSearchToSystem32) {
  const ScratchFolder folder;
  planted[0].folder = folder.Path();
  planted[1].folder = ProgramFolder();
  for (const Planted& dll : planted) {
    ASSERT_TRUE(CopyFileA(VEXMORA_PLANTED_DLL, (dll.folder + "\\" + dll.name).c_str(), FALSE));
  }
  const CurrentDirectoryScope in(folder.Path());
  TryThePlantedDlls();
  for (const Planted& dll : planted) {
    ASSERT_TRUE(dll.loaded) << dll.folder << " is not searched here: the test would prove nothing";
  }

  EXPECT_EQ(vcl::RunProgram(TryThePlantedDlls), 0);

  for (const Planted& dll : planted) {
    EXPECT_FALSE(dll.loaded) << "loaded from " << dll.folder;
    DeleteFileA((dll.folder + "\\" + dll.name).c_str());
  }
}

} // namespace
