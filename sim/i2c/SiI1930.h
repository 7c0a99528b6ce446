#pragma once
// The SiI1930 HDMI transmitter's microcontroller as an I2C slave at 0x72:
// register-addressed reads and writes (the first byte after the address picks
// the register, later bytes go on from there), its 32 KB flash with the boot
// loader in the lower 16 KB and the 16 KB firmware area above it, and the
// commands of its boot loader: sector erase, 8-byte program packets, the
// Adler-32 checksum of a range, and the finish that reboots into the new
// firmware. A command runs when the transaction that wrote the command
// register ends (STOP), so a packet carries its data, command and address in
// one write. A register number past the map (0x58 and up) is not
// acknowledged. Erase, program and finish need program mode (program pin low);
// the reset pin held low stops the controller, and releasing it boots it.
// Both pins are inputs the adapter's GPIO model drives; the machine owns the
// controller and attaches it to a bus.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/bus/Clock.h"
#include "sim/i2c/I2CSlave.h"

namespace sim {

struct SiI1930Operation {
  enum class Kind { kBoot, kErase, kProgram, kChecksum, kFinish, kRefused };
  Kind kind;
  uint32_t address;  // controller address (erase, checksum), firmware offset (program), command (refused)
  uint32_t length;
  uint64_t time_ns;
};

class SiI1930 : public I2CSlave {
 public:
  static constexpr uint8_t kAddress = 0x72;
  static constexpr uint32_t kFlashSize = 0x8000;
  static constexpr uint32_t kFirmwareBase = 0x4000;  // controller address of firmware offset 0
  static constexpr uint32_t kFirmwareSize = 0x4000;
  static constexpr uint32_t kSectorSize = 0x80;
  // Firmware files fill at most the first 0x3F00 bytes of the area; the
  // running firmware reports the last two of them as its version (high, low).
  static constexpr uint32_t kVersionOffset = 0x3EFE;

  enum Register : uint8_t {
    kVersionHigh = 0x1D,
    kVersionLow = 0x1E,
    kPacket = 0x40,       // 8 data bytes
    kCommand = 0x49,      // written: command; read: status
    kSectorLow = 0x4A,    // address of an erase or a packet
    kSectorHigh = 0x4B,
    kRange = 0x50,        // checksum range: start low, start high, end low, end high
    kChecksum = 0x54,     // 4 bytes, least significant first
  };
  static constexpr uint8_t kRegisterMapEnd = kChecksum + 4;
  enum Command : uint8_t {
    kFinish = 0x07,
    kProgram = 0x0B,      // low nibble; bits 4-6 the byte count, 0 for 8
    kEraseSector = 0x81,
    kComputeChecksum = 0x82,
  };
  enum Status : uint8_t { kIdle = 0x00, kBusy = 0x01, kDone = 0x04, kRefused = 0x08 };

  static constexpr uint64_t kBootNs = Milliseconds(5);
  static constexpr uint64_t kEraseNs = Milliseconds(20);
  static constexpr uint64_t kPacketNs = Milliseconds(1);
  static constexpr uint64_t kChecksumNsPerKb = Milliseconds(100);
  static constexpr uint64_t kFinishNs = Milliseconds(2000);

  explicit SiI1930(Clock& clock);

  bool Address(uint8_t address_byte) override;
  bool Write(uint8_t value) override;
  uint8_t Read() override;
  void Stop() override;

  // Pin levels; both pins are active low.
  void SetResetPin(bool level);
  void SetProgramPin(bool level) { program_pin_ = level; }

  // The firmware area; Load takes at most 16 KB (the rest reads 0xFF) and
  // refuses a larger image, changing nothing. Loading is a power-on.
  bool LoadFirmware(std::span<const uint8_t> image);
  std::vector<uint8_t> SaveFirmware();  // after any work whose time is up

  // Fault: sector erases never finish.
  void SetEraseFails(bool fails) { erase_fails_ = fails; }

  const std::vector<SiI1930Operation>& operations() const { return operations_; }

 private:
  using Kind = SiI1930Operation::Kind;

  bool Running() const;
  void Settle();
  void Execute(uint8_t command);
  void Begin(Kind kind, uint32_t address, uint32_t length, uint64_t duration);
  void Refuse(uint8_t command);
  void Complete();
  void Boot(uint64_t duration);
  uint16_t FirmwareVersion() const;
  uint8_t ReadRegister(uint8_t reg) const;
  void WriteRegister(uint8_t reg, uint8_t value);
  void Log(Kind kind, uint32_t address, uint32_t length);

  Clock& clock_;
  std::vector<uint8_t> flash_;
  std::array<uint8_t, 256> registers_{};
  bool reset_pin_ = true;
  bool program_pin_ = true;
  bool erase_fails_ = false;
  uint64_t ready_at_ = 0;  // booting until then: no acknowledge
  uint16_t version_ = 0;
  uint8_t status_ = kIdle;

  bool register_next_ = false;  // the next written byte selects the register
  uint8_t pointer_ = 0;
  bool command_written_ = false;

  bool busy_ = false;
  Kind work_ = Kind::kBoot;
  uint32_t work_address_ = 0;
  uint32_t work_length_ = 0;
  uint64_t done_at_ = 0;

  std::vector<SiI1930Operation> operations_;
};

}  // namespace sim
