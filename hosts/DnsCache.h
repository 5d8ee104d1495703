#pragma once
// Windows keeps the answers of earlier name lookups for a while; a changed hosts
// file works at once only when that cache is dropped. The commands do it after
// every change they make.

namespace hosts {

// Asks the DNS client to drop its cache. Best effort: true when Windows did so;
// false when dnsapi.dll or its (undocumented) function is missing or the call
// failed. Never raises: the files are what matter.
bool FlushDnsResolverCache() noexcept;

// What the commands call after a change; tests replace it.
using DnsCacheFlush = bool (*)() noexcept;
DnsCacheFlush& CurrentDnsCacheFlush();

} // namespace hosts
