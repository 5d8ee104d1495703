#pragma once

#include <cstddef>
#include <cstdint>

namespace hosts {

// The CRC-32 of zip and gzip (reflected polynomial 0xEDB88320), continued from
// an earlier part's value, so a file can be summed chunk by chunk.
std::uint32_t Crc32(const void* bytes, std::size_t count, std::uint32_t previous = 0);

} // namespace hosts
