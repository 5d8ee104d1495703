#include "commands/DnsCache.h"

#include "vcl/ProcAddress.h"

#include <cstdint>
#include <cstring>

namespace hosts {

DnsApi::DnsApi() noexcept {
  // By full path, and only now: nothing beside the program or in the current
  // folder can stand in for it, and it costs nothing at start-up.
  char path[MAX_PATH];
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  constexpr char kName[] = "\\dnsapi.dll";
  if (length == 0 || length + sizeof kName > MAX_PATH) {
    return;
  }
  std::memcpy(path + length, kName, sizeof kName);
  library_.Reset(LoadLibraryA(path));
  if (library_.Valid()) {
    flush_ = vcl::ProcAddress<BOOL(WINAPI*)()>(library_.Get(), "DnsFlushResolverCache");
  }
}

bool FlushDnsResolverCache() noexcept {
  const DnsApi dnsapi;
  return dnsapi.Available() && dnsapi.Flush();
}

DnsCacheFlush& CurrentDnsCacheFlush() {
  static DnsCacheFlush flush = FlushDnsResolverCache;
  return flush;
}

namespace {
DWORD WINAPI RunFlush(void* flush) noexcept {
  reinterpret_cast<DnsCacheFlush>(reinterpret_cast<std::uintptr_t>(flush))();
  return 0;
}
} // namespace

void FlushDnsCacheBriefly() noexcept {
  const DnsCacheFlush flush = CurrentDnsCacheFlush();
  const vcl::KernelHandle thread(
      CreateThread(nullptr, 0, RunFlush,
                   reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(flush)), 0, nullptr));
  if (thread.Valid()) {
    WaitForSingleObject(thread.Get(), DnsFlushPatienceMs);
  }
}

} // namespace hosts
