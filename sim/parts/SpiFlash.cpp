/*
 * Models a serial flash chip driven one byte exchange at a time under chip select. Exchange
 * returns what Output drives before passing the host's byte to Input. Input decodes the opcode in
 * Begin, collects the address bytes and then streams the data. Deselect logs the transaction, and
 * only then does Execute run write-type commands. Program, erase and status writes mark the part
 * busy with a deadline on the virtual clock, which Settle and CycleEnded clear lazily once the
 * clock passes it. The settings in faults_ flip, pin or keep bits, and can also cut the part off
 * or hang it.
 */
#include "sim/parts/SpiFlash.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace sim {
namespace {

constexpr uint8_t kFloating = 0xFF;  // data out not driven; the line is pulled up
constexpr uint32_t kAddressBytes = 3;

// Masks from every fault at the same address are ORed together.
uint8_t MaskAt(const std::vector<SpiBitFault>& faults, uint32_t address) {
  uint8_t mask = 0;
  for (const SpiBitFault& fault : faults) {
    if (fault.address == address) mask |= fault.mask;
  }
  return mask;
}

}  // namespace

SpiFlash::SpiFlash(const SpiFlashPart& part, Clock& clock)
    : part_(part), clock_(clock), array_(part.size, 0xFF) {}

bool SpiFlash::Load(std::span<const uint8_t> image) {
  if (image.size() > array_.size()) return false;
  std::ranges::copy(image, array_.begin());
  std::fill(array_.begin() + static_cast<std::ptrdiff_t>(image.size()), array_.end(), 0xFF);
  return true;
}

void SpiFlash::Select() {
  // A repeated Select during a transaction does not restart it.
  if (selected_) return;
  selected_ = true;
  bytes_ = 0;
}

uint8_t SpiFlash::Output() const {
  // Nothing is driven during the opcode and address exchanges. Because Output runs before Input
  // counts the byte, a read with three address bytes first drives data on its fifth exchange, when
  // bytes_ is 4.
  if (!selected_ || bytes_ <= address_bytes_ || ignored_) return kFloating;
  switch (command_) {
    case Command::kRead: {
      // weak_reads_ counts earlier reads at unstable addresses, so repeated reads of one unstable
      // byte alternate between the stored value and the flipped value.
      const uint8_t weak = weak_reads_ % 2 == 1 ? MaskAt(faults_.unstable, cursor_) : 0;
      return array_[cursor_] ^ weak;
    }
    case Command::kReadStatus:
      return Status();
    case Command::kReadId:
      // ID bytes repeat once the answer is exhausted. Decode accepts only answers with a nonzero
      // length, so the modulo is defined.
      return id_->bytes[(bytes_ - 1 - address_bytes_) % id_->length];
    default:
      return kFloating;
  }
}

uint8_t SpiFlash::Exchange(uint8_t input) {
  const uint8_t output = Output();
  // While the part is deselected, the host's byte is dropped and the line floats.
  if (selected_) Input(input);
  return output;
}

void SpiFlash::Deselect() {
  if (!selected_) return;
  selected_ = false;
  // A select followed by a deselect with no exchange leaves no log entry.
  if (bytes_ == 0) return;
  LogCommand();
  const bool armed = status_write_armed_;
  // The arm lasts for one transaction only. It is cleared before Execute runs, so that an
  // enable-write-status command can arm it again for the next one.
  status_write_armed_ = false;
  // Ignored transactions are still logged, but they change nothing.
  if (!ignored_) Execute(armed);
}

SpiFlash::Command SpiFlash::Decode(uint8_t opcode) {
  switch (static_cast<SpiOpcode>(opcode)) {
    case SpiOpcode::kWriteStatus: return Command::kWriteStatus;
    case SpiOpcode::kPageProgram: return Command::kPageProgram;
    case SpiOpcode::kRead: return Command::kRead;
    case SpiOpcode::kWriteDisable: return Command::kWriteDisable;
    case SpiOpcode::kReadStatus: return Command::kReadStatus;
    case SpiOpcode::kWriteEnable: return Command::kWriteEnable;
    // If the family lacks this command, the opcode falls through and can still match an erase or
    // ID opcode.
    case SpiOpcode::kEnableWriteStatus:
      if (part_.family.enable_write_status) return Command::kEnableWriteStatus;
      break;
  }
  if (opcode == part_.family.chip_erase) return Command::kChipErase;
  if (opcode == part_.family.sector_erase) return Command::kSectorErase;
  for (const SpiIdAnswer& id : part_.ids) {
    if (id.length != 0 && id.opcode == opcode) {
      // Decode records which ID answer matched, and Output later reads its bytes from there.
      id_ = &id;
      return Command::kReadId;
    }
  }
  return Command::kUnknown;
}

