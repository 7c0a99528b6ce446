#pragma once
// The chip's ROM index/data pair: 0xA8 takes a byte address of the ROM, and
// each read of 0xAC gives the four ROM bytes from that address (the first in
// bits 0-7) as the ROM aperture would read them, then moves the address on
// by four. Writes to 0xAC do nothing. The ROM part that answers the
// aperture owns the pair.

#include <cstdint>
#include <functional>
#include <utility>

namespace sim {

class RegisterFile;

class RomIndexPair {
 public:
  static constexpr uint32_t kIndex = 0xA8;
  static constexpr uint32_t kData = 0xAC;

  // readByte: a byte read through the ROM aperture.
  explicit RomIndexPair(std::function<uint8_t(uint32_t)> readByte) : read_byte_(std::move(readByte)) {}

  void Attach(RegisterFile& registers);
  uint32_t Read(uint32_t offset);
  void Write(uint32_t offset, uint32_t value);

 private:
  std::function<uint8_t(uint32_t)> read_byte_;
  uint32_t index_ = 0;
};

}  // namespace sim
