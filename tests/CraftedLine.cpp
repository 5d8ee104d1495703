#include "tests/CraftedLine.h"

#include <cstdio>

namespace testing_support {

namespace {

constexpr std::uint64_t kPrime = hosts::LineHashPrime;

// Arithmetic modulo the prime of the test's own, by doubling: slow and plain.
std::uint64_t Plus(std::uint64_t a, std::uint64_t b) {
  return a + b >= kPrime ? a + b - kPrime : a + b;
}

std::uint64_t Times(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  for (a %= kPrime; b > 0; b >>= 1) {
    if (b & 1) {
      product = Plus(product, a);
    }
    a = Plus(a, a);
  }
  return product;
}

std::uint64_t Power(std::uint64_t base, std::uint64_t exponent) {
  std::uint64_t result = 1;
  for (; exponent > 0; exponent >>= 1) {
    if (exponent & 1) {
      result = Times(result, base);
    }
    base = Times(base, base);
  }
  return result;
}

std::uint64_t fixedKey = 0;
int draws = 0;

std::uint64_t Fixed() {
  ++draws;
  return fixedKey;
}

} // namespace

// The last 7-byte piece of a line is the coefficient of the key (its length
// and kind follow it): a line of a fixed length with that piece zero, plus the
// piece times the key, hashes as the target where the piece solves for it.
std::string CraftedToHashLike(const std::string& target, std::uint64_t key) {
  const hosts::LineKey lineKey = hosts::KeyOf(key);
  const std::uint64_t wanted =
      hosts::HashLine(lineKey, target.data(), target.size(), hosts::LineDomain::Text);
  const std::uint64_t inverse = Power(lineKey.power, kPrime - 2);
  for (unsigned long attempt = 0;; ++attempt) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "# note %07lu", attempt % 10000000);
    const std::string zeroed = std::string(prefix) + std::string(7, '\0');
    const std::uint64_t base =
        hosts::HashLine(lineKey, zeroed.data(), zeroed.size(), hosts::LineDomain::Text);
    const std::uint64_t piece = Times((wanted + kPrime - base) % kPrime, inverse);
    std::string last;
    for (int at = 0; at < 8; ++at) {
      last += static_cast<char>((piece >> (8 * at)) & 0xFF);
    }
    bool printable = last[7] == 0;
    for (int at = 0; at < 7; ++at) {
      printable = printable && last[at] > ' ' && last[at] < 0x7F;
    }
    if (printable) {
      return prefix + last.substr(0, 7);
    }
  }
}

FixedLineKey::FixedLineKey(std::uint64_t key) : saved_(hosts::CurrentLineKeySource()) {
  fixedKey = key;
  draws = 0;
  hosts::CurrentLineKeySource() = Fixed;
}

FixedLineKey::~FixedLineKey() {
  hosts::CurrentLineKeySource() = saved_;
}

int FixedLineKey::Draws() const {
  return draws;
}

} // namespace testing_support
