#include "hosts/LineStartSearch.h"

#include "hosts/FileChunks.h"

#include <algorithm>
#include <cstring>

namespace hosts {

namespace {

std::string Encode(const std::string& line, Encoding encoding) {
  const unsigned size = UnitSize(encoding);
  const bool little = encoding == Encoding::Bytes || encoding == Encoding::Utf16LittleEndian ||
                      encoding == Encoding::Utf32LittleEndian;
  std::string bytes;
  for (const char character : line) {
    std::string unit(size, '\0');
    unit[little ? 0 : size - 1] = character;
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
  const unsigned char* before = window_.data() + (start - windowStart_);
  if (encoding == Encoding::Bytes) {
    return before[-1] == '\r' || before[-1] == '\n' ||
           (start >= 3 && before[-3] == 0xEF && before[-2] == 0xBB && before[-1] == 0xBF);
  }
  char32_t unit = 0;
  const bool little =
      encoding == Encoding::Utf16LittleEndian || encoding == Encoding::Utf32LittleEndian;
  for (unsigned i = 0; i < size; ++i) {
    const char32_t value = before[static_cast<std::ptrdiff_t>(i) - size];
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
  const std::int64_t windowEnd = windowStart_ + static_cast<std::int64_t>(window_.size());
  for (std::size_t index = 0; index < encoded_.size(); ++index) {
    const Encoded& form = encoded_[index];
    const std::int64_t start = lead - static_cast<std::int64_t>(form.lead);
    const std::int64_t end = start + static_cast<std::int64_t>(form.bytes.size());
    if (start < 0 || end > windowEnd ||
        std::memcmp(window_.data() + (start - windowStart_), form.bytes.data(),
                    form.bytes.size()) != 0 ||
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

bool LineStartSearch::Feed(const unsigned char* bytes, std::size_t count) {
  if (Done()) {
    return true;
  }
  // Keeps what a line beginning at the next lead byte starts with, and what
  // comes before it.
  const std::int64_t keepFrom = std::max(windowStart_, nextLead_ - maxLead_ - kBefore);
  window_.erase(window_.begin(),
                window_.begin() + static_cast<std::ptrdiff_t>(keepFrom - windowStart_));
  windowStart_ = keepFrom;
  window_.insert(window_.end(), bytes, bytes + count);
  const std::int64_t windowEnd = windowStart_ + static_cast<std::int64_t>(window_.size());
  // A lead byte is looked at once every form's line from it is in the window.
  const std::int64_t leadsUpTo =
      windowEnd >= fileSize_ ? windowEnd : std::max(nextLead_, windowEnd - maxAfterLead_ + 1);
  const unsigned char first = static_cast<unsigned char>(encoded_[0].bytes[encoded_[0].lead]);
  const unsigned char* const data = window_.data();
  const unsigned char* at = data + (nextLead_ - windowStart_);
  const unsigned char* const end = data + (leadsUpTo - windowStart_);
  while ((at = static_cast<const unsigned char*>(std::memchr(at, first, end - at))) != nullptr) {
    LookAt(windowStart_ + (at - data));
    ++at;
  }
  nextLead_ = leadsUpTo;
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
