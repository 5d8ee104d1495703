#pragma once

#include <cstdint>
#include <vector>

namespace vcl {

// The bytes of an RCDATA resource of the program file; EResNotFound when absent.
std::vector<std::uint8_t> LoadResourceBytes(const char* name);

} // namespace vcl
