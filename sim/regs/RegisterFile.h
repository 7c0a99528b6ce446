#pragma once
// The register file behind an adapter's register aperture: 128 KB of
// registers at byte offsets. Plain registers store what is written and read
// 0 until then. Models give registers their behaviour by claiming a register
// or a range of them (offset and length in whole dwords) with a region's
// callbacks and access sizes. A claim that overlaps an earlier one is a
// wiring fault and throws, unless it is made as a replacement: then it takes
// the dwords it covers from the earlier one (a ROM part's GPIO block in the
// place of the chip's own). The adapter owns it; the chip family's register table
// (RegisterTable.h) and the ROM-path models (SEPROM engine, index/data pairs,
// GPIO pads) claim their registers in it when the adapter is built.
//
// Every access finds its claim in one step: a table by dword index points at
// the claim that owns each dword, beside the dword's plain storage. A dword
// access to a register block's row calls the block directly. The file
// is kept in 4 KB pages that exist only once a register in them is claimed,
// written or reached by a decode (PageAt), so an adapter costs little until it
// is used. A decode that maps the file page by page keeps the pages and
// reaches their registers without the file.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/bus/Region.h"
#include "sim/regs/RegisterTable.h"

namespace sim {

// Whether a claim may take dwords that an earlier claim holds.
enum class ClaimMode : uint8_t { kNew, kReplaces };

class RegisterFile {
  struct Claimed {
    uint32_t offset;
    uint32_t end;
    RegionOps ops;
    // Whether the callbacks take an aligned dword as it is: such accesses
    // call them straight away.
    bool reads_dwords;
    bool writes_dwords;
    // The register of a block's row, which such accesses reach directly.
    RegisterBlock* block = nullptr;
    size_t row = 0;

    uint32_t ReadDword(uint32_t at) const { return block != nullptr ? block->ReadRow(row) : ops.read(at - offset, 4); }
    void WriteDword(uint32_t at, uint32_t value) const {
      if (block != nullptr) return block->WriteRow(row, value);
      ops.write(at - offset, value, 4);
    }
  };
  // A dword of the file: the claim that owns it (null: plain) and its plain
  // storage side by side, so that an access finds both in one place.
  struct Slot {
    const Claimed* owner = nullptr;
    uint32_t plain = 0;
  };

 public:
  static constexpr uint32_t kSize = 0x20000;
  static constexpr uint32_t kDwords = kSize / 4;
  static constexpr uint32_t kPageSize = 0x1000;

  // One 4 KB page of the file. Accesses take the offset into the page and
  // stay inside it.
  class Page {
   public:
    uint32_t Read(uint32_t offset, int width) const {
      const Slot& slot = slots_[offset >> 2];
      if (slot.owner == nullptr) {
        if (InOneDword(offset, width)) return Lanes(slot.plain, offset, width);
      } else if (IsDword(offset, width) && slot.owner->reads_dwords) {
        return slot.owner->ReadDword(first_ + offset);
      }
      return OtherRead(offset, width);
    }
    void Write(uint32_t offset, uint32_t value, int width) {
      Slot& slot = slots_[offset >> 2];
      if (slot.owner == nullptr) {
        if (InOneDword(offset, width)) {
          slot.plain = Merged(slot.plain, offset, value, width);
          return;
        }
      } else if (IsDword(offset, width) && slot.owner->writes_dwords) {
        return slot.owner->WriteDword(first_ + offset, value);
      }
      OtherWrite(offset, value, width);
    }

   private:
    friend class RegisterFile;
    explicit Page(uint32_t first) : first_(first) {}
    // Claimed registers, and accesses that leave a dword.
    uint32_t OtherRead(uint32_t offset, int width) const;
    void OtherWrite(uint32_t offset, uint32_t value, int width);
    // The claim that takes the whole access, or null.
    const Claimed* ClaimOf(uint32_t offset, int width) const {
      const Claimed* claim = slots_[offset >> 2].owner;
      return claim != nullptr && first_ + offset + static_cast<uint32_t>(width) <= claim->end ? claim : nullptr;
    }
    uint32_t Plain(uint32_t offset, int width) const;
    void SetPlain(uint32_t offset, uint32_t value, int width);

