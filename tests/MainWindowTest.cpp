// The real main window under Xvfb: layout, keys, the message box, the end.

#include "tests/UiTestSupport.h"
#include "vcl/ProcAddress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace testing_support;
using namespace ui_driver;
using ui_tests::MainWindowFixture;
using vcl::WindowDC;

namespace {

const std::string kReplacement = "127.0.0.1 localhost\r\n0.0.0.0 atm.youku.com\r\n";
const std::string kOriginal = "127.0.0.1 localhost\r\n# \xD4\xAD\xCE\xC4\r\n";

class MainWindow : public MainWindowFixture {
protected:
  void SetUp() override {
    WriteBytes(SystemHostsGuard::Hosts(), kOriginal);
    WriteBytes(folder.File("hosts"), kReplacement);
    Start();
  }

  void ExpectRect(HWND control, int left, int top, int width, int height, double scale = 1.0) {
    const RECT rect = ChildRect(control);
    const auto scaled = [scale](int v) { return MulDiv(v, static_cast<int>(scale * 96), 96); };
    EXPECT_EQ(rect.left, scaled(left));
    EXPECT_EQ(rect.top, scaled(top));
    if (width > 0) {
      EXPECT_EQ(rect.right - rect.left, scaled(width));
      EXPECT_EQ(rect.bottom - rect.top, scaled(height));
    }
  }

  HWND Label() const { return Children(mainWindow, "Static").at(0); }
  HWND Image() const { return Children(mainWindow, "TImage").at(0); }
};

TEST_F(MainWindow, ShowsItsCaptionControlsAndTextsAtTheDesignedPlaces) {
  EXPECT_EQ(Text(mainWindow), ui_tests::kWindowCaption);
  RECT outer{};
  GetWindowRect(mainWindow, &outer);
  EXPECT_EQ(outer.left, 491);
  EXPECT_EQ(outer.top, 235);
  EXPECT_EQ(OuterSize(mainWindow).cx, 390);
  EXPECT_EQ(OuterSize(mainWindow).cy, 155);

  ExpectRect(Button(0), 48, 72, 113, 25);
  ExpectRect(Button(1), 232, 72, 105, 25);
  ExpectRect(Image(), 8, 16, 65, 49);
  ExpectRect(Label(), 80, 24, 0, 0);
  EXPECT_EQ(Text(Button(0)), "去除广告");
  EXPECT_EQ(Text(Button(1)), "还原文件");
  EXPECT_EQ(Text(Label()), ui_tests::kLabelText);

  // The label wraps within its 273 pixels and takes the size of its text: two lines.
  const RECT label = ChildRect(Label());
  EXPECT_LE(label.right - label.left, 273);
  EXPECT_GT(label.right - label.left, 200);
  EXPECT_GT(label.bottom - label.top, 13);
  EXPECT_LT(label.bottom - label.top, 3 * 16);
}

TEST_F(MainWindow, StartsWithTheFirstButtonFocusedAndMovesFocusWithTabAndArrows) {
  EXPECT_TRUE(WaitUntil([&] { return FocusOf(mainWindow) == Button(0); }));
  EXPECT_EQ(GetNextDlgTabItem(mainWindow, Button(0), FALSE), Button(1));

  struct Step {
    WORD key;
    bool shift;
    int focused;
  };
  for (const Step step :
       {Step{VK_TAB, false, 1}, Step{VK_TAB, true, 0}, Step{VK_RIGHT, false, 1},
        Step{VK_LEFT, false, 0}, Step{VK_DOWN, false, 1}, Step{VK_UP, false, 0}}) {
    PressKey(step.key, step.shift);
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(mainWindow) == Button(step.focused); }))
        << "key " << step.key << (step.shift ? " with Shift" : "");
  }
}

enum class CloseBy { Enter, Escape, Space, ClickOk, CloseButton, AltF4 };

struct CloseCase {
  const char* label;
  CloseBy how;
  friend void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.label; }
};

