#pragma once
// A started Vexmora in a scratch folder, with the system hosts file of the Wine
// prefix saved and put back around the test.

#include "tests/SystemHosts.h"
#include "tests/TestFiles.h"
#include "tests/driver/UiDriver.h"
#include "vcl/Handles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ui_tests {

std::string BuiltProgram(const char* fileName);

// Texts the window shows, in code page 936 like the program's own.
inline const std::string kWindowCaption = "VexmoraV1.0";
inline const std::string kTitle = "Vexmora";
inline const std::string kLabelText =
    "本工具用于屏蔽优酷、  土豆网、 酷6网、 搜狐高清、 奇艺 等网站视频开头的广告！";

class MainWindowFixture : public ::testing::Test {
protected:
  // Starts the program once the test has laid out its files, and waits for its
  // main window to be active.
  void Start(const char* fileName = "Vexmora.exe");
  void StartProgram(const std::string& exe);
  // The hidden window that carries the program's taskbar entry.
  HWND ApplicationWindow() const { return GetWindow(mainWindow, GW_OWNER); }
  HWND Button(int index) const; // 0: Button1, 1: Button2
  HWND WaitForMessageBox() const;
  HWND WaitForErrorBox() const;
  // Waits until no box is open and the main window is enabled and active again.
  bool WaitForMainWindowEnabled() const;

  testing_support::SystemHostsGuard systemHosts;
  testing_support::ScratchFolder folder;
  std::unique_ptr<ui_driver::Program> program;
  HWND mainWindow = nullptr;
};

} // namespace ui_tests
