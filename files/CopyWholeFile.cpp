#include "files/CopyWholeFile.h"

namespace hosts {

void CopyWholeFile(vcl::TStream& source, const std::string& destinationName,
                   Durability durability) {
  vcl::TFileStream destination(destinationName, vcl::fmCreate);
  destination.CopyFrom(source, source.Size());
  if (durability == Durability::Flushed) {
    destination.FlushBuffers();
  }
}

void CopyWholeFile(const std::string& sourceName, const std::string& destinationName,
                   Durability durability) {
  vcl::TFileStream source(sourceName, vcl::fmOpenRead);
  CopyWholeFile(source, destinationName, durability);
}

} // namespace hosts
