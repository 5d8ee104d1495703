/*
 * Copies a resource of the running executable into a vector the caller owns.
 */
#include "vcl/Resources.h"

#include "vcl/Exceptions.h"

#include <windows.h>
#include <string>

namespace vcl {

std::vector<std::uint8_t> LoadResourceBytes(const char* name) {
  const HMODULE module = GetModuleHandleA(nullptr);
  const HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(10)); // RT_RCDATA
  const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const auto* bytes = loaded ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
  // A missing resource leaves found, then loaded, then bytes null, so this one test covers a
  // failure at each step.
  if (bytes == nullptr) {
    Raise<EResNotFound>(std::string("Resource ") + name + " not found");
  }
  // Resources live as long as the module: nothing to free.
  return std::vector<std::uint8_t>(bytes, bytes + SizeofResource(module, found));
}

} // namespace vcl
