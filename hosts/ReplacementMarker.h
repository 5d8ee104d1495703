#pragma once
// Every replacement hosts file we ship begins with this line: a system hosts
// file that does is one of our lists, never the user's own.

namespace hosts {

inline constexpr char ReplacementMarker[] =
    "# Replacement hosts file installed by Vexmora's remove-ads button.\r\n";

} // namespace hosts
