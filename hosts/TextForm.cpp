#include "hosts/TextForm.h"

#include <algorithm>

namespace hosts {

TextReader::TextReader(vcl::TStream& stream) : stream_(stream) {
  stream_.SetPosition(0);
  left_ = stream_.Size();
  unsigned char first[3] = {};
  const std::int64_t count = std::min<std::int64_t>(left_, sizeof first);
  stream_.ReadBuffer(first, count);
  if (count >= 3 && first[0] == 0xEF && first[1] == 0xBB && first[2] == 0xBF) {
    left_ -= 3;
    return;
  }
  if (count >= 2 && first[0] == 0xFF && first[1] == 0xFE) {
    form_ = Form::Utf16LittleEndian;
  } else if (count >= 2 && first[0] == 0xFE && first[1] == 0xFF) {
    form_ = Form::Utf16BigEndian;
  }
  const std::int64_t skipped = form_ == Form::Bytes ? 0 : 2;
  stream_.SetPosition(skipped);
  left_ -= skipped;
}

bool TextReader::NextByte(unsigned char& byte) {
  if (position_ == end_) {
    if (left_ == 0) {
      return false;
    }
    const std::int64_t count = std::min<std::int64_t>(left_, sizeof buffer_);
    stream_.ReadBuffer(buffer_, count);
    left_ -= count;
    position_ = 0;
    end_ = static_cast<std::size_t>(count);
  }
  byte = buffer_[position_++];
  return true;
}

bool TextReader::Next(char& character) {
  unsigned char first = 0;
  if (!NextByte(first)) {
    return false;
  }
  if (form_ == Form::Bytes) {
    character = static_cast<char>(first);
    return true;
  }
  unsigned char second = 0;
  if (!NextByte(second)) {
    character = '?'; // half a unit at the end
    return true;
  }
  const unsigned unit =
      form_ == Form::Utf16LittleEndian ? first | second << 8 : first << 8 | second;
  character = unit < 0x80 ? static_cast<char>(unit) : '?';
  return true;
}

bool HasLineBeginningWith(TextReader& text, const std::string& line) {
  std::size_t matched = 0;
  bool atLineStart = true;
  for (char character = 0; text.Next(character);) {
    if (character == '\r' || character == '\n') {
      matched = 0;
      atLineStart = true;
    } else if (atLineStart && character == line[matched]) {
      if (++matched == line.size()) {
        return true;
      }
    } else {
      atLineStart = false;
    }
  }
  return false;
}

bool IsBlank(const std::string& fileName) {
  vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  TextReader text(file);
  for (char character = 0; text.Next(character);) {
    if (character != ' ' && character != '\t' && character != '\r' && character != '\n') {
      return false;
    }
  }
  return true;
}

} // namespace hosts
