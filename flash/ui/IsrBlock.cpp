/*
 * Lays out and checks the ISR block at kOffset of a ROM image. Build places the "ISR" signature at
 * bytes 0 and 14, the build number at 4 and the board number at 8 as little-endian dwords, and a
 * check byte at 13. Present only looks for both signatures. Valid also needs the whole block
 * inside the image, and the check byte plus the eight number bytes must sum to 0 modulo 256.
 */
#include "flash/ui/IsrBlock.h"

#include <algorithm>
#include <numeric>

namespace flash {
namespace {

constexpr uint8_t kSignature[] = {'I', 'S', 'R'};
constexpr uint32_t kFirstSignature = 0;
constexpr uint32_t kBuild = 4;
constexpr uint32_t kBoard = 8;
constexpr uint32_t kCheck = 13;
constexpr uint32_t kSecondSignature = 14;

void PutDword(IsrBlock::Bytes& block, uint32_t at, uint32_t value) {
  for (uint32_t i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

bool SignatureAt(bios_image::Image image, uint32_t offset) {
  return offset + sizeof kSignature <= image.size() &&
         std::equal(std::begin(kSignature), std::end(kSignature), image.begin() + offset);
}

}  // namespace

IsrBlock::Bytes IsrBlock::Build(uint32_t build, uint32_t board) {
  Bytes block{};
  std::copy(std::begin(kSignature), std::end(kSignature), block.begin() + kFirstSignature);
  std::copy(std::begin(kSignature), std::end(kSignature), block.begin() + kSecondSignature);
  PutDword(block, kBuild, build);
  PutDword(block, kBoard, board);
  const uint8_t sum = std::accumulate(block.begin() + kBuild, block.begin() + kBoard + 4, uint8_t{0},
                                      [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + b); });
  // Example: build 1 and board 2 give a byte sum of 3, so the check byte is 0xFD. A sum of 0 gives
  // 0x100, which the cast turns into 0.
  block[kCheck] = static_cast<uint8_t>(0x100 - sum);
  return block;
}

bool IsrBlock::Present(bios_image::Image image) {
  return SignatureAt(image, kOffset + kFirstSignature) && SignatureAt(image, kOffset + kSecondSignature);
}

bool IsrBlock::Valid(bios_image::Image image) {
  // Present can pass on an image that ends just after the second signature; the size check still
  // refuses an image shorter than the whole block.
  if (!Present(image) || image.size() < kEnd) return false;
  uint8_t sum = image[kOffset + kCheck];
  for (uint32_t i = kBuild; i < kBoard + 4; ++i) sum = static_cast<uint8_t>(sum + image[kOffset + i]);
  return sum == 0;
}

uint32_t IsrBlock::BuildNumber(bios_image::Image image) { return bios_image::Dword(image, kOffset + kBuild); }

uint32_t IsrBlock::BoardNumber(bios_image::Image image) { return bios_image::Dword(image, kOffset + kBoard); }

}  // namespace flash
