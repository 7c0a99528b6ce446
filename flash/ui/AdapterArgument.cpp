/*
 * Reads an adapter number from an argument's first character only, so "12" gives 1.
 */
#include "flash/ui/AdapterArgument.h"

namespace flash {

std::optional<uint32_t> AdapterArgument(const char* argument) {
  if (argument == nullptr || argument[0] < '0' || argument[0] > '9') return std::nullopt;
  return static_cast<uint32_t>(argument[0] - '0');
}

}  // namespace flash
