/*
 * Models a controller whose flash holds a boot loader followed by firmware, on an I2C register
 * interface. A write to the command register takes effect at STOP. Each command starts timed work
 * that Settle completes lazily once the clock reaches done_at_. Address, Read, Execute,
 * SetResetPin and SaveFirmware all call Settle first, so pending work finishes before the state is
 * used. The reset pin and a Finish command gate acknowledgement through ready_at_, and every
 * operation is logged with its time.
 */
#include "sim/i2c/SiI1930.h"

#include <algorithm>
#include <limits>

namespace sim {
namespace {

// As a completion time, kNever means the work never completes, so the controller stays busy until
// reset.
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
constexpr uint8_t kBootLoaderFill = 0x00;  // the boot loader's code, never changed

// This is Adler-32: a is one plus the sum of the bytes, b is the sum of the running a values, both
// taken modulo 65521, with b in the high half.
uint32_t Adler32(std::span<const uint8_t> data) {
  constexpr uint32_t kModulus = 65521;
  uint32_t a = 1;
  uint32_t b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % kModulus;
    b = (b + a) % kModulus;
  }
  return b << 16 | a;
}

}  // namespace

SiI1930::SiI1930(Clock& clock) : clock_(clock), flash_(kFlashSize, 0xFF) {
  std::fill_n(flash_.begin(), kFirmwareBase, kBootLoaderFill);
  version_ = FirmwareVersion();
}

bool SiI1930::Running() const { return reset_pin_ && clock_.Reached(ready_at_); }

bool SiI1930::Address(uint8_t address_byte) {
  Settle();
  // The controller acknowledges nothing before boot has finished or while the reset pin is low.
  if (!Running() || (address_byte & 0xFE) != kAddress) return false;
  register_next_ = (address_byte & 1) == 0;
  command_written_ = false;
  return true;
}

bool SiI1930::Write(uint8_t value) {
  if (register_next_) {
    // A register number past the controller's map is not acknowledged.
    if (value >= kRegisterMapEnd) return false;
    pointer_ = value;
    register_next_ = false;
  } else {
    WriteRegister(pointer_++, value);
  }
  return true;
}

uint8_t SiI1930::Read() {
  Settle();
  return ReadRegister(pointer_++);
}

void SiI1930::Stop() {
  // Only a transaction that wrote the command register runs it, using whatever value was written
  // last.
  if (command_written_) Execute(registers_[kCommand]);
  command_written_ = false;
}

uint8_t SiI1930::ReadRegister(uint8_t reg) const {
  switch (reg) {
    case kVersionHigh:
      return static_cast<uint8_t>(version_ >> 8);
    case kVersionLow:
      return static_cast<uint8_t>(version_);
    // A read of the command register returns the status, not the command that was written.
    case kCommand:
      return status_;
    default:
      return registers_[reg];
  }
}

void SiI1930::WriteRegister(uint8_t reg, uint8_t value) {
  switch (reg) {
    case kVersionHigh:
    case kVersionLow:
    case kChecksum:
    case kChecksum + 1:
    case kChecksum + 2:
    case kChecksum + 3:
      return;  // read-only
    case kCommand:
      command_written_ = true;
      [[fallthrough]];
    default:
      registers_[reg] = value;
  }
}

void SiI1930::Execute(uint8_t command) {
  Settle();
  if (busy_) return;  // a command while busy is lost
  const bool program_mode = !program_pin_;
  // The sector registers give a 16-bit address. For program it is relative to the firmware base,
  // and for erase it is an absolute flash offset.
  const uint32_t address = registers_[kSectorLow] | uint32_t{registers_[kSectorHigh]} << 8;
  if ((command & 0x8F) == kProgram) {
    // Bits 6-4 give the byte count, with 0 meaning 8; for example, bits 6-4 = 3 program three
    // packet bytes.
    const uint32_t count = ((command >> 4) & 7) == 0 ? 8 : (command >> 4) & 7;
    if (!program_mode || address + count > kFirmwareSize) return Refuse(command);
    return Begin(Kind::kProgram, address, count, kPacketNs);
  }
  switch (command) {
    case kEraseSector:
      if (!program_mode || address >= kFlashSize) return Refuse(command);
      return Begin(Kind::kErase, address & ~(kSectorSize - 1), kSectorSize,
                   erase_fails_ ? kNever : kEraseNs);
    case kComputeChecksum: {
      const uint32_t start = registers_[kRange] | uint32_t{registers_[kRange + 1]} << 8;
      const uint32_t end = registers_[kRange + 2] | uint32_t{registers_[kRange + 3]} << 8;
      if (start > end || end >= kFlashSize) return Refuse(command);
      const uint32_t length = end - start + 1;
      // The duration counts started kilobytes plus one. For example, 2048 bytes take 3 units.
      return Begin(Kind::kChecksum, start, length, kChecksumNsPerKb * (length / 1024 + 1));
    }
    case kFinish:
      if (!program_mode) return Refuse(command);
      Begin(Kind::kFinish, 0, 0, kFinishNs);
      // The controller drops off the bus until the reboot is done.
      ready_at_ = done_at_;  // rebooting: no acknowledge until done
      return;
    default:
      return Refuse(command);
  }
}

