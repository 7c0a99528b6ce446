#pragma once
// The faults a machine file can give a model, one vocabulary for every kind
// that shows faults: ROM parts, chip blocks (the chip's I2C engines, its
// PLL, GPU clock counter, PCI Express link and VIP host port) and I2C slaves.
// Each kind's row lists the faults its model shows; a fault the kind does not
// list is refused when the machine is read. docs/machine-file.md gives them
// all.

#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

// Bits of one byte of a part's array, by the part's own address.
struct BitFault {
  uint32_t address = 0;
  uint8_t mask = 0;
};

enum class Fault : uint32_t {
  kAbsent = 1u << 0,                 // nothing answers
  kStuckBusy = 1u << 1,              // busy (WIP) stays set
  kEraseHangs = 1u << 2,             // an erase never finishes
  kWriteProtected = 1u << 3,         // program, erase and status writes refused
  kUnprogrammable = 1u << 4,         // bits that stay 1 when programmed
  kUnerasable = 1u << 5,             // bits that stay 0 when erased
  kUnstable = 1u << 6,               // bits that read back inverted every other read
  kCutAfterBytes = 1u << 7,          // the part dies after that many written bytes
  kStatusUnsettable = 1u << 8,       // status bits a write can clear but not set
  kClockStretch = 1u << 9,           // the clock held low after each acknowledge
  kEngineBusy = 1u << 10,            // the SEPROM engine's busy bits stay set
  kEngineNeverDone = 1u << 11,       // the TX10 engine never reports a finished transfer
  kEngineStatusStuck = 1u << 12,     // the TX10 engine's status cannot be cleared
  kGoStuck = 1u << 13,               // a chip I2C engine's started transfer never finishes
  kNoGrant = 1u << 14,               // the Dorvo I2C engine's arbitration never grants
  kBusyStuck = 1u << 15,             // the Dorvo I2C engine's busy bit stays set after a transfer
  kXpllNeverAcknowledges = 1u << 16, // the video decoder's PLL never acknowledges a request
  kGpuClockStopped = 1u << 17,       // the GPU clock counter does not run
  kLinkNeverReturns = 1u << 18,      // the PCI Express link stays down after a retrain
  kCoreIndexStuck = 1u << 19,        // the index latch of the PCI Express core pair keeps its value
  kPortIndexStuck = 1u << 20,        // likewise the port pair
  kVipStuckBusy = 1u << 21,          // the VIP host port's busy bit never clears
  kUnconvertedReads = 1u << 22,      // a temperature sensor's readings read 0xFF that many times
  kSpllNeverLocks = 1u << 23,        // the Talmo engine PLL never relocks once its sleep bit changed
  kVblankStuck = 1u << 24,           // the Talmo vertical-blank status never shows a blank
  kMclkSwitchStuck = 1u << 25,       // the north bridge's memory-clock switch never completes
  kRlcSilent = 1u << 26,             // the Talmo RLC never answers a request
  kEfuseNeverDone = 1u << 27,        // the Talmo eFuse read never reports done
  kProfileStuck = 1u << 28,          // the Talmo DPM block's current profile never moves
};

struct FaultName {
  Fault fault;
  const char* name;
};
// Every fault with its name in the machine file, in the order of the enum.
inline constexpr FaultName kFaultNames[] = {
    {Fault::kAbsent, "absent"},
    {Fault::kStuckBusy, "stuck_busy"},
    {Fault::kEraseHangs, "erase_hangs"},
    {Fault::kWriteProtected, "write_protected"},
    {Fault::kUnprogrammable, "unprogrammable"},
    {Fault::kUnerasable, "unerasable"},
    {Fault::kUnstable, "unstable"},
    {Fault::kCutAfterBytes, "cut_after_bytes"},
    {Fault::kStatusUnsettable, "status_unsettable"},
    {Fault::kClockStretch, "clock_stretch_us"},
    {Fault::kEngineBusy, "engine_busy"},
    {Fault::kEngineNeverDone, "engine_never_done"},
    {Fault::kEngineStatusStuck, "engine_status_stuck"},
    {Fault::kGoStuck, "go_stuck"},
    {Fault::kNoGrant, "no_grant"},
    {Fault::kBusyStuck, "busy_stuck"},
    {Fault::kXpllNeverAcknowledges, "xpll_never_acknowledges"},
    {Fault::kGpuClockStopped, "gpu_clock_stopped"},
    {Fault::kLinkNeverReturns, "link_never_returns"},
    {Fault::kCoreIndexStuck, "core_index_stuck"},
    {Fault::kPortIndexStuck, "port_index_stuck"},
    {Fault::kVipStuckBusy, "vip_stuck_busy"},
    {Fault::kUnconvertedReads, "unconverted_reads"},
    {Fault::kSpllNeverLocks, "spll_never_locks"},
    {Fault::kVblankStuck, "vblank_stuck"},
    {Fault::kMclkSwitchStuck, "mclk_switch_stuck"},
    {Fault::kRlcSilent, "rlc_silent"},
    {Fault::kEfuseNeverDone, "efuse_never_done"},
    {Fault::kProfileStuck, "profile_stuck"},
};
constexpr uint32_t Bit(Fault fault) { return static_cast<uint32_t>(fault); }

// The faults a file gave one model, with the values of those that take one.
struct FaultConfig {
  uint32_t given = 0;  // the Fault bits the file set
  std::vector<BitFault> unprogrammable;
  std::vector<BitFault> unerasable;
  std::vector<BitFault> unstable;
  std::optional<uint32_t> cut_after_bytes;
  uint8_t status_unsettable = 0;
  uint64_t clock_stretch_us = 0;
  uint32_t unconverted_reads = 0;

  bool Has(Fault fault) const { return (given & Bit(fault)) != 0; }
};

// The first fault given that `allowed` (Fault bits) does not hold, or null.
inline const FaultName* DisallowedFault(uint32_t allowed, const FaultConfig& faults) {
  for (const FaultName& fault : kFaultNames) {
    if (faults.Has(fault.fault) && (allowed & Bit(fault.fault)) == 0) return &fault;
  }
  return nullptr;
}

}  // namespace sim
