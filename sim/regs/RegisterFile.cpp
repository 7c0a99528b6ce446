/*
 * Holds the slow paths that the header's inline fast paths fall back to: claimed registers that
 * are not direct dwords, accesses that straddle a dword or page, and pages not yet created. Claims
 * are checked, owned in claims_ and marked in each dword's slot, which creates their pages. Plain
 * storage keeps dword lanes and splits straddling accesses into bytes.
 */
#include "sim/regs/RegisterFile.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace sim {
namespace {

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace

uint32_t RegisterFile::Page::OtherRead(uint32_t offset, int width) const {
  // A claim serves the access only when the access ends inside it. Its callbacks get the offset
  // from the claim's start, computed through first_. An access that runs past the claim's end goes
  // to plain storage.
  if (const Claimed* claim = ClaimOf(offset, width)) return ReadRegion(claim->ops, first_ + offset - claim->offset, width);
  return Plain(offset, width);
}

void RegisterFile::Page::OtherWrite(uint32_t offset, uint32_t value, int width) {
  if (const Claimed* claim = ClaimOf(offset, width)) {
    return WriteRegion(claim->ops, first_ + offset - claim->offset, value, width);
  }
  SetPlain(offset, value, width);
}

uint32_t RegisterFile::Page::Plain(uint32_t offset, int width) const {
  // For example, a word at 103h spans two dwords, so it is read as bytes 103h and 104h.
  if (InOneDword(offset, width)) return Lanes(slots_[offset >> 2].plain, offset, width);
  uint32_t value = 0;
  for (int i = 0; i < width; ++i) value |= Plain(offset + i, 1) << (8 * i);
  return value;
}

void RegisterFile::Page::SetPlain(uint32_t offset, uint32_t value, int width) {
  if (InOneDword(offset, width)) {
    Slot& slot = slots_[offset >> 2];
    slot.plain = Merged(slot.plain, offset, value, width);
    return;
  }
  for (int i = 0; i < width; ++i) SetPlain(offset + i, (value >> (8 * i)) & 0xFF, 1);
}

RegisterFile::Page& RegisterFile::TouchPage(uint32_t offset) {
  std::unique_ptr<Page>& page = pages_[offset / kPageSize];
  if (!page) page.reset(new Page(offset / kPageSize * kPageSize));
  return *page;
}

uint32_t RegisterFile::AcrossRead(uint32_t offset, int width) const {
  const Page* page = pages_[offset / kPageSize].get();
  // A missing page holds no claim. Reading its plain storage yields 0 without creating the page.
  if (page == nullptr) return Plain(offset, width);
  if (const Claimed* claim = page->ClaimOf(offset % kPageSize, width)) {
    return ReadRegion(claim->ops, offset - claim->offset, width);
  }
  return Plain(offset, width);
}

void RegisterFile::AcrossWrite(uint32_t offset, uint32_t value, int width) {
  // A write creates the first page, since plain storage needs it.
  const Page& page = TouchPage(offset);
  if (const Claimed* claim = page.ClaimOf(offset % kPageSize, width)) {
    return WriteRegion(claim->ops, offset - claim->offset, value, width);
  }
  SetPlain(offset, value, width);
}

uint32_t RegisterFile::Plain(uint32_t offset, int width) const {
  if (InOneDword(offset, width)) {
    const Page* page = pages_[offset / kPageSize].get();
    return page == nullptr ? 0 : page->Plain(offset % kPageSize, width);
  }
  uint32_t value = 0;
  for (int i = 0; i < width; ++i) value |= Plain(offset + i, 1) << (8 * i);
  return value;
}

void RegisterFile::SetPlain(uint32_t offset, uint32_t value, int width) {
  if (InOneDword(offset, width)) return TouchPage(offset).SetPlain(offset % kPageSize, value, width);
  for (int i = 0; i < width; ++i) SetPlain(offset + i, (value >> (8 * i)) & 0xFF, 1);
}

void RegisterFile::Claim(uint32_t offset, uint32_t length, RegionOps ops, ClaimMode mode) {
  CheckRange(offset, length);
  // A missing callback leaves the flag false. Such accesses then go through ReadRegion and
  // WriteRegion.
  const bool reads_dwords = ops.read && TakesAsIs(ops, 0, 4);
  const bool writes_dwords = ops.write && TakesAsIs(ops, 0, 4);
  Add(std::make_unique<Claimed>(Claimed{offset, offset + length, std::move(ops), reads_dwords, writes_dwords}), mode);
}

void RegisterFile::ClaimRow(RegisterBlock& block, size_t row) {
  const uint32_t offset = block.rows()[row].offset;
  CheckRange(offset, 4);
  RegionOps ops{[&block, row](uint64_t, int) { return block.ReadRow(row); },
                [&block, row](uint64_t, uint32_t value, int) { block.WriteRow(row, value); }, 4, 4};
  // ReadDword and WriteDword call the block through the stored block and row. kNew makes an
  // overlap throw.
  Add(std::make_unique<Claimed>(Claimed{offset, offset + 4, std::move(ops), true, true, &block, row}), ClaimMode::kNew);
}

void RegisterFile::CheckRange(uint32_t offset, uint32_t length) {
  // The test is written as kSize - offset < length so that offset + length cannot overflow. For
  // example, offset 1FFFCh with length 8 is rejected.
  if (offset % 4 != 0 || length % 4 != 0 || length == 0 || offset >= kSize || kSize - offset < length) {
    throw std::invalid_argument("register claim at " + std::to_string(offset) + " of " + std::to_string(length) +
                                " bytes is not whole dwords inside the register file");
  }
}

void RegisterFile::Add(std::unique_ptr<Claimed> claim, ClaimMode mode) {
  // With kReplaces the check is skipped and the new owner overwrites only the dwords it covers.
  // The earlier claim stays in claims_, and its other dwords keep pointing at it.
  if (mode == ClaimMode::kNew) CheckUnclaimed(claim->offset, claim->end);
  for (uint32_t at = claim->offset; at < claim->end; at += 4) TouchPage(at).slots_[at % kPageSize / 4].owner = claim.get();
  claims_.push_back(std::move(claim));
}

void RegisterFile::CheckUnclaimed(uint32_t offset, uint32_t end) const {
  for (uint32_t at = offset; at < end; at += 4) {
    const Page* page = pages_[at / kPageSize].get();
    const Claimed* owner = page == nullptr ? nullptr : page->slots_[at % kPageSize / 4].owner;
    if (owner != nullptr) {
      throw std::logic_error("register claim at " + Hex32(offset) + " overlaps the claim at " + Hex32(owner->offset) +
                             " (" + Hex32(at) + ") without replacing it");
    }
  }
}

}  // namespace sim
