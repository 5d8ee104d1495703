#pragma once
// The application object: the title, the hidden window that owns every other
// window and carries the taskbar entry, the event loop, and the display of
// errors that escape the handling of an event.

#include "vcl/Exceptions.h"
#include "vcl/Handles.h"

#include <windows.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The method below keeps its own name; we always call the ANSI functions by name.
#undef MessageBox

namespace vcl {

class TForm;

class TApplication {
public:
  TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;
  ~TApplication();

  void Initialize();
  // Creates a form into reference; the first one becomes the main window.
  template <class Form> void CreateForm(Form*& reference) {
    auto form = std::make_unique<Form>();
    reference = form.get();
    AddForm(std::move(form));
  }
  // Shows the main window and runs the event loop until the program terminates.
  void Run();
  void Terminate();
  // Handles the messages waiting in this thread's queue, as Run would, for code
  // that must wait on the window's thread and keep the window answering. False
  // when the program was asked to end (the quit is left for Run).
  bool ProcessMessages();
  // Destroys the forms and the application window.
  void Done();

  // The single entry for an error that escaped the handling of an event; call it
  // from inside a catch block.
  void HandleException(const void* sender) noexcept;
  void ShowException(const Exception& error);
  int MessageBox(const std::string& text, const std::string& caption, UINT flags);

  const std::string& Title() const { return title_; }
  HWND Handle();
  TForm* MainForm() const { return mainForm_; }
  void Minimize();
  void Restore();

  // Called in place of ShowException when set; this program never sets it.
  std::function<void(const void* sender, const Exception& error)> OnException;
  // Run by Initialize when set.
  void (*InitProc)() = nullptr;

private:
  void AddForm(std::unique_ptr<TForm> form);
  void ProcessMessage(MSG& message);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam) noexcept;
  static LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::string title_;
  WindowHandle handle_;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
};

extern TApplication Application;

// How a program block runs: an error that escapes it (which can only happen
// before the event loop's first turn) is reported in the "Application Error"
// box and the program ends with exit code 1; otherwise the exit code is 0.
int RunProgram(void (*programBlock)());

// The text of that report, for an error raised at its recorded address.
std::string StartupErrorText(const Exception& error);

} // namespace vcl
