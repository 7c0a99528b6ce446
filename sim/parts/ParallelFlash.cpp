/*
 * Models the flash part one bus cycle at a time. Read and Write first call Settle, which closes an
 * expired page-load window and finishes work whose deadline the virtual clock has passed. They
 * then map the cycle through the wiring, and Write steers the byte by mode_ to the command decoder
 * (Command, then Unlocked for the third cycle), to the single byte being programmed, or to the
 * page buffer. StartWork enters the busy mode with a deadline, and Finish applies the result to
 * cells_ once Settle sees that deadline reached. Recognised commands go to operations_ with their
 * virtual time.
 */
#include "sim/parts/ParallelFlash.h"

#include <algorithm>
#include <limits>

namespace sim {
namespace {

// A deadline that Settle never treats as reached, so the part stays busy.
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// JEDEC command bytes.
constexpr uint8_t kUnlockByte1 = 0xAA;
constexpr uint8_t kUnlockByte2 = 0x55;
constexpr uint8_t kIdEntryByte = 0x90;
constexpr uint8_t kResetByte = 0xF0;
constexpr uint8_t kProgramByte = 0xA0;
constexpr uint8_t kEraseSetupByte = 0x80;
constexpr uint8_t kChipEraseByte = 0x10;
constexpr uint8_t kSectorEraseByte = 0x30;

// Status bits while busy.
constexpr uint8_t kDataPoll = 0x80;     // DQ7: complement of the data being written, 0 while erasing
constexpr uint8_t kToggle = 0x40;       // DQ6: toggles on every read
constexpr uint8_t kEraseTimer = 0x08;   // DQ3: erase under way
constexpr uint8_t kEraseToggle = 0x04;  // DQ2: toggles while erasing

}  // namespace

ParallelFlash::ParallelFlash(Clock& clock, const ParallelPart& part, BusWiring wiring)
    : clock_(clock), part_(part), commands_(*part.commands), wiring_(wiring),
      cells_(part.size, 0xFF) {}

uint8_t ParallelFlash::Read(uint32_t bus_address) {
  Settle();
  // This check comes after Settle, so pending work still completes even while the part answers as
  // absent.
  if (faults_.absent) return 0xFF;
  // Part sizes are powers of two, so the mask wraps addresses. On a 0x8000 part with straight
  // wiring, bus address 0x15555 reaches cell 0x5555.
  const uint32_t address = wiring_.PartAddress(bus_address) & (part_.size - 1);
  uint8_t value;
  switch (mode_) {
    case Mode::kBusy:
      value = StatusByte();
      break;
    case Mode::kId:
      // In ID mode, every odd address reads the device byte and every even address reads the
      // manufacturer byte, throughout the array.
      value = (address & 1) ? part_.device : part_.manufacturer;
      break;
    default:
      value = cells_[address];
      break;
  }
  return wiring_.BusData(value);
}

void ParallelFlash::Write(uint32_t bus_address, uint8_t bus_data) {
  Settle();
  const uint32_t address = wiring_.PartAddress(bus_address) & (part_.size - 1);
  const uint8_t data = wiring_.PartData(bus_data);
  // Cycles are recorded before the absent check, so writes to a missing part still appear in the
  // log.
  if (record_cycles_) cycles_.push_back({bus_address, bus_data, address, data});
  if (faults_.absent) return;
  switch (mode_) {
    case Mode::kBusy:
      return;  // the part ignores the bus until its work is done
    case Mode::kProgramNext:
      Log(ParallelOperation::Kind::kByteProgram, address);
      // A byte part programs the very next write at whatever address it carries. It then stays
      // busy for program_ns.
      StartWork(Work::kByte, address, data, commands_.program_ns, clock_.Now());
      return;
    case Mode::kPageLoad:
      LoadPageByte(address, data);
      return;
    default:
      Command(address, data);
      return;
  }
}

void ParallelFlash::Command(uint32_t address, uint8_t data) {
  const Sequence step = sequence_;
  // The step is cleared before matching, so a write that does not fit the expected step drops the
  // whole sequence. Only the matching branches set the next step.
  sequence_ = Sequence::kIdle;
  switch (step) {
    case Sequence::kIdle:
      // The reset byte needs no unlock and no particular address.
      if (data == kResetByte) {
        mode_ = Mode::kArray;
        Log(ParallelOperation::Kind::kReset, address);
      } else if (data == kUnlockByte1 && IsCommandAddress(address, commands_.unlock1)) {
        sequence_ = Sequence::kUnlocked1;
      }
      return;
    case Sequence::kUnlocked1:
      if (data == kUnlockByte2 && IsCommandAddress(address, commands_.unlock2)) {
        sequence_ = Sequence::kUnlocked2;
      }
      return;
    case Sequence::kUnlocked2:
      // The third cycle must land on the first unlock address. Its data byte is interpreted by
      // Unlocked, which ignores bytes it does not know.
      if (IsCommandAddress(address, commands_.unlock1)) Unlocked(address, data);
      return;
    case Sequence::kEraseSetup:
      if (data == kUnlockByte1 && IsCommandAddress(address, commands_.unlock1)) {
        sequence_ = Sequence::kEraseUnlocked1;
      }
      return;
    case Sequence::kEraseUnlocked1:
      if (data == kUnlockByte2 && IsCommandAddress(address, commands_.unlock2)) {
        sequence_ = Sequence::kEraseUnlocked2;
      }
      return;
    case Sequence::kEraseUnlocked2:
      if (data == kChipEraseByte && IsCommandAddress(address, commands_.unlock1)) {
        Log(ParallelOperation::Kind::kChipErase, 0);
        StartWork(Work::kChipErase, 0, 0, commands_.chip_erase_ns, clock_.Now());
      } else if (data == kSectorEraseByte && commands_.sector_size != 0) {
        // The sector size is a power of two. With 0x1000 sectors, address 0x12345 erases from
        // 0x12000.
        const uint32_t sector = address & ~(commands_.sector_size - 1);
        Log(ParallelOperation::Kind::kSectorErase, sector);
        StartWork(Work::kSectorErase, sector, 0, commands_.sector_erase_ns, clock_.Now());
      }
      return;
  }
}

// The third cycle of an unlocked command, written to the first unlock address.
void ParallelFlash::Unlocked(uint32_t address, uint8_t data) {
  switch (data) {
    case kIdEntryByte:
      mode_ = Mode::kId;
      Log(ParallelOperation::Kind::kIdEntry, address);
      return;
    case kResetByte:
      mode_ = Mode::kArray;
      Log(ParallelOperation::Kind::kIdExit, address);
      return;
    case kProgramByte:
      // Program and erase are refused outside array mode, for example in ID mode. Because the
      // sequence is already idle, the host must unlock again.
      if (mode_ != Mode::kArray) return;
      if (part_.PageWrite()) {
        mode_ = Mode::kPageLoad;
        page_.clear();
        // Setting the time here opens the load window even if no byte follows. An empty window
        // then returns the part to array mode.
        last_load_ = clock_.Now();
      } else {
        mode_ = Mode::kProgramNext;
      }
      return;
    case kEraseSetupByte:
      if (mode_ == Mode::kArray) sequence_ = Sequence::kEraseSetup;
      return;
    default:
      return;
  }
}

void ParallelFlash::LoadPageByte(uint32_t address, uint8_t data) {
  const uint32_t base = address & ~(part_.page_size - 1);
  if (page_.empty()) page_base_ = base;
  // The first byte loaded fixes the page. Bytes aimed at other pages are dropped, but they still
  // restart the window.
  if (base == page_base_) {
    page_[address - base] = data;
    // The last byte accepted supplies DQ7 for data polling during the page write.
    last_loaded_ = data;
  }
  last_load_ = clock_.Now();
}

void ParallelFlash::StartWork(Work work, uint32_t address, uint8_t data, uint64_t duration,
                              uint64_t from) {
  const bool erase = work == Work::kSectorErase || work == Work::kChipErase;
  mode_ = Mode::kBusy;
  work_ = work;
  work_address_ = address;
  work_data_ = data;
  // The start time is a parameter so that a page write can begin at the window's end rather than
  // at the current time.
  done_at_ = (faults_.stuck_busy || (erase && faults_.erase_never_completes)) ? kNever
                                                                               : from + duration;
}

// Moves the part on to where the virtual clock says it is now.
void ParallelFlash::Settle() {
  if (mode_ == Mode::kPageLoad && clock_.Reached(last_load_ + commands_.load_window_ns)) {
    // The page write starts when the window closed, not at this call. With a last load at 1000 ns,
    // a 150 us window and a 10 ms write, the part is busy from 151000 ns until 10151000 ns.
    const uint64_t start = last_load_ + commands_.load_window_ns;
    if (page_.empty()) {
      mode_ = Mode::kArray;
    } else {
      // This entry is pushed directly rather than through Log, so that it carries the window's end
      // time instead of the current time.
      operations_.push_back({ParallelOperation::Kind::kPageWrite, page_base_, start});
      StartWork(Work::kPage, page_base_, last_loaded_, commands_.program_ns, start);
    }
  }
  // This runs after the page step, so a window and its write that have both expired finish in the
  // same call.
  if (mode_ == Mode::kBusy && done_at_ != kNever && clock_.Reached(done_at_)) {
    Finish();
    mode_ = Mode::kArray;
  }
}

void ParallelFlash::Finish() {
  switch (work_) {
    case Work::kByte:
      // Programming can only clear bits. Bits listed as stuck keep whatever value the cell already
      // had.
      cells_[work_address_] &= static_cast<uint8_t>(work_data_ | StuckBits(work_address_));
      CountProgrammed(1);
      return;
    case Work::kPage:
      // A page write erases the whole page and programs the bytes loaded.
      for (uint32_t offset = 0; offset < part_.page_size; ++offset) {
        const uint32_t address = page_base_ + offset;
        const auto loaded = page_.find(offset);
        // A page write sets every cell outright. Offsets that were not loaded become 0xFF.
        cells_[address] = loaded == page_.end()
                              ? 0xFF
                              : static_cast<uint8_t>(loaded->second | StuckBits(address));
      }
      // Only the loaded bytes count toward the cut, not the whole page.
      CountProgrammed(static_cast<uint32_t>(page_.size()));
      return;
    case Work::kSectorErase:
      std::fill_n(cells_.begin() + work_address_, commands_.sector_size, 0xFF);
      return;
    case Work::kChipErase:
      std::fill(cells_.begin(), cells_.end(), 0xFF);
      return;
  }
}

void ParallelFlash::CountProgrammed(uint32_t bytes) {
  programmed_bytes_ += bytes;
  // The cut takes effect after the whole operation has been applied. From then on, reads return
  // 0xFF and writes are ignored.
  if (faults_.cut_after_bytes && programmed_bytes_ >= *faults_.cut_after_bytes) faults_.absent = true;
}

uint8_t ParallelFlash::StatusByte() {
  // DQ6 flips on every status read, so two reads in a row differ while the part is busy.
  toggle_ = !toggle_;
  if (work_ == Work::kSectorErase || work_ == Work::kChipErase) {
    // During an erase, DQ7 reads 0 and DQ3 stays set, while DQ6 and DQ2 toggle together.
    return toggle_ ? kEraseTimer | kToggle | kEraseToggle : kEraseTimer;
  }
  // DQ7 is the complement of bit 7 of the byte being written. Writing 0x80 polls as 0, and writing
  // 0x00 polls as 0x80, until the cell itself reads back.
  const uint8_t poll = (work_data_ & kDataPoll) ^ kDataPoll;
  return toggle_ ? poll | kToggle : poll;
}

uint8_t ParallelFlash::StuckBits(uint32_t address) const {
  const auto stuck = faults_.stuck_bits.find(address);
  return stuck == faults_.stuck_bits.end() ? 0 : stuck->second;
}

bool ParallelFlash::IsCommandAddress(uint32_t address, uint32_t command_address) const {
  // Only the bits in decode_mask are compared. With mask 0x7FF, a write to 0x5555 matches unlock
  // address 0x555.
  return (address & commands_.decode_mask) == (command_address & commands_.decode_mask);
}

void ParallelFlash::Log(ParallelOperation::Kind kind, uint32_t address) {
  operations_.push_back({kind, address, clock_.Now()});
}

bool ParallelFlash::Busy() {
  Settle();
  return mode_ == Mode::kBusy;
}

bool ParallelFlash::Load(std::span<const uint8_t> image) {
  if (image.size() > cells_.size()) return false;
  std::fill(std::copy(image.begin(), image.end(), cells_.begin()), cells_.end(), 0xFF);
  return true;
}

std::vector<uint8_t> ParallelFlash::Save() {
  Settle();
  return cells_;
}

void ParallelFlash::ClearLog() {
  // The programmed-byte count and any pending work are left untouched.
  cycles_.clear();
  operations_.clear();
}

}  // namespace sim