class SuccessBox : public MainWindow, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(SuccessBox, ShowsTheResultUnderTheTitleAndClosesLikeADialog) {
  Click(Button(0));
  const HWND box = WaitForMessageBox();
  ASSERT_NE(box, nullptr) << "no message box appeared";

  EXPECT_EQ(Text(box), ui_tests::kTitle);
  EXPECT_NE(FindChildByText(box, "修改成功"), nullptr);
  const auto buttons = Children(box, "Button");
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(Text(buttons[0]), "OK");
  EXPECT_EQ(FocusOf(box), buttons[0]);
  for (const HWND child : Children(box, "Static")) {
    EXPECT_NE(GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK, SS_ICON) << "the box shows no icon";
  }
  EXPECT_FALSE(IsWindowEnabled(mainWindow));
  // Centred on the screen.
  RECT boxRect{};
  GetWindowRect(box, &boxRect);
  EXPECT_NEAR((boxRect.left + boxRect.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 2);
  EXPECT_NEAR((boxRect.top + boxRect.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 2);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kReplacement);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Backup()), kOriginal);

  switch (GetParam().how) {
  case CloseBy::Enter:
    PressKey(VK_RETURN);
    break;
  case CloseBy::Escape:
    PressKey(VK_ESCAPE);
    break;
  case CloseBy::Space:
    PressKey(VK_SPACE);
    break;
  case CloseBy::ClickOk:
    Click(buttons[0]);
    break;
  case CloseBy::CloseButton:
    ASSERT_TRUE(ClickCloseButton(box));
    break;
  case CloseBy::AltF4:
    PressAltF4();
    break;
  }
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); })) << "the box stayed open";
  EXPECT_TRUE(WaitForMainWindowEnabled());
  EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == mainWindow; }));
  EXPECT_TRUE(program->Running());
}

INSTANTIATE_TEST_SUITE_P(Ways, SuccessBox,
                         ::testing::Values(CloseCase{"Enter", CloseBy::Enter},
                                           CloseCase{"Escape", CloseBy::Escape},
                                           CloseCase{"Space", CloseBy::Space},
                                           CloseCase{"ClickOk", CloseBy::ClickOk},
                                           CloseCase{"CloseButton", CloseBy::CloseButton},
                                           CloseCase{"AltF4", CloseBy::AltF4}),
                         [](const auto& param) { return std::string(param.param.label); });

// Enter and Space press the button that has the focus, whichever it is; Esc
// presses none (the window has no cancel button).
TEST_F(MainWindow, EnterAndSpacePressTheFocusedButtonAndEscPressesNone) {
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(WaitUntilIdle(mainWindow));
  EXPECT_TRUE(program->Windows("TMessageForm").empty()) << "Esc ran a command";
  PressKey(VK_TAB); // to Button2: restore
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(mainWindow) == Button(1); }));
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(WaitUntilIdle(mainWindow));
  EXPECT_TRUE(program->Windows("TMessageForm").empty()) << "Esc ran a command";
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);

  HWND box = nullptr;
  for (const WORD key : {VK_RETURN, VK_SPACE}) {
    PressKey(key);
    box = WaitForMessageBox();
    ASSERT_NE(box, nullptr) << "key " << key;
    EXPECT_NE(FindChildByText(box, "备份文件不存在！"), nullptr) << "key " << key;
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitForMainWindowEnabled());
    ASSERT_TRUE(WaitUntil([&] { return FocusOf(mainWindow) == Button(1); }));
  }
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);

  PressKey(VK_TAB, true); // back to Button1: remove ads
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(mainWindow) == Button(0); }));
  PressKey(VK_SPACE);
  box = WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(FindChildByText(box, "修改成功"), nullptr);
  PressKey(VK_RETURN);
  EXPECT_TRUE(WaitForMainWindowEnabled());
}

TEST_F(MainWindow, ClicksOnTheMainWindowWhileABoxIsOpenHaveNoEffect) {
  Click(Button(0));
  const HWND box = WaitForMessageBox();
  ASSERT_NE(box, nullptr);

  Click(Button(1)); // restore would put the original back, were the click taken
  PressKey(VK_RETURN);
  ASSERT_TRUE(WaitForMainWindowEnabled());

  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kReplacement);
  EXPECT_TRUE(program->Windows("TMessageForm").empty());
}

