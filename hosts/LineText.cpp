#include "hosts/LineText.h"

#include "hosts/ReplacementMarker.h"

#include <windows.h>

#include <cstring>

namespace hosts {

namespace {

// splitmix64's finaliser: every bit of the value moves every bit of the result.
std::uint64_t Mixed(std::uint64_t value) {
  value ^= value >> 30;
  value *= 0xBF58476D1CE4E5B9u;
  value ^= value >> 27;
  value *= 0x94D049BB133111EBu;
  return value ^ (value >> 31);
}

// Eight bytes at a time (x86 at either width reads them little-endian alike),
// one multiplication each, the whole mixed once at the end; notes whether any
// byte is beyond ASCII.
std::uint64_t Hash(const char* bytes, std::size_t count, bool& ascii) {
  constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15u;
  std::uint64_t hash = count * kOdd;
  std::uint64_t highBits = 0;
  std::size_t at = 0;
  for (; count - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    highBits |= word;
    hash = (hash ^ word) * kOdd;
    hash ^= hash >> 29;
  }
  if (at < count) {
    std::uint64_t word = 0;
    for (unsigned shift = 0; at < count; ++at, shift += 8) {
      word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at])) << shift;
    }
    highBits |= word;
    hash = (hash ^ word) * kOdd;
  }
  ascii = (highBits & 0x8080808080808080u) == 0;
  return Mixed(hash);
}

std::uint64_t Hash(const std::string& bytes) {
  bool ascii = false;
  return Hash(bytes.data(), bytes.size(), ascii);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool ValidUtf8(const unsigned char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count;) {
    const unsigned char lead = bytes[i];
    std::size_t length = 1;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    if (count - i < length || bytes[i + 1] < low || bytes[i + 1] > high) {
      return false;
    }
    for (std::size_t k = 2; k < length; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) {
        return false;
      }
    }
    i += length;
  }
  return true;
}

// UTF-8 for text; what is not text (a lone surrogate, a unit beyond U+10FFFF)
// in forms valid UTF-8 never takes, so it equals only itself.
void AppendUtf8(char32_t character, std::string& text) {
  const auto add = [&](std::uint32_t value) { text += static_cast<char>(value); };
  if (character < 0x80) {
    add(character);
  } else if (character < 0x800) {
    add(0xC0 | (character >> 6));
    add(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    add(0xE0 | (character >> 12));
    add(0x80 | ((character >> 6) & 0x3F));
    add(0x80 | (character & 0x3F));
  } else if (character < 0x110000) {
    add(0xF0 | (character >> 18));
    add(0x80 | ((character >> 12) & 0x3F));
    add(0x80 | ((character >> 6) & 0x3F));
    add(0x80 | (character & 0x3F));
  } else {
    add(0xFF);
    for (int shift = 24; shift >= 0; shift -= 8) {
      add((character >> shift) & 0xFF);
    }
  }
}

bool HighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool LowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// UTF-16 units (from UTF-16 or the ANSI code page's conversion) as characters.
template <class Units> void AppendUtf16AsUtf8(const Units& units, std::string& text) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = static_cast<char16_t>(units[i]);
    if (HighSurrogate(unit) && i + 1 < units.size() &&
        LowSurrogate(static_cast<char16_t>(units[i + 1]))) {
      const char32_t low = static_cast<char16_t>(units[++i]);
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), text);
    } else {
      AppendUtf8(unit, text);
    }
  }
}

// Our marker line without the checksum after it.
std::size_t WithoutChecksum(const char* text, std::size_t count) {
  constexpr std::size_t marker = sizeof ReplacementMarker - 1;
  constexpr std::size_t tag = sizeof ChecksumTag - 1;
  if (count >= marker + tag && text[0] == ReplacementMarker[0] &&
      std::memcmp(text, ReplacementMarker, marker) == 0 &&
      std::memcmp(text + marker, ChecksumTag, tag) == 0) {
    return marker;
  }
  return count;
}

std::size_t WithoutTrailingBlanks(const char* text, std::size_t count) {
  while (count > 0 && (text[count - 1] == ' ' || text[count - 1] == '\t')) {
    --count;
  }
  return count;
}

constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

// The first CR or LF from at, or end; notes whether a byte before it is beyond
// ASCII. Eight bytes at a time until the word that holds one.
const char* LineEnd(const char* at, const char* end, bool& high) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const auto hasZeroByte = [](std::uint64_t word) {
    return ((word - kOnes) & ~word & kHighs) != 0;
  };
  std::uint64_t seen = 0;
  for (; end - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    if (hasZeroByte(word ^ (kOnes * '\n')) || hasZeroByte(word ^ (kOnes * '\r'))) {
      break;
    }
    seen |= word;
  }
  for (; at < end && *at != '\n' && *at != '\r'; ++at) {
    seen |= static_cast<unsigned char>(*at);
  }
  high = high || (seen & kHighs) != 0;
  return at;
}

} // namespace

