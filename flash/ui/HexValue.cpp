/*
 * Reads a command-line number as strict hexadecimal into 32 bits; empty text, a bare "0x", any
 * non-hex character or more than eight significant digits give nothing.
 */
#include "flash/ui/HexValue.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace flash {
namespace {

constexpr size_t kMaxDigits = 8;

}  // namespace

std::optional<uint32_t> ParseHexValue(const char* text) {
  if (text == nullptr) return std::nullopt;
  std::string_view digits = text;
  if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
  }
  // Leading zeros aside, the number must fit 32 bits.
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  // "0x000123456789" keeps nine digits after its zeros and is refused, while "00000000FFFFFFFF"
  // gives 0xFFFFFFFF.
  if (digits.size() > kMaxDigits) return std::nullopt;
  uint32_t value = 0;
  for (const char c : digits) {
    // Every character is already known to be a hex digit, so letters map through tolower: 'B'
    // gives 11.
    const int digit = std::isdigit(static_cast<unsigned char>(c)) != 0 ? c - '0' : std::tolower(c) - 'a' + 10;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace flash
