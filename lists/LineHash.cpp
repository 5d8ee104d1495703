#include "lists/LineHash.h"

#include "vcl/SysUtils.h"

#include <windows.h>
// clang-format off
#include <ntsecapi.h>
// clang-format on

#include <algorithm>
#include <cstring>

namespace hosts {

namespace {

constexpr std::size_t kPiece = 7;
constexpr std::uint64_t kPieceMask = (std::uint64_t{1} << 56) - 1;

// The steps below run for every piece of every line: inlined whatever the
// compiler would judge, which made the hashing a tenth faster. The pair step
// and the close are left to it: inlined everywhere, they cost the 32-bit
// program 5 KB.
#define LINE_HASH_STEP [[gnu::always_inline]] inline

// x modulo the prime, for any x.
LINE_HASH_STEP std::uint64_t Reduced(std::uint64_t x) {
  x = (x & LineHashPrime) + (x >> 61);
  return x >= LineHashPrime ? x - LineHashPrime : x;
}

LINE_HASH_STEP std::uint64_t Product(std::uint32_t a, std::uint32_t b) {
  return std::uint64_t{a} * b;
}

// a * b, for a and b below the prime, folded below 2^63 but not reduced, in
// 32-bit products: the same steps at either width. With 2^61 = 1, 2^64 = 8 and
// the product's parts high * 2^64 + middle * 2^32 + low, each part folds below
// 2^61; two such sums and a piece stay below 2^64, for one reduction.
LINE_HASH_STEP std::uint64_t Folded(std::uint64_t a, std::uint64_t b) {
  const auto aLow = static_cast<std::uint32_t>(a);
  const auto aHigh = static_cast<std::uint32_t>(a >> 32);
  const auto bLow = static_cast<std::uint32_t>(b);
  const auto bHigh = static_cast<std::uint32_t>(b >> 32);
  const std::uint64_t low = Product(aLow, bLow);
  const std::uint64_t middle = Product(aLow, bHigh) + Product(aHigh, bLow);
  const std::uint64_t high = Product(aHigh, bHigh);
  return (low & LineHashPrime) + (low >> 61) + (middle >> 29) +
         ((middle & ((std::uint64_t{1} << 29) - 1)) << 32) + (high << 3);
}

// a * b modulo the prime.
std::uint64_t Times(std::uint64_t a, std::uint64_t b) {
  return Reduced(Folded(a, b));
}

LINE_HASH_STEP std::uint64_t PieceAt(const unsigned char* bytes) {
  std::uint64_t word; // x86 at either width reads it little-endian alike
  std::memcpy(&word, bytes, 8);
  return word & kPieceMask;
}

LINE_HASH_STEP std::uint32_t Four(const unsigned char* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

// The count bytes (at most 7) as a piece, without reading past them: two
// loads that overlap where the count needs, not a call to copy a few bytes.
LINE_HASH_STEP std::uint64_t LastPiece(const unsigned char* bytes, std::size_t count) {
  if (count >= 4) {
    return Four(bytes) | (std::uint64_t{Four(bytes + count - 4)} << (8 * (count - 4)));
  }
  if (count == 0) {
    return 0;
  }
  return bytes[0] | (std::uint64_t{bytes[count / 2]} << (8 * (count / 2))) |
         (std::uint64_t{bytes[count - 1]} << (8 * (count - 1)));
}

// Two pieces at a time, the two products apart, so neither waits for the other.
std::uint64_t WithPair(const LineKey& key, std::uint64_t hash, std::uint64_t first,
                       std::uint64_t second) {
  return Reduced(Folded(hash, key.squared) + Folded(first, key.power) + second);
}

std::uint64_t WithPiece(const LineKey& key, std::uint64_t hash, std::uint64_t piece) {
  return Reduced(Folded(hash, key.power) + piece);
}

// The pieces of count bytes (less than two pieces), the last padded with zero
// bytes, and the close: the length and the domain, in one last coefficient.
std::uint64_t Closed(const LineKey& key, std::uint64_t hash, const unsigned char* bytes,
                     std::size_t count, std::uint64_t length, LineDomain domain) {
  const std::uint64_t close = (length << 1) | static_cast<std::uint64_t>(domain);
  if (count > kPiece) {
    hash = WithPair(key, hash, LastPiece(bytes, kPiece), LastPiece(bytes + kPiece, count - kPiece));
  } else if (count > 0) {
    hash = WithPair(key, hash, LastPiece(bytes, count), close);
    return hash;
  }
  return WithPiece(key, hash, close);
}

// Whole pairs of pieces from bytes; returns how many bytes they took.
LINE_HASH_STEP std::size_t FeedPairs(const LineKey& key, std::uint64_t& hash,
                                     const unsigned char* bytes, std::size_t count) {
  std::size_t at = 0;
  // A piece is read as eight bytes: the last pair reads one past itself.
  for (; count - at >= 2 * kPiece + 1; at += 2 * kPiece) {
    hash = WithPair(key, hash, PieceAt(bytes + at), PieceAt(bytes + at + kPiece));
  }
  if (count - at >= 2 * kPiece) {
    hash = WithPair(key, hash, PieceAt(bytes + at), LastPiece(bytes + at + kPiece, kPiece));
    at += 2 * kPiece;
  }
  return at;
}

#undef LINE_HASH_STEP

std::uint64_t FromTheSystem() {
  std::uint64_t key = 0;
  do {
    if (!RtlGenRandom(&key, sizeof key)) {
      vcl::RaiseLastOSError();
    }
    key &= LineHashPrime;
  } while (key == LineHashPrime);
  return key;
}

} // namespace

LineKey KeyOf(std::uint64_t key) {
  key = Reduced(key & LineHashPrime);
  return {key, Times(key, key)};
}

LineKeySource& CurrentLineKeySource() {
  static LineKeySource source = FromTheSystem;
  return source;
}

LineKey DrawLineKey() {
  return KeyOf(CurrentLineKeySource()());
}

void LineHasher::Feed(const char* text, std::size_t count) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  length_ += count;
  if (heldCount_ > 0) {
    const std::size_t taken = std::min(count, sizeof held_ - heldCount_);
    std::memcpy(held_ + heldCount_, bytes, taken);
    heldCount_ += taken;
    bytes += taken;
    count -= taken;
    if (heldCount_ < sizeof held_) {
      return;
    }
    hash_ = WithPair(key_, hash_, LastPiece(held_, kPiece), LastPiece(held_ + kPiece, kPiece));
    heldCount_ = 0;
  }
  const std::size_t fed = FeedPairs(key_, hash_, bytes, count);
  heldCount_ = count - fed;
  std::memcpy(held_, bytes + fed, heldCount_);
}

std::uint64_t LineHasher::Value(LineDomain domain) const {
  return Closed(key_, hash_, held_, heldCount_, length_, domain);
}

void LineHasher::Reset() {
  hash_ = 0;
  length_ = 0;
  heldCount_ = 0;
}

std::uint64_t HashLine(const LineKey& key, const char* text, std::size_t count, LineDomain domain) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::uint64_t hash = 0;
  const std::size_t fed = FeedPairs(key, hash, bytes, count);
  return Closed(key, hash, bytes + fed, count - fed, count, domain);
}

} // namespace hosts
