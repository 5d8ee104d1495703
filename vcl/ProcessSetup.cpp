#include "vcl/ProcessSetup.h"

#include "vcl/ProcAddress.h"

#include <windows.h>
#include <commctrl.h>

namespace vcl {

void RestrictDllSearchToSystem32() {
  // Looked up at run time: Windows 7 without its 2011 loader update lacks it.
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  const auto setDefaultDllDirectories = ProcAddress<SetDefaultDllDirectoriesFunction>(
      GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories");
  if (setDefaultDllDirectories != nullptr) {
    setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  SetDllDirectoryA(""); // without the update: at least not the current folder
}

void EnableVisualStyles() {
  // Loaded, not imported, so that it comes after the search is restricted. It
  // stays loaded for the life of the process, as the controls need it.
  const HMODULE commonControls = LoadLibraryA("comctl32.dll");
  using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  const auto init = commonControls == nullptr
                        ? nullptr
                        : ProcAddress<InitFunction>(commonControls, "InitCommonControlsEx");
  if (init != nullptr) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    init(&controls);
  }
}

} // namespace vcl
