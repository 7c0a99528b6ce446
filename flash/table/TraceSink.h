#pragma once
// Where the description table sends its level-1 debug lines (the dump and the
// parse error). The engine hands in its own debug print; an empty sink drops
// every line.

#include <functional>
#include <string_view>

namespace flash {

using TraceSink = std::function<void(std::string_view text)>;

// Formats like printf and hands the text to the sink, when there is one.
void TracePrintf(const TraceSink& sink, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace flash
