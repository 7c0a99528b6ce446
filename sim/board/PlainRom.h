#pragma once
// A ROM part that is nothing but its bytes: the aperture shows them, bytes
// past the end read 0xFF, and aperture writes do nothing.

#include <cstdint>
#include <span>
#include <vector>

#include "sim/board/RomPart.h"

namespace sim {

class PlainRom : public RomPart {
 public:
  explicit PlainRom(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  uint8_t ReadByte(uint32_t offset) override { return offset < bytes_.size() ? bytes_[offset] : 0xFF; }
  std::vector<uint8_t> Contents() const override { return bytes_; }
  bool Changed() const override { return changed_; }

  // Puts new bytes into the part from outside the machine (a programmer on
  // the bench), growing it as needed; the image file gets them at the end.
  void Store(uint32_t offset, std::span<const uint8_t> data);

 private:
  std::vector<uint8_t> bytes_;
  bool changed_ = false;
};

}  // namespace sim
