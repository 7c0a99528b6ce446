/*
 * Formats a printf-style trace line into an exactly sized buffer for the sink; with no sink,
 * nothing is formatted.
 */
#include "flash/TraceSink.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace flash {

void TracePrintf(const TraceSink& sink, const char* format, ...) {
  if (!sink) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // A copy of the arguments measures the text first, since a va_list is walked only once.
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length > 0) {
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    sink(std::string_view(text.data(), static_cast<size_t>(length)));
  }
  va_end(args);
}

}  // namespace flash
