#pragma once
// The adapter number of a command line: the first character of its
// argument, one decimal digit (adapters 10 to 15 cannot be named).

#include <cstdint>
#include <optional>

namespace flash {

// The digit's value, or nothing when the argument does not begin with one.
std::optional<uint32_t> AdapterArgument(const char* argument);

}  // namespace flash