// Another copy in the middle of a command holds the lock (played by this test
// process, holding the real named mutex): the window keeps answering, moves,
// takes no second command, and after the wait says why nothing was done.
TEST_F(MainWindow, WhileAnotherCopyHoldsTheLockAnswersThenSaysSo) {
  vcl::KernelHandle otherCopy(CreateMutexA(nullptr, TRUE, "Global\\Vexmora.HostsFileCommands"));
  ASSERT_TRUE(otherCopy.Valid());
  Click(Button(0));
  const auto clicked = GetTickCount();

  EXPECT_TRUE(WaitUntilIdle(mainWindow, 3000)) << "the window stopped answering";
  RECT before{};
  GetWindowRect(mainWindow, &before);
  SetWindowPos(mainWindow, nullptr, before.left - 40, before.top + 30, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  EXPECT_TRUE(WaitUntil(
      [&] {
        RECT now{};
        GetWindowRect(mainWindow, &now);
        return now.left == before.left - 40 && now.top == before.top + 30;
      },
      3000))
      << "the window did not move";
  Click(Button(1)); // a second command while the first waits
  EXPECT_TRUE(program->Windows("TMessageForm").empty());

  const HWND box = WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_GE(GetTickCount() - clicked, 9000u);
  EXPECT_NE(FindChildByText(box, kOtherCopyBusyMessage), nullptr);
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  EXPECT_FALSE(Exists(SystemHostsGuard::Backup()));
  PressKey(VK_RETURN);
  ASSERT_TRUE(WaitForMainWindowEnabled());
  ASSERT_TRUE(program->WaitForIdle());
  EXPECT_TRUE(program->Windows("TMessageForm").empty()) << "the second command ran";

  ReleaseMutex(otherCopy.Get());
  otherCopy.Reset();
  Click(Button(0));
  const HWND done = WaitForMessageBox();
  ASSERT_NE(done, nullptr);
  EXPECT_NE(FindChildByText(done, "修改成功"), nullptr);
  PressKey(VK_RETURN);
  EXPECT_TRUE(WaitForMainWindowEnabled());
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kReplacement);
}

// A hosts file of the user's of many megabytes: the window answers throughout
// the click, which reads and backs it up, and the box comes within ten times
// the system's own copy of the file, timed here beside it. 64 MiB; 128 MiB
// for the emulated 32-bit build, whose fixed cost of a click (the box itself
// takes some 120 ms there) would otherwise weigh against a copy that runs
// mostly outside the emulation.
TEST_F(MainWindow, AHostsFileOfManyMegabytesNeverFreezesTheWindow) {
  const std::size_t size = sizeof(void*) == 8 ? 64u << 20 : 128u << 20;
  std::string lines;
  for (int i = 0; lines.size() < (1u << 20); ++i) {
    lines += "0.0.0.0 ad" + std::to_string(i) + ".example.com\r\n";
  }
  std::string large;
  large.reserve(size);
  while (large.size() < size) {
    large += lines;
  }
  WriteBytes(SystemHostsGuard::Hosts(), large);
  {
    // On the disk, as a user's file long since is: its writing back would
    // otherwise weigh on the click's own flushes.
    const vcl::FileHandle written(CreateFileA(SystemHostsGuard::Hosts().c_str(), GENERIC_WRITE, 0,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                              nullptr));
    ASSERT_TRUE(FlushFileBuffers(written.Get()));
  }
  using Clock = std::chrono::steady_clock;
  const std::string copy = folder.File("copy of hosts");
  std::vector<Clock::duration> copies;
  for (int run = 0; run < 3; ++run) { // its median: one copy alone swings widely
    const auto copyStarted = Clock::now();
    ASSERT_TRUE(CopyFileA(SystemHostsGuard::Hosts().c_str(), copy.c_str(), FALSE));
    copies.push_back(Clock::now() - copyStarted);
    DeleteFileA(copy.c_str());
  }
  std::sort(copies.begin(), copies.end());
  const auto systemCopy = copies[1];

  Click(Button(0));
  const auto started = Clock::now();
  Clock::duration longestUnanswered{};
  bool disabled = false;
  while (program->Windows("TMessageForm").empty() &&
         Clock::now() - started < std::chrono::minutes(2)) {
    const auto asked = Clock::now();
    DWORD_PTR result = 0;
    SendMessageTimeoutA(mainWindow, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
    longestUnanswered = std::max(longestUnanswered, Clock::now() - asked);
    disabled = disabled || !IsWindowEnabled(mainWindow);
    Sleep(10); // the probe's own pace: asking without a pause would take the program's processor
  }
  const auto toTheBox = Clock::now() - started;
  const auto ms = [](Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  };
  const HWND box = WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(FindChildByText(box, "修改成功"), nullptr);
  EXPECT_LE(ms(longestUnanswered), 1000) << "the window went that long without answering";
  EXPECT_LE(ms(toTheBox), 10 * ms(systemCopy))
      << "the box after " << ms(toTheBox) << " ms; CopyFileA took " << ms(systemCopy) << " ms";
  std::printf("%zu MiB: the box after %lld ms, CopyFileA %lld ms, longest unanswered %lld ms%s\n",
              size >> 20, static_cast<long long>(ms(toTheBox)),
              static_cast<long long>(ms(systemCopy)), static_cast<long long>(ms(longestUnanswered)),
              disabled ? ", the window disabled meanwhile" : "");
  PressKey(VK_RETURN);
  ASSERT_TRUE(WaitForMainWindowEnabled());
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kReplacement);
  EXPECT_TRUE(ReadBytes(SystemHostsGuard::Backup()) == large) << "the backup is not the file";
}

