#pragma once
// printf-style formatting into a string, for the engine's debug and console
// lines.

#include <cstdarg>
#include <string>

namespace hwaccess {

// The text a printf format and its arguments make; the arguments are not
// consumed (the caller's va_list stays usable).
std::string FormatV(const char* format, va_list args);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace hwaccess
