// A DLL that must never be loaded from beside the program or the current
// folder: the start-up test plants it there.
extern "C" __declspec(dllexport) int VexmoraPlanted() {
  return 1;
}
