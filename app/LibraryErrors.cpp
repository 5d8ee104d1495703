// The standard library reports a request it cannot meet (a string or vector
// longer than it can hold, an index past the end) through these helpers. Its
// own versions raise std::logic_error and its kin, whose messages are kept in
// a second, older kind of string: linking them brings that whole string type
// into the program (some 45 KB of a program of under 300). These raise the
// same message as an Exception, which the error box shows as it would have
// shown theirs; an allocation too large stays std::bad_alloc, shown as out of
// memory. They are linked into the program alone: the test programs use other
// helpers of the same library file (for threads and streams), which would
// bring it in whole and these twice; a use of those here fails the link the
// same way, loudly.

#include "vcl/Exceptions.h"

#include <new>

namespace std {

[[noreturn]] void __throw_bad_alloc() {
  throw std::bad_alloc();
}

[[noreturn]] void __throw_bad_array_new_length() {
  throw std::bad_alloc();
}

[[noreturn]] void __throw_length_error(const char* what) {
  throw vcl::Exception(what);
}

[[noreturn]] void __throw_logic_error(const char* what) {
  throw vcl::Exception(what);
}

[[noreturn]] void __throw_out_of_range(const char* what) {
  throw vcl::Exception(what);
}

// The message's numbers are left out: formatting them would bring the
// library's formatter back.
[[noreturn]] void __throw_out_of_range_fmt(const char* what, ...) {
  throw vcl::Exception(what);
}

[[noreturn]] void __throw_invalid_argument(const char* what) {
  throw vcl::Exception(what);
}

} // namespace std
