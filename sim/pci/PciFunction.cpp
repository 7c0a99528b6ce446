/*
 * Builds and serves one PCI function's configuration space from three parallel 4 KB byte arrays:
 * stored values, per-byte writable masks and per-byte write-one-to-clear masks. The constructor
 * and the building calls (DefineBar, DefineRom, AddCapability, SetSubsystem) go through SetRaw,
 * which ignores the masks. Bus writes go through ConfigWrite, which applies the masks and then
 * notifies each attached block the write touches. Any raw or masked change below 40h marks the
 * watched decode stale, and MemoryRanges and IoRanges derive the decode from the command register
 * and the current BAR contents.
 */
#include "sim/pci/PciFunction.h"

#include "sim/bus/Region.h"

namespace sim {

// Identity bytes get no writable mask, so bus writes never change them. The class code fills the
// top three bytes of dword 08h, so 0x030000 is stored as 0x03000000 with revision 0. No watch is
// attached yet, so these writes count no change.
PciFunction::PciFunction(uint16_t vendor, uint16_t device, uint32_t class_code, uint8_t header_type) {
  SetRaw(0x00, vendor, 2);
  SetRaw(0x02, device, 2);
  SetRaw(0x08, class_code << 8, 4);
  SetRaw(0x0E, header_type, 1);
  // Command: I/O space, memory space, bus master, parity error response,
  // SERR# enable, interrupt disable.
  SetWritable(0x04, 0x0547, 2);
  // Status: the error bits (master data parity error, signalled and received
  // target abort, received master abort, signalled system error, detected
  // parity error) stay set until software writes 1 to them.
  SetWriteOneToClear(0x06, 0xF900, 2);
  SetWritable(0x0C, 0xFF, 1);  // cache line size
  SetWritable(0x0D, 0xFF, 1);  // latency timer
  SetWritable(0x3C, 0xFF, 1);  // interrupt line
}

uint32_t PciFunction::Raw(uint16_t reg, int width) const {
  uint32_t value = 0;
  // Bytes are assembled little-endian from reg upward. There is no range check, so reg + width
  // must not exceed kConfigSize.
  for (int i = 0; i < width; ++i) value |= uint32_t{config_[reg + i]} << (8 * i);
  return value;
}

namespace {

constexpr uint16_t kHeaderType = 0x0E;
constexpr uint16_t kBusNumbers = 0x18;  // primary, secondary, subordinate
constexpr uint16_t kHeaderEnd = 0x40;

// This is a half-open overlap test. For example, a dword write at 0Ch reaches the header type at
// 0Eh, and a word at 1Ah reaches the subordinate bus number.
bool Touches(uint16_t reg, int width, uint16_t first, uint16_t count) { return reg < first + count && reg + width > first; }

}  // namespace

void PciFunction::Changed(uint16_t reg, int width) {
  // Only header registers below 40h move decode or routing. Every such write counts as a change,
  // even one that stores the same value.
  if (watch_ == nullptr || reg >= kHeaderEnd) return;
  watch_->decode_stale = true;
  ++watch_->changes;
  if (Touches(reg, width, kHeaderType, 1) || Touches(reg, width, kBusNumbers, 3)) watch_->routing_stale = true;
}

void PciFunction::SetRaw(uint16_t reg, uint32_t value, int width) {
  Changed(reg, width);
  for (int i = 0; i < width; ++i) config_[reg + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PciFunction::SetWritable(uint16_t reg, uint32_t mask, int width) {
  for (int i = 0; i < width; ++i) writable_[reg + i] = static_cast<uint8_t>(mask >> (8 * i));
}

void PciFunction::SetWriteOneToClear(uint16_t reg, uint32_t mask, int width) {
  for (int i = 0; i < width; ++i) write_one_to_clear_[reg + i] = static_cast<uint8_t>(mask >> (8 * i));
}

void PciFunction::AttachBlock(uint16_t first, uint16_t length, std::unique_ptr<ConfigBlock> block) {
  blocks_.push_back({first, length, std::move(block)});
}

uint32_t PciFunction::ConfigRead(uint16_t reg, int width) {
  // The whole access must fit below the limit. Until a PCI Express capability raises it to 4 KB, a
  // dword at FEh or any access at 100h reads Ones(width).
  if (reg + width > config_limit_) return Ones(width);
  return Raw(reg, width);
}

void PciFunction::ConfigWrite(uint16_t reg, uint32_t value, int width) {
  if (reg + width > config_limit_) return;
  Changed(reg, width);
  for (int i = 0; i < width; ++i) {
    const uint8_t mask = writable_[reg + i];
    const auto byte = static_cast<uint8_t>(value >> (8 * i));
    const auto cleared = static_cast<uint8_t>(byte & write_one_to_clear_[reg + i]);
    // Bits outside the mask keep their old value and masked bits take the written value. Then
    // write-one-to-clear bits written as 1 are cleared. For example, with status 8010h, a write of
    // 8000h clears bit 15 and leaves bit 4 (not writable) at 1.
    config_[reg + i] = static_cast<uint8_t>(((config_[reg + i] & ~mask) | (byte & mask)) & ~cleared);
  }
  // Blocks see the unmasked written value after the bytes are updated. They are notified in attach
  // order.
  for (const AttachedBlock& attached : blocks_) {
    if (reg < attached.first + attached.length && reg + width > attached.first) {
      attached.block->Written(*this, reg, value, width);
    }
  }
}

void PciFunction::DefineBar(int index, const BarDefinition& bar) {
  bars_[index] = bar;
  const uint16_t reg = static_cast<uint16_t>(0x10 + 4 * index);
  uint32_t flags = 0;
  // The writable mask is ~(size - 1) less the flag bits, so writing all ones reads back the size
  // mask. For example, a 4 KB Memory32 BAR reads back FFFFF000h.
  uint64_t mask = ~(bar.size - 1);
  switch (bar.kind) {
    case BarKind::None:
      return;
    case BarKind::Io:
      flags = 0x1;
      mask &= 0xFFFFFFFCu;
      break;
    case BarKind::Memory32:
      flags = bar.prefetchable ? 0x8 : 0x0;
      mask &= 0xFFFFFFF0u;
      break;
    case BarKind::Memory64:
      flags = 0x4 | (bar.prefetchable ? 0x8 : 0x0);
      mask &= 0xFFFFFFFFFFFFFFF0ull;
      // A 64-bit BAR takes register index + 1 for its upper half. For sizes under 4 GB that half
      // is fully writable.
      SetWritable(reg + 4, static_cast<uint32_t>(mask >> 32), 4);
      SetRaw(reg + 4, static_cast<uint32_t>(bar.address >> 32), 4);
      break;
  }
  SetWritable(reg, static_cast<uint32_t>(mask), 4);
  // Address bits below the size are dropped. For example, FEB01800h with size 1000h is stored as
  // FEB01000h.
  SetRaw(reg, (static_cast<uint32_t>(bar.address) & static_cast<uint32_t>(mask)) | flags, 4);
}

void PciFunction::DefineRom(uint32_t size, uint32_t address) {
  rom_size_ = size;
  // Size 10000h gives mask FFFF0000h; bit 0 (ROM enable) is also writable but starts clear.
  const uint32_t mask = ~(size - 1) & 0xFFFFF800u;
  SetWritable(RomBarRegister(), mask | 1u, 4);
  SetRaw(RomBarRegister(), address & mask, 4);
}

uint8_t PciFunction::AddCapability(uint8_t id, uint8_t length, uint8_t at) {
  // The new block's next pointer is 0, which ends the list. The first block is linked from 34h and
  // sets Capabilities List (status bit 4); later blocks are linked from the previous block's next
  // pointer.
  const auto offset = static_cast<uint8_t>(at != 0 ? at : next_capability_);
  SetRaw(offset, id, 1);
  SetRaw(offset + 1, 0, 1);
  if (last_capability_ == 0) {
    SetRaw(0x34, offset, 1);
    SetRaw(0x06, Raw(0x06, 2) | 0x10, 2);  // status: capability list
  } else {
    SetRaw(last_capability_ + 1, offset, 1);
  }
  last_capability_ = offset;
  // The next free offset is rounded up to a dword. For example, a 60-byte block at 40h gives 7Ch,
  // and an 8-byte block there gives 84h.
  next_capability_ = static_cast<uint16_t>((offset + length + 3) & ~3);
  if (id == kCapPciExpress) {
    config_limit_ = kConfigSize;
    if (pcie_capability_ == 0) pcie_capability_ = offset;
  }
  return offset;
}

void PciFunction::SetSubsystem(uint16_t vendor, uint16_t device) {
  // Type 1 headers keep these IDs at 40h; other header types keep them at 2Ch.
  SetRaw(IsBridge() ? 0x40 : 0x2C, vendor, 2);
  SetRaw(IsBridge() ? 0x42 : 0x2E, device, 2);
}

void PciFunction::SetMultiFunction(bool on) {
  SetRaw(0x0E, (Raw(0x0E, 1) & 0x7F) | (on ? 0x80 : 0), 1);
}

void PciFunction::SetRevision(uint8_t revision) { SetRaw(0x08, revision, 1); }

// This reads the current register, so software's writes show, with the flag bits masked off.
uint64_t PciFunction::BarAddress(int index) const {
  const BarDefinition& bar = bars_[index];
  const uint16_t reg = static_cast<uint16_t>(0x10 + 4 * index);
  switch (bar.kind) {
    case BarKind::None:
      return 0;
    case BarKind::Io:
      return Raw(reg, 4) & 0xFFFFFFFCu;
    case BarKind::Memory32:
      return Raw(reg, 4) & 0xFFFFFFF0u;
    case BarKind::Memory64:
      return (uint64_t{Raw(reg + 4, 4)} << 32) | (Raw(reg, 4) & 0xFFFFFFF0u);
  }
  return 0;
}

std::vector<PciFunction::Decoded> PciFunction::MemoryRanges() const {
  std::vector<Decoded> ranges;
  // A BAR is decoded only with Memory Space Enable (command bit 1) set and a non-zero address.
  if ((command() & 0x2) == 0) return ranges;
  for (int i = 0; i < kBarCount; ++i) {
    const BarDefinition& bar = bars_[i];
    if (bar.kind != BarKind::Memory32 && bar.kind != BarKind::Memory64) continue;
    if (const uint64_t base = BarAddress(i); base != 0) ranges.push_back({i, base, bar.size});
  }
  const uint32_t rom = Raw(RomBarRegister(), 4);
  // The ROM decodes only when it is defined, enabled by bit 0 and given a non-zero address. Its
  // size comes from rom_size_.
  if (rom_size_ != 0 && (rom & 1) != 0 && (rom & 0xFFFFF800u) != 0) {
    ranges.push_back({kRomBar, rom & 0xFFFFF800u, rom_size_});
  }
  return ranges;
}

std::vector<PciFunction::Decoded> PciFunction::IoRanges() const {
  std::vector<Decoded> ranges;
  if ((command() & 0x1) == 0) return ranges;
  for (int i = 0; i < kBarCount; ++i) {
    if (bars_[i].kind != BarKind::Io) continue;
    if (const uint64_t base = BarAddress(i); base != 0) ranges.push_back({i, base, bars_[i].size});
  }
  return ranges;
}

// With no device model, reads return all ones, writes are dropped and there is no register file.
uint32_t PciFunction::BarRead(int, uint64_t, int width) { return Ones(width); }

RegisterFile* PciFunction::BarRegisters(int) { return nullptr; }

void PciFunction::BarTargetsChanged() {
  if (watch_ != nullptr) ++watch_->changes;
}

void PciFunction::BarWrite(int, uint64_t, uint32_t, int) {}

}  // namespace sim
