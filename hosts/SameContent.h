#pragma once

#include <string>

namespace hosts {

// True when both files can be read and hold the same bytes. Reads with sharing,
// so two names for one file compare equal; never raises.
bool SameContent(const std::string& first, const std::string& second);

} // namespace hosts
