#include "hosts/TextForm.h"

#include <algorithm>
#include <cstdint>

namespace hosts {

namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;
constexpr char32_t kIncompleteUnit = 0xFFFD;
constexpr unsigned char kUtf8ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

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

bool LittleEndian(Encoding encoding) {
  return encoding == Encoding::Utf16LittleEndian || encoding == Encoding::Utf32LittleEndian;
}

// Turns bytes into characters in one form. A byte-order mark comes out as
// U+FEFF in every form, the UTF-8 one too; part of a unit left at the end comes
// out as U+FFFD, which is neither whitespace nor part of any line we look for,
// or as NUL where its bytes are.
class Decoder {
public:
  explicit Decoder(TextForm form)
      : form_(form), unitSize_(UnitSize(form.encoding)), skip_(form.offset) {}

  template <class Emit> void Feed(unsigned char value, Emit&& emit) {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (form_.encoding == Encoding::Bytes) {
      FeedSingleByte(value, emit);
      return;
    }
    const unsigned shift = LittleEndian(form_.encoding) ? 8 * held_ : 8 * (unitSize_ - 1 - held_);
    unit_ |= static_cast<char32_t>(value) << shift;
    if (++held_ == unitSize_) {
      emit(unit_);
      unit_ = 0;
      held_ = 0;
    }
  }

  template <class Emit> void Finish(Emit&& emit) {
    if (form_.encoding == Encoding::Bytes) {
      for (unsigned i = 0; i < held_; ++i) {
        emit(kUtf8ByteOrderMark[i]);
      }
    } else if (held_ > 0) {
      emit(unit_ == 0 ? 0 : kIncompleteUnit);
    }
    held_ = 0;
    unit_ = 0;
  }

private:
  // Bytes stand for themselves, but for the UTF-8 byte-order mark's three.
  template <class Emit> void FeedSingleByte(unsigned char value, Emit& emit) {
    if (value == kUtf8ByteOrderMark[held_]) {
      if (++held_ == sizeof kUtf8ByteOrderMark) {
        held_ = 0;
        emit(kByteOrderMark);
      }
      return;
    }
    Finish(emit);
    if (value == kUtf8ByteOrderMark[0]) {
      held_ = 1;
    } else {
      emit(value);
    }
  }

  TextForm form_;
  unsigned unitSize_;
  unsigned skip_;
  unsigned held_ = 0;
  char32_t unit_ = 0;
};

bool EndsALine(char32_t character) {
  return character == '\r' || character == '\n' || character == kByteOrderMark;
}

// Whether some line begins with the sought text.
class LineStartMatch {
public:
  explicit LineStartMatch(const std::string& sought) : sought_(sought) {}

  bool Found() const { return found_; }

  void Feed(char32_t character) {
    if (found_) {
      return;
    }
    if (EndsALine(character)) {
      matched_ = 0;
      atLineStart_ = true;
    } else if (atLineStart_ && character == static_cast<unsigned char>(sought_[matched_])) {
      found_ = ++matched_ == sought_.size();
    } else {
      atLineStart_ = false;
    }
  }

private:
  const std::string& sought_;
  std::size_t matched_ = 0;
  bool atLineStart_ = true;
  bool found_ = false;
};

// Calls take(value) for each byte of the stream from its start.
template <class Take> void ForEachByte(vcl::TStream& stream, Take&& take) {
  stream.SetPosition(0);
  unsigned char chunk[8192];
  for (std::int64_t left = stream.Size(); left > 0;) {
    const std::int64_t count = std::min<std::int64_t>(left, sizeof chunk);
    stream.ReadBuffer(chunk, count);
    for (std::int64_t i = 0; i < count; ++i) {
      if (!take(chunk[i])) {
        return;
      }
    }
    left -= count;
  }
}

template <class Take> void ForEachCharacter(vcl::TStream& stream, TextForm form, Take&& take) {
  Decoder decoder(form);
  ForEachByte(stream, [&](unsigned char value) {
    decoder.Feed(value, take);
    return true;
  });
  decoder.Finish(take);
}

bool IsWhitespace(char32_t character) {
  return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

// Each encoding at each alignment its units can take.
std::vector<TextForm> EveryTextForm() {
  std::vector<TextForm> forms{{Encoding::Bytes, 0}};
  for (const Encoding encoding : {Encoding::Utf16LittleEndian, Encoding::Utf16BigEndian,
                                  Encoding::Utf32LittleEndian, Encoding::Utf32BigEndian}) {
    for (unsigned offset = 0; offset < UnitSize(encoding); ++offset) {
      forms.push_back({encoding, offset});
    }
  }
  return forms;
}

} // namespace

std::optional<TextForm> FormWithALineBeginning(vcl::TStream& stream, const std::string& line) {
  const std::vector<TextForm> forms = EveryTextForm();
  std::vector<Decoder> decoders(forms.begin(), forms.end());
  std::vector<LineStartMatch> matches(forms.size(), LineStartMatch(line));
  const auto found = [&]() -> std::optional<TextForm> {
    for (std::size_t i = 0; i < forms.size(); ++i) {
      if (matches[i].Found()) {
        return forms[i];
      }
    }
    return std::nullopt;
  };
  ForEachByte(stream, [&](unsigned char value) {
    bool any = false;
    for (std::size_t i = 0; i < forms.size(); ++i) {
      decoders[i].Feed(value, [&](char32_t character) { matches[i].Feed(character); });
      any = any || matches[i].Found();
    }
    return !any;
  });
  if (const auto form = found()) {
    return form;
  }
  for (std::size_t i = 0; i < forms.size(); ++i) {
    decoders[i].Finish([&](char32_t character) { matches[i].Feed(character); });
  }
  return found();
}

std::vector<std::u32string> LinesOf(vcl::TStream& stream, TextForm form) {
  std::vector<std::u32string> lines;
  std::u32string line;
  const auto endLine = [&] {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    if (!line.empty()) {
      lines.push_back(std::move(line));
    }
    line.clear();
  };
  ForEachCharacter(stream, form, [&](char32_t character) {
    if (EndsALine(character)) {
      endLine();
    } else {
      line += character;
    }
  });
  endLine();
  return lines;
}

TextForm FormByByteOrderMark(vcl::TStream& stream) {
  unsigned char first[4] = {};
  const std::int64_t count = std::min<std::int64_t>(stream.Size(), sizeof first);
  stream.SetPosition(0);
  stream.ReadBuffer(first, count);
  const auto begins = [&](std::initializer_list<unsigned char> mark) {
    return count >= static_cast<std::int64_t>(mark.size()) &&
           std::equal(mark.begin(), mark.end(), first);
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

bool IsBlank(const std::string& fileName) {
  vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  bool blank = true;
  ForEachCharacter(file, FormByByteOrderMark(file), [&](char32_t character) {
    blank = blank && (IsWhitespace(character) || character == 0 || character == kByteOrderMark);
  });
  return blank;
}

} // namespace hosts
