/*
 * Byte checks for built images: an 8-bit sum and a rotate-left-XOR CRC, both over at most size
 * bytes, and a 20-byte ISR block whose check byte comes from the same Sum8.
 */
#include "tools/ImageSums.h"

#include <algorithm>
#include <bit>

namespace tools {
namespace {

void PutDword(std::span<uint8_t> out, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

}  // namespace

uint8_t Sum8(std::span<const uint8_t> bytes, uint32_t size) {
  uint8_t sum = 0;
  // A size past the span is clamped to the span length.
  for (const uint8_t b : bytes.first(std::min<std::size_t>(size, bytes.size()))) {
    sum = static_cast<uint8_t>(sum + b);
  }
  return sum;
}

uint32_t QupaCrc(std::span<const uint8_t> bytes, uint32_t size) {
  uint32_t crc = 0;
  for (const uint8_t b : bytes.first(std::min<std::size_t>(size, bytes.size()))) {
    crc = std::rotl(crc, 1) ^ b;
  }
  return crc;
}

uint8_t IsrCheckByte(uint32_t build, uint32_t board) {
  std::array<uint8_t, 8> numbers{};
  PutDword(std::span(numbers).first(4), build);
  PutDword(std::span(numbers).last(4), board);
  // Two's complement of the sum: build 1 and board 2 sum to 3, giving 0xFD; a sum of 0 gives
  // 0x100, which truncates to 0.
  return static_cast<uint8_t>(0x100 - Sum8(numbers, numbers.size()));
}

std::array<uint8_t, kIsrBlockSize> IsrBlock(uint32_t build, uint32_t board) {
  std::array<uint8_t, kIsrBlockSize> block{'I', 'S', 'R'};
  PutDword(std::span(block).subspan(4, 4), build);
  PutDword(std::span(block).subspan(8, 4), board);
  block[13] = IsrCheckByte(build, board);
  block[14] = 'I';
  block[15] = 'S';
  block[16] = 'R';
  return block;
}

}  // namespace tools
