#pragma once
// Stream manipulators for the library's trace lines: hexadecimal, upper-case
// digits, fill '0' (these stay set on the stream) and a field width of 8, 4
// or 2 for the next field only.

#include <ios>
#include <ostream>

namespace devlib {

inline std::ostream& HexWidth(std::ostream& out, int width) {
  out.setf(std::ios::hex, std::ios::basefield);
  out.setf(std::ios::uppercase);
  out.fill('0');
  out.width(width);
  return out;
}

inline std::ostream& HexManipulator(std::ostream& out) { return HexWidth(out, 8); }
inline std::ostream& LogHex4(std::ostream& out) { return HexWidth(out, 4); }
inline std::ostream& LogHex2(std::ostream& out) { return HexWidth(out, 2); }

}  // namespace devlib
