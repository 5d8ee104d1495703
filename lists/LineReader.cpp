#include "lists/LineReader.h"

#include "lists/ReplacementMarker.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace hosts {

namespace {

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

// Where our marker line's checksum starts and ends, the tag with it: the tag
// right after the marker, then eight hex digits. Nothing for any other line.
struct Checksum {
  std::size_t start;
  std::size_t end;
};

bool HexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool ChecksumIn(const char* text, std::size_t count, Checksum& checksum) {
  constexpr std::size_t marker = sizeof ReplacementMarker - 1;
  constexpr std::size_t tag = sizeof ChecksumTag - 1;
  constexpr std::size_t digits = 8;
  if (count < marker + tag + digits || text[0] != ReplacementMarker[0] ||
      std::memcmp(text, ReplacementMarker, marker) != 0 ||
      std::memcmp(text + marker, ChecksumTag, tag) != 0 ||
      !std::all_of(text + marker + tag, text + marker + tag + digits, HexDigit)) {
    return false;
  }
  checksum = {marker, marker + tag + digits};
  return true;
}

bool AllAscii(const char* bytes, std::size_t count) {
  std::uint64_t seen = 0;
  std::size_t at = 0;
  for (; count - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    seen |= word;
  }
  for (; at < count; ++at) {
    seen |= static_cast<unsigned char>(bytes[at]);
  }
  return (seen & 0x8080808080808080u) == 0;
}

// How the ANSI code page's characters are cut from their bytes, to read a long
// line in parts that end where a character does.
struct CodePageBytes {
  UINT maxCharSize = 1;
  bool lead[256] = {};

  CodePageBytes() {
    CPINFO info{};
    if (!GetCPInfo(CP_ACP, &info)) {
      return;
    }
    maxCharSize = info.MaxCharSize;
    for (int range = 0; range + 1 < MAX_LEADBYTES && info.LeadByte[range] != 0; range += 2) {
      for (int value = info.LeadByte[range]; value <= info.LeadByte[range + 1]; ++value) {
        lead[value] = true;
      }
    }
  }

  // The longest start of count bytes, from a character's first byte, that
  // cuts none of its characters in two.
  std::size_t WholeCharacters(const unsigned char* bytes, std::size_t count) const {
    if (maxCharSize == 1) {
      return count;
    }
    if (maxCharSize == 2) {
      std::size_t at = 0;
      while (at < count) {
        const std::size_t size = lead[bytes[at]] ? 2 : 1;
        if (at + size > count) {
          break;
        }
        at += size;
      }
      return at;
    }
    // A UTF-8 code page: the cut goes before a lead byte.
    std::size_t at = count;
    while (at > 0 && count - at < 4 && (bytes[at - 1] & 0xC0) == 0x80) {
      --at;
    }
    return at > 0 && bytes[at - 1] >= 0xC0 ? at - 1 : at;
  }
};

const CodePageBytes& AnsiCodePage() {
  static const CodePageBytes bytes;
  return bytes;
}

// A long line is read in the code page this many bytes at a time.
constexpr std::size_t kAnsiPart = 32768;
// and a wide one hashed once this much of it is waiting.
constexpr std::size_t kWidePart = 65536;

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

// A plain line (LineReader.h): hashed as AddByteLine would hash it, with
// nothing of the line to change.
bool Plain(const char* line, std::size_t length, bool high) {
  Checksum checksum{};
  return !high && length > 0 && !ChecksumIn(line, length, checksum);
}

// Past the line ends at a line's start: what they end holds nothing.
const char* PastLineEnds(const char* at, const char* end) {
  while (at < end && (*at == '\n' || *at == '\r')) {
    ++at;
  }
  return at;
}

} // namespace

LineReader::LineReader(TextForm form, const LineKey& key, bool inAnsi)
    : form_(form), key_(key), hasher_(key), decoder_(form), inAnsi_(inAnsi), flushAt_(kWidePart) {}

