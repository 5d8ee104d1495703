#pragma once
// A line's text reduced to 61 bits, to compare large lists without holding
// them, under a key drawn afresh for each comparison from the system's random
// source. The text, cut into 7-byte pieces and closed by its length and a
// mark of what it is, is read as a polynomial modulo the prime 2^61 - 1 and
// evaluated at the key. Two different lines hash alike only where the key is
// a root of their difference, a polynomial of degree at most the longer one's
// piece count plus one: with chance at most (pieces + 1) / (2^61 - 1) for any
// two lines, however they were chosen, since the key is drawn after they were
// written and never leaves the comparison.

#include <cstddef>
#include <cstdint>

namespace hosts {

inline constexpr std::uint64_t LineHashPrime = (std::uint64_t{1} << 61) - 1;

struct LineKey {
  std::uint64_t power;   // the key, below the prime
  std::uint64_t squared; // the key squared, modulo the prime
};

LineKey KeyOf(std::uint64_t key);

// A key from the system's random source (RtlGenRandom); raises
// EOutOfResources where it gives none.
LineKey DrawLineKey();

// Where DrawLineKey takes its key from: the system's random source, unless a
// test fixes it.
using LineKeySource = std::uint64_t (*)();
LineKeySource& CurrentLineKeySource();

// What a hashed text is: text in UTF-8, or bytes that read as no text in the
// code page. The two never hash alike by their bytes alone.
enum class LineDomain : std::uint64_t { Text = 0, Bytes = 1 };

// Hashes a line fed in any number of parts alike.
class LineHasher {
public:
  explicit LineHasher(const LineKey& key) : key_(key) {}

  void Feed(const char* bytes, std::size_t count);
  // The hash of all that was fed so far.
  std::uint64_t Value(LineDomain domain) const;
  void Reset();

private:
  LineKey key_;
  std::uint64_t hash_ = 0;
  std::uint64_t length_ = 0;
  unsigned char held_[14] = {}; // less than two pieces, waiting for the rest
  std::size_t heldCount_ = 0;
};

// The hash of a line in memory, as LineHasher gives it.
std::uint64_t HashLine(const LineKey& key, const char* bytes, std::size_t count, LineDomain domain);

} // namespace hosts
