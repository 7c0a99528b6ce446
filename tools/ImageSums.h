#pragma once
// Sums and check bytes that the image builders store in the video-BIOS
// images they make: the 8-bit image sum, the Qupa rotate-left-XOR CRC, and
// the ISR block at the end of the first 64 KB of a ROM.

#include <array>
#include <cstdint>
#include <span>

namespace tools {

// 8-bit sum of the first size bytes.
uint8_t Sum8(std::span<const uint8_t> bytes, uint32_t size);
// crc := (crc rotated left by 1) XOR b over the first size bytes, from 0.
uint32_t QupaCrc(std::span<const uint8_t> bytes, uint32_t size);

inline constexpr uint32_t kIsrBlockOffset = 0xFFEC;
inline constexpr uint32_t kIsrBlockSize = 20;

// The check byte makes the eight number bytes and itself sum to 0.
uint8_t IsrCheckByte(uint32_t build, uint32_t board);
// "ISR" 0, build, board, 0, check byte, "ISR" 0 0 0 (numbers little-endian).
std::array<uint8_t, kIsrBlockSize> IsrBlock(uint32_t build, uint32_t board);

}  // namespace tools
