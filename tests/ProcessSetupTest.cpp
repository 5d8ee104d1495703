// What the program's start-up does to the process before anything else.

#include "vcl/Application.h"

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace testing_support;

namespace {

constexpr char kPlanted[] = "vexmora-planted.dll";
bool plantedLoaded = true;

void TryThePlantedDll() {
  const HMODULE planted = LoadLibraryA(kPlanted);
  plantedLoaded = planted != nullptr;
  if (planted != nullptr) {
    FreeLibrary(planted);
  }
}

// A DLL in the current folder, or beside the program, must not stand in for a
// system one: from start-up on, DLLs are looked for in System32 only.
TEST(StartUp, RestrictsTheDllSearchToSystem32) {
  const ScratchFolder folder;
  ASSERT_TRUE(CopyFileA(VEXMORA_PLANTED_DLL, folder.File(kPlanted).c_str(), FALSE));
  const CurrentDirectoryScope in(folder.Path());
  TryThePlantedDll();
  ASSERT_TRUE(plantedLoaded) << "the current folder is not searched here: the test would prove "
                                "nothing";

  EXPECT_EQ(vcl::RunProgram(TryThePlantedDll), 0);

  EXPECT_FALSE(plantedLoaded);
}

} // namespace