void LineReader::Feed(const unsigned char* bytes, std::size_t count, LineHashes& lines) {
  if (form_.encoding != Encoding::Bytes) {
    characters_.clear();
    decoder_.Feed(bytes, count, characters_);
    for (const char32_t character : characters_) {
      if (EndsALine(character)) {
        EndWideLine(lines);
      } else {
        PutWide(character);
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
      const std::size_t length = WithoutTrailingBlanks(at, static_cast<std::size_t>(lineEnd - at));
      // Most lines are plain: hashed here as AddByteLine would, without its
      // calls: 8 % of the comparison's time.
      if (Plain(at, length, high)) {
        lines.push_back(HashLine(key_, at, length, LineDomain::Text));
      } else {
        EndByteLine(at, static_cast<std::size_t>(lineEnd - at), high, lines);
      }
    } else {
      pending_.append(at, lineEnd);
      EndByteLine(pending_.data(), pending_.size(), true, lines);
      pending_.clear();
      // A long line's room is given back: two lists are read side by side,
      // and the other's may be long too.
      if (pending_.capacity() > kWidePart) {
        std::string().swap(pending_);
      }
    }
    at = lineEnd + 1;
  }
}

bool LineReader::Cut(const char*& at, const char* end, PlainLine& plain, LineHashes& lines) {
  if (pending_.empty()) {
    at = PastLineEnds(at, end);
  }
  bool high = false;
  const char* const lineEnd = LineEnd(at, end, high);
  if (lineEnd == end || !pending_.empty()) {
    const char* const next = lineEnd == end ? end : lineEnd + 1;
    Feed(reinterpret_cast<const unsigned char*>(at), static_cast<std::size_t>(next - at), lines);
    at = next;
    return false;
  }
  const std::size_t length = WithoutTrailingBlanks(at, static_cast<std::size_t>(lineEnd - at));
  if (Plain(at, length, high)) {
    plain = {at, length, lineEnd};
    at = lineEnd + 1;
    return true;
  }
  EndByteLine(at, static_cast<std::size_t>(lineEnd - at), high, lines);
  at = lineEnd + 1;
  return false;
}

bool LineReader::CutAlike(const char*& at, const char* end, const PlainLine& line) {
  if (!pending_.empty()) {
    return false;
  }
  const char* const start = PastLineEnds(at, end);
  const std::size_t length = static_cast<std::size_t>(line.end - line.bytes);
  if (static_cast<std::size_t>(end - start) <= length ||
      (start[length] != '\n' && start[length] != '\r') ||
      std::memcmp(start, line.bytes, length) != 0) {
    return false;
  }
  at = start + length + 1;
  return true;
}

void LineReader::Finish(LineHashes& lines) {
  if (form_.encoding != Encoding::Bytes) {
    characters_.clear();
    decoder_.Finish(characters_);
    for (const char32_t character : characters_) {
      PutWide(character);
    }
    EndWideLine(lines);
    return;
  }
  EndByteLine(pending_.data(), pending_.size(), true, lines);
  pending_.clear();
}

// A UTF-8 byte-order mark inside the line starts another.
void LineReader::EndByteLine(const char* bytes, std::size_t count, bool mayBeHigh,
                             LineHashes& lines) {
  const char* const end = bytes + count;
  if (mayBeHigh) {
    for (const char* at = bytes; end - at >= 3; ++at) {
      if (std::memcmp(at, kUtf8ByteOrderMark, 3) == 0) {
        AddByteLine(bytes, static_cast<std::size_t>(at - bytes), true, lines);
        bytes = at + 3;
        at += 2;
      }
    }
  }
  AddByteLine(bytes, static_cast<std::size_t>(end - bytes), mayBeHigh, lines);
}

void LineReader::AddByteLine(const char* bytes, std::size_t count, bool mayBeHigh,
                             LineHashes& lines) {
  count = WithoutTrailingBlanks(bytes, count);
  if (count == 0) {
    return;
  }
  Checksum checksum{};
  if (ChecksumIn(bytes, count, checksum)) {
    withoutSum_.assign(bytes, checksum.start);
    withoutSum_.append(bytes + checksum.end, count - checksum.end);
    bytes = withoutSum_.data();
    count = withoutSum_.size();
  }
  if (!mayBeHigh || AllAscii(bytes, count)) {
    lines.push_back(HashLine(key_, bytes, count, LineDomain::Text));
    return;
  }
  if (!inAnsi_) {
    if (ValidUtf8(reinterpret_cast<const unsigned char*>(bytes), count)) {
      beyondAsciiAsUtf8_ = true;
      lines.push_back(HashLine(key_, bytes, count, LineDomain::Text));
      return;
    }
    inAnsi_ = true;
    readAgain_ = beyondAsciiAsUtf8_;
  }
  lines.push_back(AnsiHash(bytes, count));
}

// The line read in the ANSI code page, a part at a time. Bytes that are no
// text in it hash as bytes, in a form no text takes.
std::uint64_t LineReader::AnsiHash(const char* bytes, std::size_t count) {
  hasher_.Reset();
  for (std::size_t at = 0; at < count;) {
    std::size_t part = std::min(kAnsiPart, count - at);
    if (at + part < count) {
      part =
          AnsiCodePage().WholeCharacters(reinterpret_cast<const unsigned char*>(bytes + at), part);
    }
    if (part == 0 || !ReadInTheAnsiCodePage(bytes + at, part)) {
      return HashLine(key_, bytes, count, LineDomain::Bytes);
    }
    ansiText_.clear();
    AppendUtf16AsUtf8(ansi_, ansiText_);
    hasher_.Feed(ansiText_.data(), ansiText_.size());
    at += part;
  }
  return hasher_.Value(LineDomain::Text);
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

void LineReader::PutWide(char32_t character) {
  if (highSurrogate_ != 0) {
    const char32_t high = highSurrogate_;
    highSurrogate_ = 0;
    if (LowSurrogate(character)) {
      AppendUtf8(0x10000 + ((high - 0xD800) << 10) + (character - 0xDC00), text_);
      return;
    }
    AppendUtf8(high, text_);
  }
  if (UnitSize(form_.encoding) == 2 && HighSurrogate(character)) {
    highSurrogate_ = character;
    return;
  }
  AppendUtf8(character, text_);
  if (text_.size() >= flushAt_) {
    FlushWide(false);
    flushAt_ = text_.size() + kWidePart;
  }
}

// Hashes what waits of a wide line, but for trailing blanks, which count only
// if more follows; at its start, without our checksum.
void LineReader::FlushWide(bool lineEnds) {
  std::size_t count = WithoutTrailingBlanks(text_.data(), text_.size());
  if (!started_) {
    if (count == 0) {
      if (lineEnds) {
        text_.clear();
      }
      return;
    }
    Checksum checksum{};
    if (ChecksumIn(text_.data(), count, checksum)) {
      text_.erase(checksum.start, checksum.end - checksum.start);
      count -= checksum.end - checksum.start;
    }
    hasher_.Reset();
    started_ = true;
  }
  hasher_.Feed(text_.data(), count);
  text_.erase(0, lineEnds ? text_.size() : count);
}

void LineReader::EndWideLine(LineHashes& lines) {
  if (highSurrogate_ != 0) {
    AppendUtf8(highSurrogate_, text_);
    highSurrogate_ = 0;
  }
  FlushWide(true);
  if (started_) {
    lines.push_back(hasher_.Value(LineDomain::Text));
    started_ = false;
  }
  flushAt_ = kWidePart;
}

} // namespace hosts
