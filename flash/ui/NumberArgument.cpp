#include "flash/ui/NumberArgument.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace flash {

std::optional<uint32_t> NumberArgument(const char* text, int base, uint32_t max) {
  if (text == nullptr) return std::nullopt;
  while (std::isspace(static_cast<unsigned char>(*text)) != 0) ++text;
  if (*text == '-') return std::nullopt;
  if (*text == '+') ++text;
  // strtoull would take a second sign or blanks after the first sign.
  if (*text == '-' || *text == '+' || std::isspace(static_cast<unsigned char>(*text)) != 0) return 0;
  errno = 0;
  const unsigned long long value = std::strtoull(text, nullptr, base);
  if (errno == ERANGE || value > max) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace flash