// Closed while it waits for the other copy: the program ends, as a person asked,
// with no box and nothing changed.
TEST_F(MainWindow, ClosedWhileWaitingForAnotherCopyEndsWithoutABox) {
  vcl::KernelHandle otherCopy(CreateMutexA(nullptr, TRUE, "Global\\Vexmora.HostsFileCommands"));
  ASSERT_TRUE(otherCopy.Valid());
  Click(Button(0));
  ASSERT_TRUE(WaitUntilIdle(mainWindow, 3000));

  const auto closing = GetTickCount();
  ASSERT_TRUE(ClickCloseButton(mainWindow));

  EXPECT_EQ(program->WaitForExit(), 0u);
  EXPECT_LT(GetTickCount() - closing, 9000u) << "it waited for the other copy before it closed";
  EXPECT_EQ(ReadBytes(SystemHostsGuard::Hosts()), kOriginal);
  EXPECT_FALSE(Exists(SystemHostsGuard::Backup()));
  ReleaseMutex(otherCopy.Get());
}

enum class GrowBy { Resizing, Maximising };

const char* Name(GrowBy how) {
  return how == GrowBy::Resizing ? "Resizing" : "Maximising";
}
void PrintTo(GrowBy how, std::ostream* out) {
  *out << Name(how);
}

class GrowingTheWindow : public MainWindow, public ::testing::WithParamInterface<GrowBy> {};

