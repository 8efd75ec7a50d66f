// The standard library's throw helpers for the shipped Windows executable.
//
// The library's own versions build exceptions that carry a message in a
// reference-counted string, which draws the whole string and formatting
// machinery into the file. The installer never shows those messages: a
// container or conversion fault throws one message-less std::exception, and
// the exceptions without a message are thrown as they are. Every helper of
// the library's member that defines them is here, so that member is never
// linked (two definitions would not link). A thread or lock the system refuses
// also throws a plain std::exception: callers catch std::exception there.
#include <exception>
#include <new>
#include <typeinfo>

namespace std {

[[noreturn]] void __throw_bad_exception() { throw bad_exception(); }
[[noreturn]] void __throw_bad_alloc() { throw bad_alloc(); }
[[noreturn]] void __throw_bad_array_new_length() { throw bad_array_new_length(); }
[[noreturn]] void __throw_bad_cast() { throw bad_cast(); }
[[noreturn]] void __throw_bad_typeid() { throw bad_typeid(); }
[[noreturn]] void __throw_logic_error(const char*) { throw exception(); }
[[noreturn]] void __throw_domain_error(const char*) { throw exception(); }
[[noreturn]] void __throw_invalid_argument(const char*) { throw exception(); }
[[noreturn]] void __throw_length_error(const char*) { throw exception(); }
[[noreturn]] void __throw_out_of_range(const char*) { throw exception(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { throw exception(); }
[[noreturn]] void __throw_runtime_error(const char*) { throw exception(); }
[[noreturn]] void __throw_range_error(const char*) { throw exception(); }
[[noreturn]] void __throw_overflow_error(const char*) { throw exception(); }
[[noreturn]] void __throw_underflow_error(const char*) { throw exception(); }
[[noreturn]] void __throw_system_error(int) { throw exception(); }

}  // namespace std