void SpiFlash::Begin(uint8_t opcode) {
  Settle();
  opcode_ = opcode;
  address_ = 0;
  command_ = Decode(opcode);
  switch (command_) {
    case Command::kRead:
    case Command::kSectorErase:
      address_bytes_ = kAddressBytes;
      break;
    case Command::kPageProgram:
      address_bytes_ = kAddressBytes;
      // A value of -1 marks offsets the host never sent, so PageProgram skips them.
      page_.assign(part_.page_size, -1);
      break;
    case Command::kReadId:
      address_bytes_ = id_->address_bytes;
      break;
    default:
      address_bytes_ = 0;
      break;
  }
  // This is settled at the opcode. While busy, only the status read is answered, and the Settle
  // call above keeps a finished cycle from blocking.
  ignored_ = faults_.absent || dead_ || command_ == Command::kUnknown ||
             (Busy() && command_ != Command::kReadStatus);
}

void SpiFlash::Input(uint8_t input) {
  const uint32_t index = bytes_++;
  if (index == 0) {
    Begin(input);
  } else if (index <= address_bytes_) {
    // Address bytes arrive most significant first: 0x01, 0x23, 0x45 gives 0x012345.
    address_ = address_ << 8 | input;
    if (index == address_bytes_) cursor_ = FirstDataPosition();
  } else if (!ignored_) {
    switch (command_) {
      case Command::kPageProgram:
        page_[cursor_] = input;
        // Data past the end of the page wraps to offset 0, and a later byte for the same offset
        // replaces the earlier one.
        cursor_ = cursor_ + 1 == part_.page_size ? 0 : cursor_ + 1;
        break;
      case Command::kRead:
        if (MaskAt(faults_.unstable, cursor_) != 0) ++weak_reads_;
        // Reading past the last byte wraps to address 0.
        cursor_ = cursor_ + 1 == part_.size ? 0 : cursor_ + 1;
        break;
      case Command::kWriteStatus:
        // Only the first data byte becomes the new status.
        if (index == 1 + address_bytes_) status_input_ = input;
        break;
      default:
        break;
    }
  }
}

uint32_t SpiFlash::FirstDataPosition() const {
  switch (command_) {
    case Command::kRead: return address_ % part_.size;
    case Command::kPageProgram: return address_ % part_.page_size;
    default: return 0;
  }
}

void SpiFlash::Execute(bool status_write_armed) {
  // Commands without data must end right after the opcode, an erase right
  // after its address, a status write right after its byte.
  const bool opcode_only = bytes_ == 1;
  switch (command_) {
    case Command::kWriteEnable:
      if (opcode_only) write_enable_ = true;
      break;
    case Command::kWriteDisable:
      if (opcode_only) write_enable_ = false;
      break;
    case Command::kEnableWriteStatus:
      if (opcode_only) status_write_armed_ = true;
      break;
    case Command::kWriteStatus:
      // The transaction must consist of the opcode plus exactly one byte.
      if (bytes_ == 2) WriteStatus(status_write_armed);
      break;
    case Command::kChipErase:
      if (opcode_only) ChipErase();
      break;
    case Command::kSectorErase:
      if (bytes_ == 1 + kAddressBytes) SectorErase();
      break;
    case Command::kPageProgram:
      // At least one data byte must follow the address.
      if (bytes_ > 1 + kAddressBytes) PageProgram();
      break;
    default:
      break;
  }
}

void SpiFlash::LogCommand() {
  const uint32_t after_opcode = bytes_ - 1;
  SpiFlashCommand entry{opcode_, std::nullopt, after_opcode};
  if (address_bytes_ != 0) {
    // The address is logged only when every address byte arrived. A short transaction logs no
    // address and zero data bytes.
    const bool complete = after_opcode >= address_bytes_;
    if (complete) entry.address = address_;
    entry.data_bytes = complete ? after_opcode - address_bytes_ : 0;
  }
  log_.push_back(entry);
}

// A hung erase never reaches its end.
bool SpiFlash::CycleEnded() const { return busy_ && !busy_forever_ && clock_.Reached(deadline_); }

void SpiFlash::Settle() {
  if (CycleEnded()) {
    busy_ = false;
    // The write-enable latch drops when a cycle completes, so each program or erase needs a fresh
    // enable.
    write_enable_ = false;
  }
}

bool SpiFlash::Busy() const { return (busy_ && !CycleEnded()) || faults_.stuck_busy; }

uint8_t SpiFlash::Status() const {
  // Status does not settle, so it checks the deadline itself to show the latch already cleared.
  const bool write_enable = write_enable_ && !CycleEnded();
  return protection_ | (write_enable ? kStatusWriteEnable : 0) | (Busy() ? kStatusBusy : 0);
}

