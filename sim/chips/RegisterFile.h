#pragma once
// The register file behind an adapter's register aperture: 128 KB of
// registers at byte offsets. Plain registers store what is written. Models
// give registers their behaviour by claiming a register or a range with read
// and write callbacks (offset into the claim, access size); a later claim
// takes precedence over an earlier one. The adapter owns it; the ROM-path
// models (SEPROM engine, index/data pairs, GPIO pads) claim their registers
// in it when the adapter is built.

#include <cstdint>
#include <vector>

#include "sim/core/Region.h"

namespace sim {

class RegisterFile {
 public:
  static constexpr uint32_t kSize = 0x20000;

  RegisterFile();

  void Claim(uint32_t offset, uint32_t length, RegionOps ops);

  // Accesses of 1, 2 or 4 bytes; past the end reads all ones and writes are
  // dropped.
  uint32_t Read(uint32_t offset, int width);
  void Write(uint32_t offset, uint32_t value, int width);

  // The plain storage, bypassing claims: initial values, and what a claiming
  // model keeps there.
  uint32_t Stored(uint32_t offset, int width = 4) const;
  void Store(uint32_t offset, uint32_t value, int width = 4);

 private:
  struct Claimed {
    uint32_t offset;
    uint32_t length;
    RegionOps ops;
  };
  const Claimed* Find(uint32_t offset, int width) const;
  static bool Inside(uint32_t offset, int width) { return offset < kSize && kSize - offset >= uint32_t(width); }

  std::vector<uint8_t> plain_;
  std::vector<Claimed> claims_;
};

}  // namespace sim
