#pragma once
// What the process sets up before the program block runs.

namespace vcl {

// DLLs loaded from now on come from System32 only, never from the program's or
// the current folder, where a planted file could stand in for a system DLL.
void RestrictDllSearchToSystem32();

// Loads common controls version 6 (as the manifest asks) so that buttons are
// drawn with the system's visual styles.
void EnableVisualStyles();

} // namespace vcl
