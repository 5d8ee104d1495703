/*
 * Starts a built program in the test's scratch folder and polls for its windows, so that a test
 * acts only on a program that has settled. Start or StartProgram must run first, since the other
 * methods use the program and main window it stores. The waits report a timeout, or a program that
 * ended early, as nullptr or false.
 */
#include "tests/UiTestSupport.h"

namespace ui_tests {

std::string BuiltProgram(const char* fileName) {
  // The test programs sit in the tests folder of the build tree they test.
  char path[MAX_PATH];
  std::string folder(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
  // Each pass drops the last part of the path: C:\build\tests\a.exe becomes C:\build\tests, then
  // C:\build.
  for (int up = 0; up < 2; ++up) {
    folder.erase(folder.find_last_of('\\'));
  }
  return folder + "\\" + fileName;
}

void MainWindowFixture::Start(const char* fileName) {
  StartProgram(BuiltProgram(fileName));
}

void MainWindowFixture::StartProgram(const std::string& exe) {
  program = std::make_unique<ui_driver::Program>(exe, folder.Path());
  mainWindow = program->WaitForWindow("TForm");
  // A failed ASSERT leaves only this function; the calling test runs on unless it checks
  // HasFatalFailure.
  ASSERT_NE(mainWindow, nullptr) << "the main window did not appear";
  ASSERT_TRUE(ui_driver::WaitUntil([&] { return GetForegroundWindow() == mainWindow; }))
      << "the main window did not become active";
  ASSERT_TRUE(program->WaitForIdle()) << "the program did not settle after its start";
}

HWND MainWindowFixture::Button(int index) const {
  const auto buttons = ui_driver::Children(mainWindow, "Button");
  // Buttons count in z-order, and an index past the last one gives nullptr.
  return index < static_cast<int>(buttons.size()) ? buttons[index] : nullptr;
}

namespace {

// A box as a person sees it ready: shown, in front, and its program idle.
HWND WaitForBoxReady(const ui_driver::Program& program, const char* className) {
  const HWND box = program.WaitForWindow(className);
  if (box == nullptr || !ui_driver::WaitUntil([&] { return GetForegroundWindow() == box; }) ||
      !program.WaitForIdle()) {
    return nullptr;
  }
  return box;
}

} // namespace

HWND MainWindowFixture::WaitForMessageBox() const {
  return WaitForBoxReady(*program, "TMessageForm");
}

HWND MainWindowFixture::WaitForErrorBox() const {
  return WaitForBoxReady(*program, "#32770");
}

bool MainWindowFixture::WaitForMainWindowEnabled() const {
  return ui_driver::WaitUntil([&] {
           return program->Windows("TMessageForm").empty() && program->Windows("#32770").empty() &&
                  IsWindowEnabled(mainWindow) && GetForegroundWindow() == mainWindow;
         }) &&
         program->WaitForIdle();
}

} // namespace ui_tests
