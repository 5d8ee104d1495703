#pragma once
// A function looked up by name at run time, as the pointer type it really has.

#include <windows.h>

namespace vcl {

// nullptr when the module lacks it. Cast through a plain function pointer:
// a direct cast from FARPROC draws GCC's function-type-cast warning.
template <class Function> Function ProcAddress(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

} // namespace vcl
