#pragma once
// The VIP host port of the Talmo chips: the chip's master on the video
// interface port, with up to four VIP devices (video decoders and the like)
// each holding a register file of 12-bit register numbers. A register cycle
// has an address phase, started by writing the cycle address, and a data
// phase with the device: a write cycle starts when the data register is
// written, a read cycle when the data register is read while read triggers
// are on (VIPH_TIMEOUT_STAT bit 24 clear); the data register shows the
// device's value once the read cycle is over. Each phase keeps the busy bit
// set for its time on the machine's virtual clock; a device that is not
// there lets the data phase time out, which sets the time-out bit.
//
//   0xC40 VIPH_CONTROL       bits 0-7 clock divider and the port settings
//                            (kept); bit 13 cycle busy (read only)
//   0xC50 VIPH_TIMEOUT_STAT  bit 4 time-out (write 1 to clear); bit 24 read
//                            triggers off; other bits kept
//   0xC80 cycle address      bits 0-11 register, bit 13 read cycle, bits
//                            14-15 device
//   0xC84 data
//
// The adapter's chip owns the port.

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "sim/bus/Clock.h"
#include "sim/config/VipConfig.h"

namespace sim {

class RegisterFile;

class VipHostPort {
 public:
  static constexpr uint32_t kControl = 0xC40;
  static constexpr uint32_t kTimeoutStat = 0xC50;
  static constexpr uint32_t kAddress = 0xC80;
  static constexpr uint32_t kData = 0xC84;
  static constexpr uint32_t kBusy = 0x2000;
  static constexpr uint32_t kTimedOut = 0x10;
  static constexpr uint32_t kNoReadTrigger = 0x1000000;
  static constexpr uint32_t kReadCycle = 0x2000;
  static constexpr uint64_t kAddressPhaseNs = 500;
  static constexpr uint64_t kDataPhaseNs = 2000;

  // stuck_busy: the busy bit never clears (a hung port).
  VipHostPort(const Clock& clock, VipConfig config, bool stuck_busy);
  VipHostPort(const VipHostPort&) = delete;
  VipHostPort& operator=(const VipHostPort&) = delete;

  void Attach(RegisterFile& registers);
  uint32_t Read(uint32_t offset);
  void Write(uint32_t offset, uint32_t value);

  // A device's register (0 when never written); nullopt for a device that
  // is not there.
  std::optional<uint32_t> DeviceRegister(uint32_t device, uint32_t reg) const;

 private:
  enum class Phase { kIdle, kAddress, kRead, kWrite };

  uint32_t Device() const { return address_ >> 14 & 3; }
  uint32_t Register() const { return address_ & 0xFFF; }
  bool Busy();
  void Start(Phase phase, uint64_t ns);
  // Ends a phase whose time has come.
  void Complete();

  const Clock& clock_;
  VipConfig config_;
  bool stuck_busy_;
  uint32_t control_ = 0;
  uint32_t timeout_stat_ = 0;
  uint32_t address_ = 0;
  uint32_t data_ = 0;
  Phase phase_ = Phase::kIdle;
  uint64_t done_at_ = 0;
};

}  // namespace sim
