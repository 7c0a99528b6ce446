#pragma once
// A hexadecimal number given on the command line, read strictly: a value
// that is mistyped must not become 0 and reach a ROM.

#include <cstdint>
#include <optional>

namespace flash {

// Hexadecimal digits (at most eight after leading zeros), optionally after
// 0x or 0X, and nothing else; nothing for any other text.
std::optional<uint32_t> ParseHexValue(const char* text);

}  // namespace flash
