/*
 * Runs a windowed program from start to end: RunProgram calls the program block, which adds forms
 * and enters the message loop, and then releases everything through Done. A hidden application
 * window owns the forms' windows and the taskbar entry, so minimizing, restoring and closing there
 * are passed on to the main form. Errors take two paths: one raised while a message is handled is
 * shown and the loop goes on, while one that escapes the program block is reported and ends the
 * program with code 1.
 */
#include "vcl/Application.h"

#include "vcl/ApplicationTitle.h"
#include "vcl/Form.h"
#include "vcl/FullStop.h"
#include "vcl/Guard.h"
#include "vcl/ProcessSetup.h"
#include "vcl/ResourceStrings.h"
#include "vcl/SysUtils.h"
#include "vcl/WindowDisabler.h"

#include <cstdint>
#include <new>

namespace vcl {

TApplication Application;

namespace {

constexpr char kApplicationClass[] = "TApplication";

// A null module means the running executable. The returned length sets the string's size, so a
// failed call, which returns 0, gives an empty string.
std::string ModuleFileName(HMODULE module) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  return std::string(path, length);
}

} // namespace

TApplication::TApplication() : title_(TitleFromModuleFileName(ModuleFileName(nullptr))) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
  if (InitProc != nullptr) {
    InitProc();
  }
}

// The window is made at the first call and reused until Done releases it.
HWND TApplication::Handle() {
  if (handle_.Valid()) {
    return handle_.Get();
  }
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, "MAINICON");
  windowClass.lpszClassName = kApplicationClass;
  RegisterClassA(&windowClass);
  // A zero-sized window in the middle of the screen: invisible in practice, yet
  // it is the one that owns the taskbar entry.
  handle_.Reset(
      CreateWindowExA(0, kApplicationClass, title_.c_str(),
                      WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                      GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                      nullptr, nullptr, instance, nullptr));
  // The result of RegisterClassA is not looked at; a class that is really missing shows up here as
  // a failed creation.
  if (!handle_.Valid()) {
    RaiseLastOSError();
  }
  return handle_.Get();
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
  // The reference is taken before the move empties form. It stays valid as forms_ grows, because
  // the vector moves the pointers and not the forms.
  TForm& added = *form;
  forms_.push_back(std::move(form));
  // The first form added becomes the main form, so the order of AddForm calls matters.
  if (mainForm_ == nullptr) {
    mainForm_ = &added;
  }
  added.CreateHandle(Handle());
}

void TApplication::Run() {
  // Without a main form there would be no window to close, and the loop below would wait for a
  // quit message that nobody sends.
  if (mainForm_ == nullptr) {
    return;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  // wShowWindow means something only when its flag is set; otherwise the form opens in the normal
  // state.
  const WORD show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
  ShowWindow(Handle(), SW_SHOWNOACTIVATE);
  if (show == SW_SHOWMINIMIZED || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE) {
    Minimize();
  } else {
    mainForm_->Show(show == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  }
  MSG message;
  // GetMessageA returns 0 for WM_QUIT and -1 for an error, so the comparison with 0 ends the loop
  // on both.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    try {
      ProcessMessage(message);
    } catch (...) {
      HandleException(this);
    }
  }
}

void TApplication::ProcessMessage(MSG& message) {
  // Tab, the arrow keys and Enter work in a form as in a dialog box.
  for (const auto& form : forms_) {
    const HWND formWindow = form->Handle();
    if (formWindow != nullptr &&
        (message.hwnd == formWindow || IsChild(formWindow, message.hwnd)) &&
        IsDialogMessageA(formWindow, &message)) {
      // IsDialogMessageA has already translated and dispatched the message, so going on would
      // deliver it twice.
      return;
    }
  }
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

bool TApplication::ProcessMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // PeekMessageA has taken WM_QUIT off the queue. It is posted again with the same exit code
      // so that the loop in Run, further up the stack, ends too.
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    try {
      ProcessMessage(message);
    } catch (...) {
      HandleException(this);
    }
  }
  return true;
}

void TApplication::Terminate() {
  PostQuitMessage(0);
}

void TApplication::Done() {
  forms_.clear();
  mainForm_ = nullptr;
  // The application window goes last, because destroying an owner also destroys the windows it
  // owns.
  handle_.Reset();
}

void TApplication::Minimize() {
  if (mainForm_ != nullptr) {
    ShowWindow(mainForm_->Handle(), SW_HIDE);
  }
  ShowWindow(Handle(), SW_MINIMIZE);
}

void TApplication::Restore() {
  ShowWindow(Handle(), SW_RESTORE);
  if (mainForm_ != nullptr) {
    ShowWindow(mainForm_->Handle(), SW_SHOW);
    // If a box was open over the main window, the box gets the activation back and not the window
    // behind it.
    SetActiveWindow(GetLastActivePopup(Handle()));
  }
}

