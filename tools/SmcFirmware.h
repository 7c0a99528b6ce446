#pragma once
// Placeholder firmware for the SMC of the TX20 chips, made by this project:
// two images of the sizes the power library loads (A: 11,583 bytes, B:
// 11,047 bytes, both at SMC address 0x0100, each with 64 bytes of interrupt
// vectors at 0xFFC0). An image starts with a header the simulated SMC
// checks when it boots (big-endian):
//
//   0x00  "VSMC"
//   0x04  the image letter, then three zero bytes
//   0x08  the image's length
//   0x0C  the CRC-32 of bytes 0x20 to the end
//   0x10  sixteen zero bytes: the data area the host writes (soft registers)
//
// followed by deterministic filler. Every vector points into the image past
// the header; the last one (0xFFFC) is the reset vector, the first byte
// after the header. The library carries the images as constant arrays
// (SmcFirmwareSource writes them) and never reads the header.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct SmcFirmwareImage {
  static constexpr uint32_t kLoadAddress = 0x0100;
  static constexpr uint32_t kVectorAddress = 0xFFC0;
  static constexpr uint32_t kHeaderSize = 0x20;

  std::vector<uint8_t> code;          // loaded at kLoadAddress
  std::array<uint8_t, 64> vectors{};  // loaded at kVectorAddress
};

// letter 'A' or 'B'; throws std::invalid_argument for any other.
SmcFirmwareImage BuildSmcFirmware(char letter);

// The CRC-32 (IEEE 802.3, reflected, initial and final value all ones).
uint32_t Crc32(const uint8_t* bytes, size_t count);

// C++ source defining both images as the library's constant arrays
// (power/backends/tx20/KhwTX20Firmware.cpp).
std::string SmcFirmwareSource();

}  // namespace tools
