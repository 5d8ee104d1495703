#include "hosts/ContentMatch.h"

#include "vcl/Streams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace hosts {

ContentMatch CompareContent(const std::string& part, const std::string& whole) {
  vcl::TFileStream partFile(part, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  vcl::TFileStream wholeFile(whole, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  const std::int64_t partSize = partFile.Size();
  const std::int64_t wholeSize = wholeFile.Size();
  if (partSize > wholeSize) {
    return ContentMatch::Differs;
  }
  char partBytes[8192];
  char wholeBytes[8192];
  for (std::int64_t left = partSize; left > 0;) {
    const std::int64_t chunk = std::min<std::int64_t>(left, sizeof partBytes);
    partFile.ReadBuffer(partBytes, chunk);
    wholeFile.ReadBuffer(wholeBytes, chunk);
    if (std::memcmp(partBytes, wholeBytes, static_cast<std::size_t>(chunk)) != 0) {
      return ContentMatch::Differs;
    }
    left -= chunk;
  }
  return partSize == wholeSize ? ContentMatch::Same : ContentMatch::LeadingPart;
}

bool BeginsWith(const std::string& fileName, const std::string& bytes) {
  vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  if (file.Size() < static_cast<std::int64_t>(bytes.size())) {
    return false;
  }
  std::string first(bytes.size(), '\0');
  file.ReadBuffer(first.data(), static_cast<std::int64_t>(first.size()));
  return first == bytes;
}

} // namespace hosts
