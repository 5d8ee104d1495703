#include "text/TextForm.h"

#include "files/FileChunks.h"
#include "vcl/Streams.h"

#include <algorithm>
#include <initializer_list>

namespace hosts {

namespace {

constexpr char32_t kIncompleteUnit = 0xFFFD;
constexpr unsigned char kUtf8ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

bool IsBlankCharacter(char32_t character) {
  return character == ' ' || character == '\t' || character == '\r' || character == '\n' ||
         character == 0 || character == ByteOrderMark;
}

} // namespace

bool LittleEndian(Encoding encoding) {
  return encoding == Encoding::Utf16LittleEndian || encoding == Encoding::Utf32LittleEndian;
}

unsigned UnitSize(Encoding encoding) {
  switch (encoding) {
  case Encoding::Bytes:
    return 1;
  case Encoding::Utf16LittleEndian:
  case Encoding::Utf16BigEndian:
    return 2;
  default:
    return 4;
  }
}

TextForm FormByByteOrderMark(const unsigned char* first, std::size_t count) {
  const auto begins = [&](std::initializer_list<unsigned char> mark) {
    return count >= mark.size() && std::equal(mark.begin(), mark.end(), first);
  };
  // UTF-32LE's mark begins with UTF-16LE's, so it is asked first.
  if (begins({0xFF, 0xFE, 0x00, 0x00})) {
    return {Encoding::Utf32LittleEndian, 0};
  }
  if (begins({0x00, 0x00, 0xFE, 0xFF})) {
    return {Encoding::Utf32BigEndian, 0};
  }
  if (begins({0xFF, 0xFE})) {
    return {Encoding::Utf16LittleEndian, 0};
  }
  if (begins({0xFE, 0xFF})) {
    return {Encoding::Utf16BigEndian, 0};
  }
  return {Encoding::Bytes, 0};
}

TextDecoder::TextDecoder(TextForm form)
    : encoding_(form.encoding), unitSize_(UnitSize(form.encoding)), skip_(form.offset) {}

void TextDecoder::Feed(const unsigned char* bytes, std::size_t count, Characters& characters) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char value = bytes[i];
    if (skip_ > 0) {
      --skip_;
    } else if (encoding_ == Encoding::Bytes) {
      FeedSingleByte(value, characters);
    } else {
      const unsigned shift = LittleEndian(encoding_) ? 8 * held_ : 8 * (unitSize_ - 1 - held_);
      unit_ |= static_cast<char32_t>(value) << shift;
      if (++held_ == unitSize_) {
        characters.push_back(unit_);
        unit_ = 0;
        held_ = 0;
      }
    }
  }
}

void TextDecoder::Finish(Characters& characters) {
  if (encoding_ == Encoding::Bytes) {
    characters.insert(characters.end(), kUtf8ByteOrderMark, kUtf8ByteOrderMark + held_);
  } else if (held_ > 0) {
    characters.push_back(unit_ == 0 ? 0 : kIncompleteUnit);
  }
  held_ = 0;
  unit_ = 0;
}

// Bytes stand for themselves, but for the UTF-8 byte-order mark's three.
void TextDecoder::FeedSingleByte(unsigned char value, Characters& characters) {
  if (value == kUtf8ByteOrderMark[held_]) {
    if (++held_ == sizeof kUtf8ByteOrderMark) {
      held_ = 0;
      characters.push_back(ByteOrderMark);
    }
    return;
  }
  Finish(characters);
  if (value == kUtf8ByteOrderMark[0]) {
    held_ = 1;
  } else {
    characters.push_back(value);
  }
}

bool IsBlank(const std::string& fileName) {
  vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  FileChunks chunks(file);
  std::size_t count = chunks.Next();
  TextDecoder decoder(FormByByteOrderMark(chunks.Data(), count));
  Characters characters;
  const auto blank = [&] {
    return std::all_of(characters.begin(), characters.end(), IsBlankCharacter);
  };
  for (; count > 0; count = chunks.Next()) {
    characters.clear();
    decoder.Feed(chunks.Data(), count, characters);
    if (!blank()) {
      return false;
    }
  }
  characters.clear();
  decoder.Finish(characters);
  return blank();
}

} // namespace hosts
