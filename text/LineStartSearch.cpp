#include "text/LineStartSearch.h"

#include "files/FileChunks.h"

#include <algorithm>
#include <cstring>

namespace hosts {

namespace {

std::string Encode(const std::string& line, Encoding encoding) {
  const unsigned size = UnitSize(encoding);
  const unsigned characterAt = LittleEndian(encoding) ? 0 : size - 1;
  std::string bytes;
  for (const char character : line) {
    std::string unit(size, '\0');
    unit[characterAt] = character;
    bytes += unit;
  }
  return bytes;
}

constexpr Encoding kEncodings[] = {Encoding::Bytes, Encoding::Utf16LittleEndian,
                                   Encoding::Utf16BigEndian, Encoding::Utf32LittleEndian,
                                   Encoding::Utf32BigEndian};

// What comes before a line needs at most a unit, and a UTF-8 byte-order mark.
constexpr std::int64_t kBefore = 4;

} // namespace

LineStartSearch::LineStartSearch(const std::string& line, std::int64_t fileSize)
    : fileSize_(fileSize) {
  for (const Encoding encoding : kEncodings) {
    Encoded form{encoding, Encode(line, encoding), 0};
    form.lead = form.bytes.find(line.at(0));
    const std::int64_t length = static_cast<std::int64_t>(form.bytes.size());
    maxLead_ = std::max(maxLead_, static_cast<std::int64_t>(form.lead));
    maxAfterLead_ = std::max(maxAfterLead_, length - static_cast<std::int64_t>(form.lead));
    minAfterLead_ = std::min(minAfterLead_, length - static_cast<std::int64_t>(form.lead));
    encoded_.push_back(std::move(form));
  }
}

bool LineStartSearch::BeginsALine(Encoding encoding, std::int64_t start) const {
  const unsigned size = UnitSize(encoding);
  if (start < size) {
    return true; // the first unit at its alignment
  }
  if (encoding == Encoding::Bytes) {
    const unsigned char before = Byte(start - 1);
    return before == '\r' || before == '\n' ||
           (start >= 3 && Byte(start - 3) == 0xEF && Byte(start - 2) == 0xBB && before == 0xBF);
  }
  const bool little = LittleEndian(encoding);
  char32_t unit = 0;
  for (unsigned i = 0; i < size; ++i) {
    const char32_t value = Byte(start - size + i);
    unit |= value << (little ? 8 * i : 8 * (size - 1 - i));
  }
  return EndsALine(unit);
}

// ASCII text in wide units reads alike at two alignments (UTF-16LE text is
// also UTF-16BE one byte on, its first character lost): of the forms whose
// line begins at one character, the one whose units end where the file ends
// is the file's, then the one whose line ends first, then the first in order.
void LineStartSearch::LookAt(std::int64_t lead) {
  struct Match {
    std::size_t form;
    std::int64_t start;
    std::int64_t end;
    bool fits;
  };
  std::optional<Match> best;
  for (std::size_t index = 0; index < encoded_.size(); ++index) {
    const Encoded& form = encoded_[index];
    const std::int64_t start = lead - static_cast<std::int64_t>(form.lead);
    const std::int64_t end = start + static_cast<std::int64_t>(form.bytes.size());
    if (start < 0 || end > blockEnd_ || !Holds(start, form.bytes) ||
        !BeginsALine(form.encoding, start)) {
      continue;
    }
    const bool fits = (fileSize_ - start) % UnitSize(form.encoding) == 0;
    if (!best || (fits && !best->fits) || (fits == best->fits && end < best->end)) {
      best = Match{index, start, end, fits};
    }
  }
  if (best && (!found_ || best->end < bestEnd_ ||
               (best->end == bestEnd_ && encoded_[best->form].encoding < found_->encoding))) {
    const Encoding encoding = encoded_[best->form].encoding;
    bestEnd_ = best->end;
    found_ = TextForm{encoding, static_cast<unsigned>(best->start % UnitSize(encoding))};
  }
}

unsigned char LineStartSearch::Byte(std::int64_t at) const {
  return at >= blockStart_ ? block_[at - blockStart_]
                           : kept_[static_cast<std::size_t>(at - keptStart_)];
}

bool LineStartSearch::Holds(std::int64_t start, const std::string& bytes) const {
  if (start >= blockStart_) {
    return std::memcmp(block_ + (start - blockStart_), bytes.data(), bytes.size()) == 0;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (Byte(start + static_cast<std::int64_t>(i)) != static_cast<unsigned char>(bytes[i])) {
      return false;
    }
  }
  return true;
}

namespace {
// The first of the bytes from at that is value, or end; eight at a time.
const unsigned char* Find(const unsigned char* at, const unsigned char* end, unsigned char value) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const std::uint64_t pattern = kOnes * value;
  for (; end - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    word ^= pattern;
    if (((word - kOnes) & ~word & (kOnes << 7)) != 0) {
      break;
    }
  }
  while (at < end && *at != value) {
    ++at;
  }
  return at;
}
} // namespace

bool LineStartSearch::Feed(const unsigned char* bytes, std::size_t count) {
  if (Done()) {
    return true;
  }
  // Read where they are: only the few bytes a line across the next boundary
  // needs are kept (kept_), the block itself never copied.
  block_ = bytes;
  blockStart_ = blockEnd_;
  blockEnd_ += static_cast<std::int64_t>(count);
  // A lead byte is looked at once every form's line from it has been fed.
  const std::int64_t leadsUpTo =
      blockEnd_ >= fileSize_ ? blockEnd_ : std::max(nextLead_, blockEnd_ - maxAfterLead_ + 1);
  const unsigned char first = static_cast<unsigned char>(encoded_[0].bytes[encoded_[0].lead]);
  for (std::int64_t lead = nextLead_; lead < std::min(blockStart_, leadsUpTo); ++lead) {
    if (Byte(lead) == first) {
      LookAt(lead);
    }
  }
  const unsigned char* const end = block_ + (leadsUpTo - blockStart_);
  for (const unsigned char* at = block_ + (std::max(nextLead_, blockStart_) - blockStart_);
       (at = Find(at, end, first)) != end; ++at) {
    LookAt(blockStart_ + (at - block_));
  }
  nextLead_ = leadsUpTo;
  // What a line beginning at the next lead byte starts with, and what comes
  // before it.
  const std::int64_t keepFrom = std::max<std::int64_t>(0, nextLead_ - maxLead_ - kBefore);
  std::vector<unsigned char> kept;
  for (std::int64_t at = keepFrom; at < blockEnd_; ++at) {
    kept.push_back(Byte(at));
  }
  kept_.swap(kept);
  keptStart_ = keepFrom;
  block_ = nullptr;
  return Done();
}

// No lead byte not yet looked at can begin a line that ends sooner.
bool LineStartSearch::Done() const {
  return found_ && nextLead_ + minAfterLead_ > bestEnd_;
}

std::optional<TextForm> FormWithALineBeginning(vcl::TStream& stream, const std::string& line) {
  FileChunks chunks(stream);
  LineStartSearch search(line, chunks.Size());
  for (std::size_t count = chunks.Next(); count > 0 && !search.Feed(chunks.Data(), count);
       count = chunks.Next()) {
  }
  return search.Found();
}

} // namespace hosts
