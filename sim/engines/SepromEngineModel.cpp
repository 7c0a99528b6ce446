/*
 * Turns control-register and window accesses into SPI transactions on the flash, keeping one
 * transaction open across calls. A running read or status stream stays selected until another
 * access needs the bus, and a page program stays open until its length is sent. Busy time runs on
 * the shared clock as a deadline. Window reads instead advance the clock directly, which models
 * the stall.
 */
#include "sim/engines/SepromEngineModel.h"

namespace sim {
namespace {

constexpr uint8_t kReadOpcode = 0x03;
constexpr uint8_t kPageProgramOpcode = 0x02;
constexpr uint8_t kReadStatusOpcode = 0x05;
constexpr uint32_t kAddressBytes = 3;

// Bits 16-23 hold length minus one: 0x00FF0000 gives 256 bytes, 0 gives 1.
uint32_t PageLength(uint32_t control1) { return ((control1 >> 16) & 0xFF) + 1; }

}  // namespace

SepromEngineModel::SepromEngineModel(SpiFlash& flash, Clock& clock) : flash_(flash), clock_(clock) {}

bool SepromEngineModel::Busy() const { return faults_.stuck_busy || !clock_.Reached(busy_until_); }

// The busy bits are never stored; they are computed from the deadline and the fault at each read.
uint32_t SepromEngineModel::ReadControl1() const { return (control1_ & ~kBusyBits) | (Busy() ? kBusyBits : 0); }

void SepromEngineModel::WriteControl1(uint32_t value) {
  constexpr uint32_t kMode = 0xFF | kPageMode | kAddressed;
  // Changing the class, page mode or addressed bit, or rewriting control 1 mid-page, closes the
  // open transaction first.
  if (((value ^ control1_) & kMode) != 0 || page_bytes_ != 0) EndTransaction();
  control1_ = value & ~kBusyBits;
  const bool data_class = CommandClass() == kClassData && (control1_ & kAddressed) == 0;
  // Only a plain class-0 write arms; an addressed class-0 write leaves the engine disarmed.
  arming_ = data_class ? Arming::kArmed : Arming::kDisarmed;
}

void SepromEngineModel::Run(uint64_t bytes) { busy_until_ = clock_.After(bytes * kByteNs); }

void SepromEngineModel::EndTransaction() {
  // A page program that closes sets the busy deadline for its opcode, three address bytes and data
  // bytes; a read or status stream only deselects.
  if (page_bytes_ != 0) Run(1 + kAddressBytes + page_bytes_);
  page_bytes_ = 0;
  stream_ = Stream::kNone;
  flash_.Deselect();
}

void SepromEngineModel::SendAddress(uint32_t address) {
  flash_.Exchange(static_cast<uint8_t>(address >> 16));
  flash_.Exchange(static_cast<uint8_t>(address >> 8));
  flash_.Exchange(static_cast<uint8_t>(address));
}

uint8_t SepromEngineModel::ReadWindow(uint32_t offset) {
  if (faults_.stuck_busy) return 0xFF;
  if ((control1_ & kAddressed) != 0) return 0xFF;
  switch (CommandClass()) {
    case kClassData:
      // A read from the armed state disarms for good. The programming state is left as it is, so
      // writes still program.
      if (arming_ == Arming::kArmed) arming_ = Arming::kDisarmed;
      return ReadData(offset);
    case kClassStatus:
      return ReadStatus();
    default:
      return 0xFF;
  }
}

uint8_t SepromEngineModel::ReadData(uint32_t offset) {
  // Consecutive offsets continue the open READ; any jump or other stream restarts it with the
  // opcode and three address bytes.
  if (stream_ != Stream::kRead || next_address_ != offset) {
    EndTransaction();
    flash_.Select();
    flash_.Exchange(kReadOpcode);
    SendAddress(offset);
    stream_ = Stream::kRead;
    // The command and address bytes stall the caller on top of the data byte below.
    clock_.Advance((1 + kAddressBytes) * kByteNs);
  }
  next_address_ = offset + 1;
  clock_.Advance(kByteNs);
  return flash_.Exchange(0);
}

uint8_t SepromEngineModel::ReadStatus() {
  if (stream_ != Stream::kStatus) {
    EndTransaction();
    flash_.Select();
    flash_.Exchange(kReadStatusOpcode);
    stream_ = Stream::kStatus;
    clock_.Advance(kByteNs);
  }
  clock_.Advance(kByteNs);
  return flash_.Exchange(0);
}

void SepromEngineModel::WriteWindow(uint32_t offset, uint8_t value) {
  if (faults_.stuck_busy) return;
  // Outside a page program, any write first closes an open read or status stream.
  if (page_bytes_ == 0) EndTransaction();
  if ((control1_ & kAddressed) != 0) {
    StartCommand(offset, value);
    return;
  }
  switch (CommandClass()) {
    case kClassData:
      // Writes after a read disarmed the engine are dropped until control 1 is written again.
      if (arming_ == Arming::kDisarmed) return;
      arming_ = Arming::kProgramming;
      Program(offset, value);
      break;
    case kClassCommand:
    case kClassWriteDisable:
    case kClassDataByte:
      if (offset == 0) StartCommand(offset, value);
      break;
    default:
      break;
  }
}

void SepromEngineModel::Program(uint32_t offset, uint8_t value) {
  if (page_bytes_ == 0) {
    flash_.Select();
    flash_.Exchange(kPageProgramOpcode);
    SendAddress(offset);
  }
  flash_.Exchange(value);
  ++page_bytes_;
  // Byte mode ends the page program after every byte.
  const uint32_t length = (control1_ & kPageMode) != 0 ? PageLength(control1_) : 1;
  if (page_bytes_ >= length) EndTransaction();
}

void SepromEngineModel::StartCommand(uint32_t offset, uint8_t value) {
  const auto opcode = static_cast<uint8_t>(control2_ >> 16);
  flash_.Select();
  flash_.Exchange(opcode);
  uint64_t bytes = 1;
  if ((control1_ & kAddressed) != 0) {
    // The high byte of control 2 becomes address bits 16-23. With control 2 0x12xxxxxx and offset
    // 0x3456, the address is 0x123456.
    SendAddress((control2_ >> 24) << 16 | (offset & 0xFFFF));
    bytes += kAddressBytes;
  } else if (CommandClass() == kClassDataByte) {
    flash_.Exchange(value);
    ++bytes;
  }
  flash_.Deselect();
  // Simple commands go out at once and only the busy deadline reflects their length.
  Run(bytes);
}

}  // namespace sim