// Only the protection bits and the write-disable bit can be written.
uint8_t SpiFlash::WritableStatus() const { return part_.bp_mask | kStatusWriteDisable; }

bool SpiFlash::Protected(uint32_t start, uint32_t length) const {
  // The protection level is the BP field shifted down to bit 0. With bp_mask 0x0C and protection_
  // 0x08, the level is 2.
  const uint32_t level = (protection_ & part_.bp_mask) >> std::countr_zero(part_.bp_mask);
  if (level == 0) return false;
  // Protection covers the top of the array. With bp_unit 0x1000, level 2 and size 0x20000,
  // everything from 0x1E000 up is protected. 64-bit arithmetic keeps the sum and the shift from
  // overflowing.
  const uint64_t covered = std::min<uint64_t>(part_.size, uint64_t{part_.bp_unit} << (level - 1));
  return uint64_t{start} + length > part_.size - covered;
}

bool SpiFlash::CutReached() const {
  return faults_.cut_after_bytes && programmed_bytes_ >= *faults_.cut_after_bytes;
}

void SpiFlash::StartCycle(uint64_t duration_ns, bool erase) {
  busy_ = true;
  // Only an erase can hang; status writes and programs always end.
  busy_forever_ = erase && faults_.erase_hangs;
  deadline_ = clock_.After(duration_ns);
}

void SpiFlash::WriteStatus(bool armed) {
  const bool enabled = write_enable_ || (part_.family.enable_write_status && armed);
  // The status register is locked only when its write-disable bit is set and the protect pin is
  // held low.
  const bool locked = (protection_ & kStatusWriteDisable) != 0 && write_protect_low_;
  if (!enabled || locked || faults_.write_protected) return;
  // A bit in status_unsettable that currently reads 0 is forced to stay 0, while one that reads 1
  // can still change.
  const auto worn = static_cast<uint8_t>(faults_.status_unsettable & ~protection_);
  protection_ = status_input_ & WritableStatus() & static_cast<uint8_t>(~worn);
  StartCycle(Milliseconds(part_.timing.status_write_ms), false);
}

void SpiFlash::PageProgram() {
  const uint32_t address = address_ % part_.size;
  const uint32_t page = address - address % part_.page_size;
  // The whole page is checked for protection, even when only some of its bytes were loaded.
  if (!write_enable_ || faults_.write_protected || Protected(page, part_.page_size)) return;
  const uint32_t first = address % part_.page_size;
  for (uint32_t k = 0; k < part_.page_size; ++k) {
    // Offsets are walked in send order starting from the first one, so a cut keeps the earliest
    // bytes sent.
    const uint32_t offset = (first + k) % part_.page_size;
    if (page_[offset] < 0) continue;
    // The cut is checked before each byte, so exactly the allowed number of bytes land.
    if (CutReached()) break;
    const uint32_t target = page + offset;
    // Programming can only clear bits. Unprogrammable bits keep their old value.
    array_[target] &= static_cast<uint8_t>(page_[offset]) | MaskAt(faults_.unprogrammable, target);
    ++programmed_bytes_;
  }
  if (CutReached()) {
    // A cut part starts no cycle, and every later transaction is ignored in Begin.
    dead_ = true;
    return;
  }
  StartCycle(Microseconds(part_.timing.program_us), false);
}

void SpiFlash::SectorErase() {
  const uint32_t address = address_ % part_.size;
  const uint32_t sector = address - address % part_.sector_size;
  if (!write_enable_ || faults_.write_protected || Protected(sector, part_.sector_size)) return;
  EraseRange(sector, part_.sector_size);
  StartCycle(Milliseconds(part_.timing.sector_erase_ms), true);
}

void SpiFlash::ChipErase() {
  // Chip erase is refused whenever any protection bit is set, whereas sector erase checks only its
  // own range.
  if (!write_enable_ || faults_.write_protected || (protection_ & part_.bp_mask) != 0) return;
  EraseRange(0, part_.size);
  StartCycle(Milliseconds(part_.timing.chip_erase_ms), true);
}

void SpiFlash::EraseRange(uint32_t start, uint32_t length) {
  // Unerasable bits keep the value they had.
  std::vector<std::pair<uint32_t, uint8_t>> kept;
  for (const SpiBitFault& fault : faults_.unerasable) {
    // The unsigned difference keeps the range test free of overflow near the top of the array.
    if (fault.address >= start && fault.address - start < length) {
      // Masked bits keep their old value and all other bits become 1. With mask 0x01 and an old
      // value of 0x00, the erased byte reads 0xFE.
      kept.emplace_back(fault.address, static_cast<uint8_t>(array_[fault.address] | ~fault.mask));
    }
  }
  std::fill_n(array_.begin() + start, length, 0xFF);
  for (const auto& [address, value] : kept) array_[address] &= value;
}

}  // namespace sim
