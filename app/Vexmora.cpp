// Program entry: initialise, create the main window, run until it is closed.

#include "ui/Unit1.h"
#include "vcl/Application.h"

#include <windows.h>

namespace {

void ProgramBlock() {
  vcl::Application.Initialize();
  vcl::Application.CreateForm(Form1);
  vcl::Application.Run();
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return vcl::RunProgram(ProgramBlock);
}
