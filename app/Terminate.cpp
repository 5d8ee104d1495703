// libstdc++'s default terminate handler prints the escaping exception's type,
// and brings a whole C++ name demangler into the program for it. Nothing of
// ours lets an exception escape (every callback and the loop catch), so the
// program ends the plain way instead.

#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() {
  std::abort();
}
} // namespace __gnu_cxx
