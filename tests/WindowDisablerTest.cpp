// While a box is open the program's other windows are disabled; collecting them
// runs inside a call back from user32, which no C++ error may cross.

#include "vcl/WindowDisabler.h"

#include "tests/FailingAllocations.h"
#include "vcl/Handles.h"

#include <gtest/gtest.h>

#include <new>

namespace {

vcl::WindowHandle VisibleWindow() {
  return vcl::WindowHandle(CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr));
}

TEST(WindowDisabler, DisablesTheThreadsWindowsWhileItLivesAndEnablesThemAfter) {
  const vcl::WindowHandle owned = VisibleWindow();
  const HWND window = owned.Get();
  ASSERT_NE(window, nullptr);
  {
    const vcl::WindowDisabler disabled;
    EXPECT_FALSE(IsWindowEnabled(window));
  }
  EXPECT_TRUE(IsWindowEnabled(window));
}

// Unwinding through user32's frames ends a 32-bit program on the spot; the
// failure must come out of the constructor instead, with nothing disabled.
TEST(WindowDisabler, OutOfMemoryWhileCollectingIsRaisedAfterTheCallbackAndDisablesNothing) {
  const vcl::WindowHandle owned = VisibleWindow();
  const HWND window = owned.Get();
  ASSERT_NE(window, nullptr);
  bool raised = false;
  {
    const testing_support::FailingAllocations noMemory;
    try {
      const vcl::WindowDisabler disabled;
    } catch (const std::bad_alloc&) {
      raised = true;
    }
  }
  EXPECT_TRUE(raised);
  EXPECT_TRUE(IsWindowEnabled(window));
}

} // namespace
