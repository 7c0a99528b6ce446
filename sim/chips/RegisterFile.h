#pragma once
// The register file behind an adapter's register aperture: 128 KB of
// registers at byte offsets. Plain registers store what is written and read
// 0 until then. Models give registers their behaviour by claiming a register
// or a range of them (offset and length in whole dwords) with a region's
// callbacks and access sizes; a later claim takes the dwords it covers from
// an earlier one. The adapter owns it; the chip family's register table
// (RegisterTable.h) and the ROM-path models (SEPROM engine, index/data pairs,
// GPIO pads) claim their registers in it when the adapter is built.
//
// Every access finds its claim in one step: a table by dword index points at
// the claim that owns each dword. The file is kept in 4 KB pages that exist only
// once a register in them is claimed or written, so an adapter costs little
// until it is used.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/core/Region.h"

namespace sim {

class RegisterFile {
 public:
  static constexpr uint32_t kSize = 0x20000;
  static constexpr uint32_t kDwords = kSize / 4;

  // Throws std::invalid_argument for a range that is not whole dwords inside
  // the file.
  void Claim(uint32_t offset, uint32_t length, RegionOps ops);

  // Accesses of 1, 2 or 4 bytes; past the end reads all ones and writes are
  // dropped. An access that does not fit inside one claim reaches the plain
  // storage.
  uint32_t Read(uint32_t offset, int width) const {
    if (!Inside(offset, width)) return Ones(width);
    if (const Claimed* claim = Find(offset, width)) return ReadRegion(claim->ops, offset - claim->offset, width);
    return Plain(offset, width);
  }
  void Write(uint32_t offset, uint32_t value, int width) {
    if (!Inside(offset, width)) return;
    if (const Claimed* claim = Find(offset, width)) return WriteRegion(claim->ops, offset - claim->offset, value, width);
    SetPlain(offset, value, width);
  }

  // The plain storage, bypassing claims: initial values, and what a claiming
  // model keeps there.
  uint32_t Stored(uint32_t offset, int width = 4) const { return Inside(offset, width) ? Plain(offset, width) : Ones(width); }
  void Store(uint32_t offset, uint32_t value, int width = 4) {
    if (Inside(offset, width)) SetPlain(offset, value, width);
  }

 private:
  static constexpr uint32_t kPageDwords = 1024;
  struct Claimed {
    uint32_t offset;
    uint32_t end;
    RegionOps ops;
  };
  struct Page {
    std::array<uint32_t, kPageDwords> plain{};
    std::array<const Claimed*, kPageDwords> owner{};  // null: plain
  };

  static bool Inside(uint32_t offset, int width) { return offset < kSize && kSize - offset >= uint32_t(width); }
  const Page* PageOf(uint32_t dword) const { return pages_[dword / kPageDwords].get(); }
  Page& TouchPage(uint32_t dword);

  const Claimed* Find(uint32_t offset, int width) const {
    const Page* page = PageOf(offset >> 2);
    const Claimed* claim = page == nullptr ? nullptr : page->owner[(offset >> 2) % kPageDwords];
    return claim != nullptr && offset + static_cast<uint32_t>(width) <= claim->end ? claim : nullptr;
  }

  // Plain storage by dword; an access inside one dword takes its lanes, one
  // across two dwords goes byte by byte.
  uint32_t Plain(uint32_t offset, int width) const {
    const uint32_t lane = offset & 3;
    if (lane + static_cast<uint32_t>(width) <= 4) {
      const Page* page = PageOf(offset >> 2);
      const uint32_t dword = page == nullptr ? 0 : page->plain[(offset >> 2) % kPageDwords];
      return (dword >> (8 * lane)) & Ones(width);
    }
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value |= Plain(offset + i, 1) << (8 * i);
    return value;
  }
  void SetPlain(uint32_t offset, uint32_t value, int width) {
    const uint32_t lane = offset & 3;
    if (lane + static_cast<uint32_t>(width) <= 4) {
      const uint32_t mask = Ones(width) << (8 * lane);
      uint32_t& dword = TouchPage(offset >> 2).plain[(offset >> 2) % kPageDwords];
      dword = (dword & ~mask) | ((value << (8 * lane)) & mask);
      return;
    }
    for (int i = 0; i < width; ++i) SetPlain(offset + i, (value >> (8 * i)) & 0xFF, 1);
  }

  std::array<std::unique_ptr<Page>, kDwords / kPageDwords> pages_;
  std::vector<std::unique_ptr<Claimed>> claims_;
};

}  // namespace sim
