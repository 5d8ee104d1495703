#include "tests/UiTestSupport.h"

namespace ui_tests {

std::string BuiltProgram(const char* fileName) {
  return std::string(VEXMORA_BUILD_DIR) + "\\" + fileName;
}

void MainWindowFixture::Start(const char* fileName) {
  StartProgram(BuiltProgram(fileName));
}

void MainWindowFixture::StartProgram(const std::string& exe) {
  program = std::make_unique<ui_driver::Program>(exe, folder.Path());
  mainWindow = program->WaitForWindow("TForm");
  ASSERT_NE(mainWindow, nullptr) << "the main window did not appear";
  ASSERT_TRUE(ui_driver::WaitUntil([&] { return GetForegroundWindow() == mainWindow; }))
      << "the main window did not become active";
}

HWND MainWindowFixture::Button(int index) const {
  const auto buttons = ui_driver::Children(mainWindow, "Button");
  return index < static_cast<int>(buttons.size()) ? buttons[index] : nullptr;
}

HWND MainWindowFixture::WaitForMessageBox() const {
  return program->WaitForWindow("TMessageForm");
}

HWND MainWindowFixture::WaitForErrorBox() const {
  return program->WaitForWindow("#32770");
}

bool MainWindowFixture::WaitForMainWindowEnabled() const {
  return ui_driver::WaitUntil([&] {
           return program->Windows("TMessageForm").empty() && program->Windows("#32770").empty() &&
                  IsWindowEnabled(mainWindow) && GetForegroundWindow() == mainWindow;
         }) &&
         program->WaitForIdle();
}

} // namespace ui_tests