TEST_P(GrowingTheWindow, LeavesTheControlsWhereTheyWere) {
  const RECT before = ChildRect(Button(1));

  if (GetParam() == GrowBy::Resizing) {
    SetWindowPos(mainWindow, nullptr, 0, 0, 600, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(WaitUntil([&] { return OuterSize(mainWindow).cx == 600; }));
  } else {
    PostMessageA(mainWindow, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(WaitUntil([&] { return IsZoomed(mainWindow) && OuterSize(mainWindow).cx > 390; }));
  }

  const RECT after = ChildRect(Button(1));
  EXPECT_TRUE(EqualRect(&before, &after));
}

INSTANTIATE_TEST_SUITE_P(Ways, GrowingTheWindow,
                         ::testing::Values(GrowBy::Resizing, GrowBy::Maximising),
                         [](const auto& param) { return std::string(Name(param.param)); });

TEST_F(MainWindow, TooSmallAWindowShowsScrollBars) {
  const auto styleHas = [&](LONG bits) {
    return (GetWindowLongA(mainWindow, GWL_STYLE) & bits) == bits;
  };
  EXPECT_FALSE(styleHas(WS_HSCROLL));
  EXPECT_FALSE(styleHas(WS_VSCROLL));

  SetWindowPos(mainWindow, nullptr, 0, 0, 200, 90, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  EXPECT_TRUE(WaitUntil([&] { return styleHas(WS_HSCROLL | WS_VSCROLL); }));
  SetWindowPos(mainWindow, nullptr, 0, 0, 390, 155, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(WaitUntil([&] { return !styleHas(WS_HSCROLL) && !styleHas(WS_VSCROLL); }));
  ExpectRect(Button(1), 232, 72, 105, 25);
}

enum class EndBy { CloseButton, AltF4, TaskbarClose };

struct EndCase {
  const char* label;
  EndBy how;
  friend void PrintTo(const EndCase& c, std::ostream* out) { *out << c.label; }
};

class ClosingTheMainWindow : public MainWindow, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ClosingTheMainWindow, EndsTheProgramWithExitCodeZero) {
  switch (GetParam().how) {
  case EndBy::CloseButton:
    ASSERT_TRUE(ClickCloseButton(mainWindow));
    break;
  case EndBy::AltF4:
    PressAltF4();
    break;
  case EndBy::TaskbarClose:
    // What "Close window" on the taskbar entry sends to the window behind it.
    PostMessageA(ApplicationWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
    break;
  }

  EXPECT_EQ(program->WaitForExit(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosingTheMainWindow,
                         ::testing::Values(EndCase{"CloseButton", EndBy::CloseButton},
                                           EndCase{"AltF4", EndBy::AltF4},
                                           EndCase{"TaskbarClose", EndBy::TaskbarClose}),
                         [](const auto& param) { return std::string(param.param.label); });

// A decision, not an accident: a box hands the focus back to the button that had it.
TEST_F(MainWindow, TheButtonFocusedBeforeABoxHasTheFocusAfterIt) {
  PressKey(VK_TAB);
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(mainWindow) == Button(1); }));
  PressKey(VK_SPACE);
  ASSERT_NE(WaitForMessageBox(), nullptr);
  PressKey(VK_RETURN);
  ASSERT_TRUE(WaitForMainWindowEnabled());

  EXPECT_EQ(FocusOf(mainWindow), Button(1));
}

// The designed client area: the designed outer size less the frame and caption
// at 96 dots per inch.
SIZE DesignedClientSize() {
  using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  const auto adjustForDpi =
      vcl::ProcAddress<AdjustForDpi>(GetModuleHandleA("user32.dll"), "AdjustWindowRectExForDpi");
  RECT frame{0, 0, 0, 0};
  if (adjustForDpi == nullptr ||
      !adjustForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT, 96)) {
    ADD_FAILURE() << "AdjustWindowRectExForDpi is missing (before Windows 10 1607)";
  }
  return SIZE{390 - (frame.right - frame.left), 155 - (frame.bottom - frame.top)};
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Run in prefixes set to 96, 120, 144 and 192 dots per inch (VEXMORA_DPI says
// which): the window grows with the screen and shows everything whole.
TEST_F(MainWindow, AtTheScreensScaleShowsEverythingWholeWithoutScrollBars) {
  const char* wanted = std::getenv("VEXMORA_DPI");
  ASSERT_NE(wanted, nullptr) << "run by CTest in a prefix set to a scale";
  const int dpi = std::atoi(wanted);
  const WindowDC screen(nullptr);
  ASSERT_EQ(GetDeviceCaps(screen.Get(), LOGPIXELSY), dpi) << "the prefix is not at " << dpi;
  const double scale = dpi / 96.0;

  RECT outer{};
  GetWindowRect(mainWindow, &outer);
  EXPECT_EQ(outer.left, 491);
  EXPECT_EQ(outer.top, 235);
  if (dpi == 96) {
    EXPECT_EQ(OuterSize(mainWindow).cx, 390);
    EXPECT_EQ(OuterSize(mainWindow).cy, 155);
  }
  RECT client{};
  GetClientRect(mainWindow, &client);
  const SIZE designed = DesignedClientSize();
  EXPECT_NEAR(client.right, MulDiv(designed.cx, dpi, 96), 1);
  EXPECT_NEAR(client.bottom, MulDiv(designed.cy, dpi, 96), 1);
  const LONG style = GetWindowLongA(mainWindow, GWL_STYLE);
  EXPECT_FALSE(style & WS_HSCROLL) << "a horizontal scroll bar";
  EXPECT_FALSE(style & WS_VSCROLL) << "a vertical scroll bar";

  ExpectRect(Button(0), 48, 72, 113, 25, scale);
  ExpectRect(Button(1), 232, 72, 105, 25, scale);
  ExpectRect(Image(), 8, 16, 65, 49, scale);
  ExpectRect(Label(), 80, 24, 0, 0, scale);
  for (const HWND control : {Button(0), Button(1), Image(), Label()}) {
    EXPECT_TRUE(Inside(ChildRect(control), client)) << Text(control);
  }
  // Wrapped as designed, in two lines of the grown font.
  const RECT label = ChildRect(Label());
  EXPECT_LE(label.right - label.left, MulDiv(273, dpi, 96));
  EXPECT_GT(label.bottom - label.top, MulDiv(2 * 13, dpi, 96) - 4);
  EXPECT_LT(label.bottom - label.top, MulDiv(3 * 16, dpi, 96));

  // The box that reports, laid out at the same scale: its text and button whole.
  Click(Button(0));
  const HWND box = WaitForMessageBox();
  ASSERT_NE(box, nullptr) << "no message box appeared";
  RECT boxClient{};
  GetClientRect(box, &boxClient);
  const HWND text = FindChildByText(box, "修改成功");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(Inside(ChildRect(text), boxClient));
  const auto buttons = Children(box, "Button");
  ASSERT_EQ(buttons.size(), 1u);
  const RECT ok = ChildRect(buttons[0]);
  EXPECT_TRUE(Inside(ok, boxClient));
  EXPECT_GE(ok.bottom - ok.top, MulDiv(23, dpi, 96)) << "the OK button grew with the screen";
  // Margins and button as the 96-dpi box has them (12 pixels; 75 x 25), at the
  // screen's scale.
  const RECT textRect = ChildRect(text);
  const int margin = MulDiv(12, dpi, 96);
  EXPECT_NEAR(textRect.left, margin, 1) << "left margin";
  EXPECT_NEAR(textRect.top, margin, 1) << "top margin";
  EXPECT_NEAR(ok.top - textRect.bottom, margin, 1) << "between the text and the button";
  EXPECT_NEAR(boxClient.bottom - ok.bottom, margin, 1) << "bottom margin";
  EXPECT_NEAR(ok.right - ok.left, MulDiv(75, dpi, 96), 1);
  EXPECT_NEAR(ok.bottom - ok.top, MulDiv(25, dpi, 96), 1);
  PressKey(VK_RETURN);
  EXPECT_TRUE(WaitForMainWindowEnabled());
}

// At 192 dots per inch on a 640 x 480 screen the grown window cannot fit: it
// is cut to the work area, keeps within it, and scrolls.
TEST_F(MainWindow, InASmallWorkAreaScrollsAndStaysOnTheScreen) {
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  ASSERT_LT(work.right - work.left, 700) << "needs the small screen's prefix";
  RECT outer{};
  GetWindowRect(mainWindow, &outer);
  EXPECT_TRUE(Inside(outer, work))
      << outer.left << "," << outer.top << " " << outer.right << "," << outer.bottom;
  EXPECT_EQ(outer.right - outer.left, work.right - work.left);
  const LONG style = GetWindowLongA(mainWindow, GWL_STYLE);
  EXPECT_TRUE(style & WS_HSCROLL) << "no horizontal scroll bar";
}

} // namespace