// Call this only from inside a catch block: the bare throw picks up the exception being handled,
// and without one it ends the program. OnException sees only errors of type Exception; the
// standard ones are always shown.
void TApplication::HandleException(const void* sender) noexcept {
  try {
    try {
      throw;
    } catch (const Exception& error) {
      if (OnException) {
        OnException(sender, error);
      } else {
        ShowException(error);
      }
    } catch (const std::bad_alloc&) {
      ShowException(EOutOfMemory(SOutOfMemory));
    } catch (const std::exception& error) {
      ShowException(Exception(error.what()));
    }
  } catch (...) {
    // The display itself failed (no memory for the text); nothing more can be shown.
  }
}

void TApplication::ShowException(const Exception& error) {
  MessageBox(WithFullStop(error.Message()), title_, MB_OK | MB_ICONERROR);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
  // Lives until the box has closed, so the thread's other windows cannot be used meanwhile and are
  // enabled again on return.
  const WindowDisabler othersDisabled;
  return ::MessageBoxA(Handle(), text.c_str(), caption.c_str(), flags);
}

LRESULT CALLBACK TApplication::WindowProc(HWND window, UINT message, WPARAM wParam,
                                          LPARAM lParam) noexcept {
  // User32 calls this function, and it is noexcept: an error that got past the guard would end the
  // program.
  return Guarded(&Application, [&] { return HandleMessage(window, message, wParam, lParam); });
}

LRESULT TApplication::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TForm* mainForm = Application.MainForm();
  switch (message) {
  case WM_SYSCOMMAND:
    // The system uses the low four bits of the command itself, so they are masked off: 0xF022
    // becomes 0xF020, SC_MINIMIZE.
    switch (wParam & 0xFFF0) {
    case SC_MINIMIZE:
      Application.Minimize();
      return 0;
    case SC_RESTORE:
      Application.Restore();
      return 0;
    case SC_CLOSE:
      break; // becomes WM_CLOSE
    default:
      return DefWindowProcA(window, message, wParam, lParam);
    }
    break;
  case WM_CLOSE:
    // Close on the taskbar entry closes the main window.
    if (mainForm != nullptr) {
      PostMessageA(mainForm->Handle(), WM_CLOSE, 0, 0);
    }
    // Returning here keeps DefWindowProcA from destroying the application window while the main
    // form is still deciding whether to close.
    return 0;
  case WM_ACTIVATE:
    // Activation is handed on to the main form or its open box. While the program is minimized the
    // main form is hidden, and the default handling applies.
    if (LOWORD(wParam) != WA_INACTIVE && mainForm != nullptr &&
        IsWindowVisible(mainForm->Handle())) {
      SetActiveWindow(GetLastActivePopup(window));
      return 0;
    }
    break;
  default:
    break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

std::string StartupErrorText(const Exception& error) {
  HMODULE module = nullptr;
  // Finds the module whose code contains the address. The reference count stays unchanged, so
  // there is nothing to free. If no module is found, module stays null and the text names the
  // executable.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<const char*>(error.ExceptAddr()), &module);
  const std::string path = ModuleFileName(module);
  // Without a backslash, find_last_of gives npos, and adding 1 wraps it to 0, which keeps the
  // whole path.
  const std::string moduleName = path.substr(path.find_last_of('\\') + 1);
  const auto offset =
      static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(error.ExceptAddr()) -
                                 reinterpret_cast<std::uintptr_t>(module));
  const std::string& text = error.Message();
  const char* fullStop = !text.empty() && text.back() != '.' ? "." : "";
  std::string address(8, '0'); // eight upper-case hex digits
  for (int digit = 0; digit < 8; ++digit) {
    // Fills from the right, four bits at a time: for offset 0x1A2B, digit 0 writes B at index 7,
    // and the result is 00001A2B.
    address[7 - digit] = "0123456789ABCDEF"[(offset >> (4 * digit)) & 0xF];
  }
  return std::string("Exception ") + error.ClassName() + " in module " + moduleName + " at " +
         address + ".\r\n" + text + fullStop + "\r\n";
}

int RunProgram(void (*programBlock)()) {
  // Comes before anything else so that libraries loaded later, by the visual styles or the program
  // block, fall under the restriction.
  RestrictDllSearchToSystem32();
  EnableVisualStyles();
  try {
    programBlock();
  } catch (...) {
    std::string report;
    try {
      throw;
    } catch (const Exception& error) {
      report = StartupErrorText(error);
    } catch (const std::exception& error) {
      report = StartupErrorText(Exception(error.what()));
    } catch (...) {
      report = StartupErrorText(Exception(""));
    }
    // The box has no owner, so it can appear even when the application window could not be
    // created.
    MessageBoxA(nullptr, report.c_str(), "Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    return 1;
  }
  Application.Done();
  return 0;
}

} // namespace vcl