    uint32_t first_;  // the page's offset in the file
    std::array<Slot, kPageSize / 4> slots_{};
  };

  // Throws std::invalid_argument for a range that is not whole dwords inside
  // the file, and std::logic_error for a new claim over a claimed dword.
  void Claim(uint32_t offset, uint32_t length, RegionOps ops, ClaimMode mode = ClaimMode::kNew);
  // Claims the register of a block's row (RegisterBlock::Attach); its dword
  // accesses call the block without a callback in between.
  void ClaimRow(RegisterBlock& block, size_t row);

  // Accesses of 1, 2 or 4 bytes; past the end reads all ones and writes are
  // dropped. An access that does not fit inside one claim reaches the plain
  // storage.
  uint32_t Read(uint32_t offset, int width) const {
    if (!Inside(offset, width)) return Ones(width);
    const Page* page = pages_[offset / kPageSize].get();
    if (page != nullptr && InPage(offset, width)) return page->Read(offset % kPageSize, width);
    return AcrossRead(offset, width);
  }
  void Write(uint32_t offset, uint32_t value, int width) {
    if (!Inside(offset, width)) return;
    if (InPage(offset, width)) return TouchPage(offset).Write(offset % kPageSize, value, width);
    AcrossWrite(offset, value, width);
  }

  // The page that holds offset, made to exist.
  Page& PageAt(uint32_t offset) { return TouchPage(offset); }

  // The plain storage, bypassing claims: initial values, and what a claiming
  // model keeps there.
  uint32_t Stored(uint32_t offset, int width = 4) const { return Inside(offset, width) ? Plain(offset, width) : Ones(width); }
  void Store(uint32_t offset, uint32_t value, int width = 4) {
    if (Inside(offset, width)) SetPlain(offset, value, width);
  }

 private:
  static bool Inside(uint32_t offset, int width) { return offset < kSize && kSize - offset >= uint32_t(width); }
  static bool InPage(uint32_t offset, int width) { return offset % kPageSize + static_cast<uint32_t>(width) <= kPageSize; }
  static bool InOneDword(uint32_t offset, int width) { return (offset & 3) + static_cast<uint32_t>(width) <= 4; }
  static bool IsDword(uint32_t offset, int width) { return width == 4 && (offset & 3) == 0; }
  static uint32_t Lanes(uint32_t dword, uint32_t offset, int width) { return (dword >> (8 * (offset & 3))) & Ones(width); }
  static uint32_t Merged(uint32_t dword, uint32_t offset, uint32_t value, int width) {
    const uint32_t mask = Ones(width) << (8 * (offset & 3));
    return (dword & ~mask) | ((value << (8 * (offset & 3))) & mask);
  }
  Page& TouchPage(uint32_t offset);
  static void CheckRange(uint32_t offset, uint32_t length);
  void CheckUnclaimed(uint32_t offset, uint32_t end) const;
  void Add(std::unique_ptr<Claimed> claim, ClaimMode mode);
  // Accesses to pages that do not exist yet, and accesses that leave their
  // page: the claim of the first dword when the access fits in it, else the
  // plain storage.
  uint32_t AcrossRead(uint32_t offset, int width) const;
  void AcrossWrite(uint32_t offset, uint32_t value, int width);

  // Plain storage; an access inside one dword takes its lanes, one across
  // two dwords goes byte by byte.
  uint32_t Plain(uint32_t offset, int width) const;
  void SetPlain(uint32_t offset, uint32_t value, int width);

  std::array<std::unique_ptr<Page>, kSize / kPageSize> pages_;
  std::vector<std::unique_ptr<Claimed>> claims_;
};

}  // namespace sim
