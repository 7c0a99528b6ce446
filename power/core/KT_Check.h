#pragma once
// The library's checks inside its C++ sources: a failed check is reported
// through the debug module (an assertion or a warning) and the caller
// returns its error code; nothing stops the program.

#include "power/core/KT_Debug.h"

namespace kt {

// True when the condition held; otherwise "Assertion '<condition>' has
// failed: <message>" goes to the library log.
inline bool Check(bool holds, const char* condition, const char* message, const char* function = "") {
  if (!holds) KT_AssertionFailed(condition, message, "", 0, function);
  return holds;
}

// The same as a warning: "'<condition>' is false: <message>".
inline bool Warn(bool holds, const char* condition, const char* message, const char* function = "") {
  if (!holds) KT_AssertionWarning(condition, message, "", 0, function);
  return holds;
}

// Little-endian fields of video-BIOS tables.
inline uint16_t Word(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
inline uint32_t Dword(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}
// A 24-bit clock of a power-state table's clock information.
inline uint32_t Clock24(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16;
}

}  // namespace kt
