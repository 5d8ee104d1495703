// The program's one taskbar entry: it belongs to the hidden application window,
// shows the title, and minimises, restores and starts the main window as the
// shell asks.

#include "tests/UiTestSupport.h"

using namespace testing_support;
using namespace ui_driver;
using ui_tests::MainWindowFixture;

namespace {

// Puts only the replacement hosts file in place. The tests start the program themselves, because
// some need another show state or another file name.
class Taskbar : public MainWindowFixture {
protected:
  void SetUp() override { WriteBytes(folder.File("hosts"), "0.0.0.0 atm.youku.com\r\n"); }
};

TEST_F(Taskbar, OnlyTheApplicationWindowHasAnEntryAndItShowsTheTitle) {
  Start();
  const HWND application = ApplicationWindow();
  ASSERT_NE(application, nullptr) << "the main window is owned by the application window";
  EXPECT_EQ(ClassName(application), "TApplication");
  EXPECT_EQ(Text(application), ui_tests::kTitle);
  // An owned window gets no taskbar button unless it carries WS_EX_APPWINDOW, so an owner together
  // with this bit clear means no second entry.
  EXPECT_EQ(GetWindowLongA(mainWindow, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
  EXPECT_EQ(program->Windows("TApplication").size(), 1u);
}

TEST_F(Taskbar, MinimisingHidesTheWindowAndTheEntryBringsItBackWithItsFocus) {
  Start();
  const HWND application = ApplicationWindow();
  // Tab puts the focus on Button(1), so the last check can tell a remembered focus from one set
  // afresh.
  PressKey(VK_TAB);
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(mainWindow) == Button(1); }));

  // Minimising is asked of the main window, yet it is the application window that turns iconic
  // while the main window is merely hidden.
  PostMessageA(mainWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(mainWindow) && IsIconic(application); }));

  // What a click on the taskbar entry sends.
  PostMessageA(application, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(WaitUntil([&] {
    return IsWindowVisible(mainWindow) && !IsIconic(application) &&
           GetForegroundWindow() == mainWindow;
  }));
  EXPECT_TRUE(WaitUntil([&] { return FocusOf(mainWindow) == Button(1); }));
}

struct ShowCase {
  const char* label;
  WORD show;
  friend void PrintTo(const ShowCase& c, std::ostream* out) { *out << c.label; }
};

// The fixture is already a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class StartingMinimised : public Taskbar, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(StartingMinimised, ShowsOnlyTheIconicEntryAndRestoresToTheDesignedWindow) {
  // The show state has to be handed over as the process is created, so the program is started here
  // directly and mainWindow stays unset until the restore.
  program = std::make_unique<Program>(ui_tests::BuiltProgram("Vexmora.exe"), folder.Path(),
                                      GetParam().show);
  const HWND application = program->WaitForWindow("TApplication");
  ASSERT_NE(application, nullptr);
  // Being iconic is not enough: waiting for idle as well gives a main window shown by mistake the
  // time to appear before the next line looks for one.
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(application) && program->WaitForIdle(); }));
  EXPECT_TRUE(program->Windows("TForm").empty()) << "the main window stays hidden";

  PostMessageA(application, WM_SYSCOMMAND, SC_RESTORE, 0);
  mainWindow = program->WaitForWindow("TForm");
  ASSERT_NE(mainWindow, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == mainWindow; }));
  EXPECT_FALSE(IsZoomed(mainWindow));
  // The outer size, frame and caption included, must be 390 by 155 although the first show state
  // was a minimised one.
  EXPECT_EQ(OuterSize(mainWindow).cx, 390);
  EXPECT_EQ(OuterSize(mainWindow).cy, 155);
}

INSTANTIATE_TEST_SUITE_P(ShowStates, StartingMinimised,
                         ::testing::Values(ShowCase{"Minimize", SW_SHOWMINIMIZED},
                                           ShowCase{"MinimizeWithoutActivating",
                                                    SW_SHOWMINNOACTIVE}),
                         [](const auto& param) { return std::string(param.param.label); });

TEST_F(Taskbar, StartingMaximisedShowsTheWindowMaximised) {
  program = std::make_unique<Program>(ui_tests::BuiltProgram("Vexmora.exe"), folder.Path(),
                                      SW_SHOWMAXIMIZED);
  mainWindow = program->WaitForWindow("TForm");
  ASSERT_NE(mainWindow, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return IsZoomed(mainWindow) != FALSE; }));
  // 390 is the normal outer width, so a maximised window has to be wider.
  EXPECT_GT(OuterSize(mainWindow).cx, 390);
}

// The title comes from the program's own file name, whatever it is called.
TEST_F(Taskbar, ACopyUnderAnotherNameShowsThatNameAsItsTitle) {
  // The mixed case is deliberate: the expected title drops the extension and lowers all but the
  // first letter, so HostsFix.EXE becomes Hostsfix.
  const std::string copy = folder.File("HostsFix.EXE");
  ASSERT_TRUE(CopyFileA(ui_tests::BuiltProgram("Vexmora.exe").c_str(), copy.c_str(), TRUE));
  StartProgram(copy);
  EXPECT_EQ(Text(ApplicationWindow()), "Hostsfix");

  Click(Button(1)); // restore, with no backup: a message box
  const HWND box = WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Text(box), "Hostsfix");
  // Return closes the box, and the main window being enabled again shows that the modal state has
  // ended.
  PressKey(VK_RETURN);
  EXPECT_TRUE(WaitForMainWindowEnabled());
}

} // namespace
