#include "lists/Crc32.h"

#include <array>

namespace hosts {

namespace {
constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    }
    table[i] = value;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kTable = MakeTable();
} // namespace

std::uint32_t Crc32(const void* bytes, std::size_t count, std::uint32_t previous) {
  const auto* byte = static_cast<const unsigned char*>(bytes);
  std::uint32_t crc = ~previous;
  for (std::size_t i = 0; i < count; ++i) {
    crc = kTable[(crc ^ byte[i]) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

} // namespace hosts
