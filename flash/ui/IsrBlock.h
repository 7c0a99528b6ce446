#pragma once
// The ISR block: a board's build and board number in the 20 bytes that end
// the first 64 KB of its ROM, framed by two "ISR" signatures and guarded by
// a check byte.

#include <array>
#include <cstdint>

#include "flash/ui/BiosImage.h"

namespace flash {

class IsrBlock {
 public:
  static constexpr uint32_t kOffset = 0xFFEC;
  static constexpr uint32_t kSize = 20;
  static constexpr uint32_t kEnd = kOffset + kSize;  // the first 64 KB

  using Bytes = std::array<uint8_t, kSize>;

  // The block of a build and a board number, with its check byte.
  static Bytes Build(uint32_t build, uint32_t board);
  // Both signatures stand at their places in image.
  static bool Present(bios_image::Image image);
  // The check byte of a present block is right.
  static bool Valid(bios_image::Image image);
  static uint32_t BuildNumber(bios_image::Image image);
  static uint32_t BoardNumber(bios_image::Image image);
};

}  // namespace flash
