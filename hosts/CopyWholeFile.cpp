#include "hosts/CopyWholeFile.h"

#include "vcl/Streams.h"

namespace hosts {

void CopyWholeFile(const std::string& sourceName, const std::string& destinationName) {
  vcl::TFileStream source(sourceName, vcl::fmOpenRead);
  vcl::TFileStream destination(destinationName, vcl::fmCreate);
  destination.CopyFrom(source, source.Size());
}

} // namespace hosts