void SiI1930::Begin(Kind kind, uint32_t address, uint32_t length, uint64_t duration) {
  Log(kind, address, length);
  busy_ = true;
  work_ = kind;
  work_address_ = address;
  work_length_ = length;
  done_at_ = duration == kNever ? kNever : clock_.After(duration);
  status_ = kBusy;
}

void SiI1930::Refuse(uint8_t command) {
  Log(Kind::kRefused, command, 0);
  status_ = kRefused;
}

void SiI1930::Settle() {
  if (busy_ && done_at_ != kNever && clock_.Reached(done_at_)) Complete();
}

void SiI1930::Complete() {
  busy_ = false;
  status_ = kDone;
  switch (work_) {
    case Kind::kProgram:
      for (uint32_t i = 0; i < work_length_; ++i) {
        // The bytes are ANDed in, so programming can only clear bits; only an erase sets them back
        // to 0xFF.
        flash_[kFirmwareBase + work_address_ + i] &= registers_[kPacket + i];
      }
      return;
    case Kind::kErase:
      // The boot loader does not erase itself; the firmware area erases.
      if (work_address_ >= kFirmwareBase) {
        std::fill_n(flash_.begin() + work_address_, work_length_, 0xFF);
      }
      return;
    case Kind::kChecksum: {
      const uint32_t sum = Adler32(std::span(flash_).subspan(work_address_, work_length_));
      // The sum is stored low byte first in four consecutive registers.
      for (int i = 0; i < 4; ++i) registers_[kChecksum + i] = static_cast<uint8_t>(sum >> (8 * i));
      return;
    }
    case Kind::kFinish:
      version_ = FirmwareVersion();
      return;
    case Kind::kBoot:
    case Kind::kRefused:
      return;
  }
}

void SiI1930::SetResetPin(bool level) {
  Settle();
  // A low level drops the work in hand; only a low-to-high edge boots.
  if (!level) {
    busy_ = false;  // work in hand is lost
    status_ = kIdle;
    command_written_ = false;
  } else if (!reset_pin_) {
    Boot(kBootNs);
  }
  reset_pin_ = level;
}

void SiI1930::Boot(uint64_t duration) {
  ready_at_ = clock_.After(duration);
  version_ = FirmwareVersion();
  Log(Kind::kBoot, 0, 0);
}

uint16_t SiI1930::FirmwareVersion() const {
  // The version is big-endian at kVersionOffset into the firmware, so both reloads and
  // reprogramming change what it reads.
  return static_cast<uint16_t>(flash_[kFirmwareBase + kVersionOffset] << 8 |
                               flash_[kFirmwareBase + kVersionOffset + 1]);
}

bool SiI1930::LoadFirmware(std::span<const uint8_t> image) {
  if (image.size() > kFirmwareSize) return false;
  const auto firmware = flash_.begin() + kFirmwareBase;
  // An image shorter than the firmware area is padded with 0xFF, as if erased.
  std::fill(std::copy(image.begin(), image.end(), firmware), flash_.end(), 0xFF);
  busy_ = false;
  status_ = kIdle;
  Boot(0);
  return true;
}

std::vector<uint8_t> SiI1930::SaveFirmware() {
  Settle();
  return {flash_.begin() + kFirmwareBase, flash_.end()};
}

void SiI1930::Log(Kind kind, uint32_t address, uint32_t length) {
  operations_.push_back({kind, address, length, clock_.Now()});
}

}  // namespace sim
