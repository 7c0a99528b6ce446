/*
 * Formats printf-style text and hands it to a sink. Without a sink nothing is formatted, and empty
 * text is not delivered.
 */
#include "flash/table/TraceSink.h"

#include <cstdarg>

#include "hwaccess/Format.h"

namespace flash {

void TracePrintf(const TraceSink& sink, const char* format, ...) {
  if (!sink) return;
  va_list args;
  va_start(args, format);
  const std::string text = hwaccess::FormatV(format, args);
  va_end(args);
  if (!text.empty()) sink(text);
}

}  // namespace flash
