#pragma once
// Windows keeps the answers of earlier name lookups for a while; a changed hosts
// file works at once only when that cache is dropped. The commands do it after
// every change they make.

#include "vcl/Handles.h"

#include <windows.h>

namespace hosts {

// The System32 dnsapi.dll, loaded for as long as this object lives, and its
// (undocumented) cache flush looked up in it. Never raises.
class DnsApi {
public:
  DnsApi() noexcept;
  bool Available() const noexcept { return flush_ != nullptr; }
  HMODULE Module() const noexcept { return library_.Get(); }
  // Calls the flush; only when Available().
  bool Flush() const noexcept { return flush_() != FALSE; }

private:
  vcl::LibraryHandle library_;
  BOOL(WINAPI* flush_)() = nullptr;
};

// Asks the DNS client to drop its cache. Best effort: true when Windows did so;
// false when dnsapi.dll or its function is missing or the call failed. Never
// raises: the files are what matter.
bool FlushDnsResolverCache() noexcept;

// What the commands call after a change; tests replace it.
using DnsCacheFlush = bool (*)() noexcept;
DnsCacheFlush& CurrentDnsCacheFlush();

// The longest a command waits for the flush before its box: with a large hosts
// file the DNS service can be busy for minutes, and a window that hangs
// meanwhile looks as if nothing happened.
inline constexpr DWORD DnsFlushPatienceMs = 500;

// Runs CurrentDnsCacheFlush() on a thread of its own and waits for it at most
// DnsFlushPatienceMs. A flush still busy then finishes by itself, or ends with
// the program; it holds nothing but dnsapi.dll.
void FlushDnsCacheBriefly() noexcept;

} // namespace hosts
