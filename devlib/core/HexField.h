#pragma once
// The dumps' hexadecimal field: inserting HexField(bits) into a stream sets
// hexadecimal base, upper-case digits and fill '0' (these stay set) and a
// width of (bits + 3) / 4 digits for the next item only.

#include <ios>
#include <ostream>

namespace devlib {

struct HexField {
  explicit constexpr HexField(int fieldBits) : bits(fieldBits) {}
  int bits;
};

inline std::ostream& operator<<(std::ostream& out, HexField field) {
  out.setf(std::ios::hex, std::ios::basefield);
  out.setf(std::ios::uppercase);
  out.fill('0');
  out.width((field.bits + 3) / 4);
  return out;
}

}  // namespace devlib
