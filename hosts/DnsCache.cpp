#include "hosts/DnsCache.h"

#include "vcl/Handles.h"
#include "vcl/ProcAddress.h"

#include <windows.h>
#include <cstring>

namespace hosts {

bool FlushDnsResolverCache() noexcept {
  // By full path, and only now: nothing beside the program or in the current
  // folder can stand in for it, and it costs nothing at start-up.
  char path[MAX_PATH];
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  constexpr char kName[] = "\\dnsapi.dll";
  if (length == 0 || length + sizeof kName > MAX_PATH) {
    return false;
  }
  std::memcpy(path + length, kName, sizeof kName);
  const vcl::LibraryHandle dnsapi(LoadLibraryA(path));
  if (!dnsapi.Valid()) {
    return false;
  }
  using FlushFunction = BOOL(WINAPI*)();
  const auto flush = vcl::ProcAddress<FlushFunction>(dnsapi.Get(), "DnsFlushResolverCache");
  return flush != nullptr && flush() != FALSE;
}

DnsCacheFlush& CurrentDnsCacheFlush() {
  static DnsCacheFlush flush = FlushDnsResolverCache;
  return flush;
}

} // namespace hosts
