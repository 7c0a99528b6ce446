#pragma once
// A number given on the command line or in an option, read as the C
// library's strtoul reads it (leading blanks, an optional plus sign, "0x" in
// base 16, digits of the base up to the first other character, a text
// without digits is 0), except that a negative number or one larger than the
// field it goes to is refused instead of wrapped.

#include <cstdint>
#include <optional>

namespace flash {

std::optional<uint32_t> NumberArgument(const char* text, int base, uint32_t max);

}  // namespace flash