LineReader::LineReader(TextForm form) : form_(form), decoder_(form) {}

void LineReader::Feed(const unsigned char* bytes, std::size_t count, std::vector<LineText>& lines) {
  if (form_.encoding != Encoding::Bytes) {
    characters_.clear();
    decoder_.Feed(bytes, count, characters_);
    for (const char32_t character : characters_) {
      if (EndsALine(character)) {
        EndWideLine(lines);
      } else {
        wideLine_.push_back(character);
      }
    }
    return;
  }
  const char* at = reinterpret_cast<const char*>(bytes);
  const char* const end = at + count;
  while (at < end) {
    bool high = false; // a byte beyond ASCII, as a mark's are
    const char* const lineEnd = LineEnd(at, end, high);
    if (lineEnd == end) {
      pending_.append(at, end);
      break;
    }
    if (pending_.empty()) {
      EndByteLine(at, static_cast<std::size_t>(lineEnd - at), high, lines);
    } else {
      pending_.append(at, lineEnd);
      EndByteLine(pending_.data(), pending_.size(), true, lines);
      pending_.clear();
    }
    at = lineEnd + 1;
  }
}

void LineReader::Finish(std::vector<LineText>& lines) {
  if (form_.encoding != Encoding::Bytes) {
    characters_.clear();
    decoder_.Finish(characters_);
    wideLine_.insert(wideLine_.end(), characters_.begin(), characters_.end());
    EndWideLine(lines);
    return;
  }
  EndByteLine(pending_.data(), pending_.size(), true, lines);
  pending_.clear();
}

// A UTF-8 byte-order mark inside the line starts another.
void LineReader::EndByteLine(const char* bytes, std::size_t count, bool mayHoldAMark,
                             std::vector<LineText>& lines) {
  const char* const end = bytes + count;
  if (mayHoldAMark) {
    for (const char* at = bytes; end - at >= 3; ++at) {
      if (std::memcmp(at, kUtf8ByteOrderMark, 3) == 0) {
        AddByteLine(bytes, static_cast<std::size_t>(at - bytes), lines);
        bytes = at + 3;
        at += 2;
      }
    }
  }
  AddByteLine(bytes, static_cast<std::size_t>(end - bytes), lines);
}

void LineReader::AddByteLine(const char* bytes, std::size_t count, std::vector<LineText>& lines) {
  count = WithoutChecksum(bytes, WithoutTrailingBlanks(bytes, count));
  if (count == 0) {
    return;
  }
  bool ascii = false;
  const std::uint64_t hash = Hash(bytes, count, ascii);
  if (ascii) {
    lines.push_back({hash, hash});
    return;
  }
  utf8_ = utf8_ && ValidUtf8(reinterpret_cast<const unsigned char*>(bytes), count);
  text_.clear();
  if (ReadInTheAnsiCodePage(bytes, count)) {
    AppendUtf16AsUtf8(ansi_, text_);
  } else {
    // Not text in the code page either: its bytes, in a form no text takes.
    text_ = '\xFE';
    text_.append(bytes, count);
  }
  lines.push_back({hash, Hash(text_)});
}

// Only where the characters turn back into the same bytes: a code page may
// read bytes it has no character for as one stand-in, and two lines that
// differ must never read alike.
bool LineReader::ReadInTheAnsiCodePage(const char* bytes, std::size_t count) {
  const int length = static_cast<int>(count);
  const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, length, nullptr, 0);
  if (units <= 0) {
    return false;
  }
  ansi_.resize(static_cast<std::size_t>(units));
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, length, ansi_.data(), units);
  backAgain_.resize(count + 1);
  BOOL defaulted = FALSE;
  const int back = WideCharToMultiByte(CP_ACP, 0, ansi_.data(), units, backAgain_.data(),
                                       static_cast<int>(backAgain_.size()), nullptr, &defaulted);
  return !defaulted && back == length && std::memcmp(backAgain_.data(), bytes, count) == 0;
}

void LineReader::EndWideLine(std::vector<LineText>& lines) {
  text_.clear();
  if (UnitSize(form_.encoding) == 2) {
    AppendUtf16AsUtf8(wideLine_, text_);
  } else {
    for (const char32_t character : wideLine_) {
      AppendUtf8(character, text_);
    }
  }
  wideLine_.clear();
  text_.resize(WithoutChecksum(text_.data(), WithoutTrailingBlanks(text_.data(), text_.size())));
  if (!text_.empty()) {
    const std::uint64_t hash = Hash(text_);
    lines.push_back({hash, hash});
  }
}

} // namespace hosts
