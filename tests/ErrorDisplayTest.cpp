// Errors that escape a command, and an error during start-up, as the user sees them.

#include "tests/UiTestSupport.h"

#include "vcl/SysUtils.h"

#include <regex>

using namespace testing_support;
using namespace ui_driver;
using ui_tests::MainWindowFixture;

namespace {

// The system box's parts: its text, whether it shows an icon, its buttons.
struct SystemBox {
  std::string caption;
  std::string text;
  bool icon = false;
  std::vector<HWND> buttons;
};

// Sorts the box's child controls by kind: a Static of icon type sets the icon flag, any other
// Static with text supplies the message, and hidden buttons are left out. If several Statics had
// text, the last one enumerated would win.
SystemBox Inspect(HWND box) {
  SystemBox seen;
  seen.caption = Text(box);
  for (const HWND child : Children(box, "Static")) {
    // The type is a number in the low style bits, not a flag, so it is masked out and compared
    // whole.
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      seen.icon = IsWindowVisible(child) != FALSE;
    } else if (!Text(child).empty()) {
      seen.text = Text(child);
    }
  }
  for (const HWND button : Children(box, "Button")) {
    if (IsWindowVisible(button)) {
      seen.buttons.push_back(button);
    }
  }
  return seen;
}

class ErrorDisplay : public MainWindowFixture {
protected:
  // Runs before the test body, and the program is started by each test itself, so files and
  // attributes can still be prepared in between.
  void SetUp() override { WriteBytes(SystemHostsGuard::Hosts(), "original\r\n"); }
};

TEST_F(ErrorDisplay, MissingReplacementShowsTheOpenErrorAndTheProgramGoesOn) {
  Start(); // the scratch folder holds no "hosts"
  Click(Button(0));
  const HWND box = WaitForErrorBox();
  ASSERT_NE(box, nullptr) << "no error box appeared";

  const SystemBox seen = Inspect(box);
  EXPECT_EQ(seen.caption, ui_tests::kTitle);
  // The box ends the exception's message with a full stop of its own, hence the added ".".
  EXPECT_EQ(seen.text, "Cannot open file \"" + folder.Path() + "\\hosts\". " +
                           vcl::SysErrorMessage(ERROR_FILE_NOT_FOUND) + ".");
  EXPECT_TRUE(seen.icon) << "the stop icon";
  // An assertion that ends the test, since the next line indexes the first button.
  ASSERT_EQ(seen.buttons.size(), 1u);
  EXPECT_EQ(GetDlgCtrlID(seen.buttons[0]), IDOK);
  // The box is modal: the main window takes no input until it is closed.
  EXPECT_FALSE(IsWindowEnabled(mainWindow));
  EXPECT_TRUE(program->Windows("TMessageForm").empty()) << "no success text";

  PressKey(VK_RETURN);
  ASSERT_TRUE(WaitForMainWindowEnabled());
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), "original\r\n");
  EXPECT_FALSE(Exists(SystemHostsGuard::Backup()));

  // The keyboard, not the mouse: under Wine a mouse press on the program just
  // after its system message box closed is now and then delivered to no window.
  PressKey(VK_TAB);
  // Space presses whichever button has the focus, so the move from the first button to the second
  // must have happened before it is sent.
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(mainWindow) == Button(1); }));
  PressKey(VK_SPACE);
  const HWND message = WaitForMessageBox();
  ASSERT_NE(message, nullptr) << "restore did not run";
  EXPECT_NE(FindChildByText(message, "备份文件不存在！"), nullptr);
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(WaitForMainWindowEnabled());
}

TEST_F(ErrorDisplay, CopyErrorDuringRestoreLeavesTheBackupAndShowsNoSuccess) {
  WriteBytes(SystemHostsGuard::Backup(), "backup\r\n");
  Start();
  // Share mode 0 makes every other open of the file fail with a sharing violation while this
  // handle lives. OPEN_EXISTING relies on the file written in SetUp.
  const HANDLE held = CreateFileA(SystemHostsGuard::Hosts().c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  Click(Button(1));
  const HWND box = WaitForErrorBox();
  // Released before the assertion, which would otherwise return with the handle open, and before
  // the hosts file is read back below. The error is already on screen by then.
  CloseHandle(held);
  ASSERT_NE(box, nullptr);

  const SystemBox seen = Inspect(box);
  // The backup is readable here, so the failure is on the destination: "create", not "open".
  EXPECT_EQ(seen.text, "Cannot create file \"" + SystemHostsGuard::Hosts() + "\". " +
                           vcl::SysErrorMessage(ERROR_SHARING_VIOLATION) + ".");
  ASSERT_EQ(seen.buttons.size(), 1u);
  PressKey(VK_RETURN); // see above: a click here is now and then lost under Wine
  ASSERT_TRUE(WaitForMainWindowEnabled());
  EXPECT_TRUE(program->Windows("TMessageForm").empty());
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), "backup\r\n");
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), "original\r\n");
  EXPECT_TRUE(program->Running());
}

