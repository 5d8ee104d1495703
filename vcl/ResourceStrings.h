#pragma once
// The library's fixed English texts, as users of its error box know them.

namespace vcl {

inline constexpr char SFOpenErrorEx[] = "Cannot open file \"%s\". %s";
inline constexpr char SFCreateErrorEx[] = "Cannot create file \"%s\". %s";
inline constexpr char SReadError[] = "Stream read error";
inline constexpr char SWriteError[] = "Stream write error";
inline constexpr char SOutOfMemory[] = "Out of memory";

} // namespace vcl