TEST_F(ErrorDisplay, BackupHeldOpenElsewhereShowsItsOpenErrorAndChangesNothing) {
  WriteBytes(SystemHostsGuard::Backup(), "backup\r\n");
  Start();
  // Held until the test returns, so the backup cannot be read back here; only the hosts file is
  // compared.
  const vcl::FileHandle held(CreateFileA(SystemHostsGuard::Backup().c_str(), GENERIC_READ, 0,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held.Valid());

  Click(Button(1));
  const HWND box = WaitForErrorBox();
  ASSERT_NE(box, nullptr);

  const SystemBox seen = Inspect(box);
  EXPECT_EQ(seen.text, "Cannot open file \"" + SystemHostsGuard::Backup() + "\". " +
                           vcl::SysErrorMessage(ERROR_SHARING_VIOLATION) + ".");
  PressKey(VK_RETURN); // see above: a click here is now and then lost under Wine
  ASSERT_TRUE(WaitForMainWindowEnabled());
  EXPECT_TRUE(program->Windows("TMessageForm").empty()) << "no 还原成功";
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), "original\r\n");
  EXPECT_TRUE(program->Running());
}

// Security software and some guides make the hosts file read-only.
TEST_F(ErrorDisplay, ReadOnlySystemHostsShowsTheCreateErrorAndChangesNothing) {
  if (ReadOnlyFilesAreReplaced()) {
    GTEST_SKIP() << kReadOnlySkip;
  }
  const std::string replacement = "0.0.0.0 atm.youku.com\r\n";
  // With a replacement present, the click gets past the missing-file error and reaches the
  // read-only destination.
  WriteBytes(folder.File("hosts"), replacement);
  // Set only after SetUp has written the file, as a read-only file refuses to be opened for
  // writing.
  SetFileAttributesA(SystemHostsGuard::Hosts().c_str(), FILE_ATTRIBUTE_READONLY);
  Start();

  Click(Button(0));
  const HWND box = WaitForErrorBox();
  ASSERT_NE(box, nullptr) << "no error box appeared";

  const SystemBox seen = Inspect(box);
  EXPECT_EQ(seen.text, "Cannot create file \"" + SystemHostsGuard::Hosts() + "\". " +
                           vcl::SysErrorMessage(ERROR_ACCESS_DENIED) + ".");
  EXPECT_TRUE(seen.icon);
  EXPECT_TRUE(program->Windows("TMessageForm").empty()) << "no success text";
  PressKey(VK_RETURN); // see above: a click here is now and then lost under Wine
  ASSERT_TRUE(WaitForMainWindowEnabled());
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), "original\r\n");
  // The refusal must also leave the attribute as it was, not just the bytes.
  EXPECT_TRUE(GetFileAttributesA(SystemHostsGuard::Hosts().c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(Exists(SystemHostsGuard::Backup())) << "the backup was made before the refusal";
  EXPECT_EQ(ReadBytes(folder.File("hosts")), replacement);
  EXPECT_TRUE(program->Running());
}

TEST_F(ErrorDisplay, ErrorWhileCreatingTheMainWindowIsReportedAndEndsWithCodeOne) {
  // Another executable is run here, so the fixture's pointer is filled directly instead of through
  // Start().
  program =
      std::make_unique<Program>(ui_tests::BuiltProgram("VexmoraStartupFailure.exe"), folder.Path());
  const HWND box = program->WaitForWindow("#32770", "Application Error");
  ASSERT_NE(box, nullptr) << "no start-up report";
  // The Return below is meant for this box, so it has to be in front first.
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == box; }));

  const SystemBox seen = Inspect(box);
  // The address differs between builds and runs, so any eight upper-case hex digits pass, such as
  // 0040A1B2. regex_match must cover the whole text, including the line break at its end.
  EXPECT_TRUE(
      std::regex_match(seen.text, std::regex("Exception EResNotFound in module "
                                             "VexmoraStartupFailure\\.exe at [0-9A-F]{8}\\.\r\n"
                                             "Resource IMAGE1 not found\\.\r\n")))
      << seen.text;
  EXPECT_TRUE(seen.icon);
  EXPECT_EQ(seen.buttons.size(), 1u);
  EXPECT_TRUE(program->Windows("TForm").empty()) << "the main window is never shown";

  PressKey(VK_RETURN);
  // Closing the report ends the process by itself, with 1 rather than the 0 of a normal exit.
  EXPECT_EQ(program->WaitForExit(), 1u);
}

} // namespace
