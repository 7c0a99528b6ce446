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

// A set of Fault bits.
using FaultBits = uint64_t;

enum class Fault : uint64_t {
  kAbsent = uint64_t{1} << 0,                 // nothing answers
  kStuckBusy = uint64_t{1} << 1,              // busy (WIP) stays set
  kEraseHangs = uint64_t{1} << 2,             // an erase never finishes
  kWriteProtected = uint64_t{1} << 3,         // program, erase and status writes refused
  kUnprogrammable = uint64_t{1} << 4,         // bits that stay 1 when programmed
  kUnerasable = uint64_t{1} << 5,             // bits that stay 0 when erased
  kUnstable = uint64_t{1} << 6,               // bits that read back inverted every other read
  kCutAfterBytes = uint64_t{1} << 7,          // the part dies after that many written bytes
  kStatusUnsettable = uint64_t{1} << 8,       // status bits a write can clear but not set
  kClockStretch = uint64_t{1} << 9,           // the clock held low after each acknowledge
  kEngineBusy = uint64_t{1} << 10,            // the SEPROM engine's busy bits stay set
  kEngineNeverDone = uint64_t{1} << 11,       // the TX10 engine never reports a finished transfer
  kEngineStatusStuck = uint64_t{1} << 12,     // the TX10 engine's status cannot be cleared
  kGoStuck = uint64_t{1} << 13,               // a chip I2C engine's started transfer never finishes
  kNoGrant = uint64_t{1} << 14,               // the Dorvo I2C engine's arbitration never grants
  kBusyStuck = uint64_t{1} << 15,             // the Dorvo I2C engine's busy bit stays set after a transfer
  kXpllNeverAcknowledges = uint64_t{1} << 16, // the video decoder's PLL never acknowledges a request
  kGpuClockStopped = uint64_t{1} << 17,       // the GPU clock counter does not run
  kLinkNeverReturns = uint64_t{1} << 18,      // the PCI Express link stays down after a retrain
  kCoreIndexStuck = uint64_t{1} << 19,        // the index latch of the PCI Express core pair keeps its value
  kPortIndexStuck = uint64_t{1} << 20,        // likewise the port pair
  kVipStuckBusy = uint64_t{1} << 21,          // the VIP host port's busy bit never clears
  kUnconvertedReads = uint64_t{1} << 22,      // a temperature sensor's readings read 0xFF that many times
  kSpllNeverLocks = uint64_t{1} << 23,        // the Talmo engine PLL never relocks once its sleep bit changed
  kVblankStuck = uint64_t{1} << 24,           // the Talmo vertical-blank status never shows a blank
  kMclkSwitchStuck = uint64_t{1} << 25,       // the north bridge's memory-clock switch never completes
  kRlcSilent = uint64_t{1} << 26,             // the Talmo RLC never answers a request
  kEfuseNeverDone = uint64_t{1} << 27,        // the Talmo eFuse read never reports done
  kProfileStuck = uint64_t{1} << 28,          // the Talmo DPM block's current profile never moves
  kGen2NeverTrains = uint64_t{1} << 29,       // a gen-2 speed change never finishes (busy stays set)
  kSmcSilent = uint64_t{1} << 30,             // the SMC never answers a message
  kSmcRefuses = uint64_t{1} << 31,            // the SMC answers every message with a refusal
  kSmcSilentAfter = uint64_t{1} << 32,        // the SMC falls silent after that many messages
  kSmcSramStuck = uint64_t{1} << 33,          // writes to the SMC's SRAM are lost
  kHtLinkStuck = uint64_t{1} << 34,           // the HyperTransport link never takes new settings
  kMcBusyStuck = uint64_t{1} << 35,           // the north bridge memory controller stays busy
  kFanStopped = uint64_t{1} << 36,            // a fan does not turn (period 0)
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
    {Fault::kGen2NeverTrains, "gen2_never_trains"},
    {Fault::kSmcSilent, "smc_silent"},
    {Fault::kSmcRefuses, "smc_refuses"},
    {Fault::kSmcSilentAfter, "smc_silent_after"},
    {Fault::kSmcSramStuck, "smc_sram_stuck"},
    {Fault::kHtLinkStuck, "ht_link_stuck"},
    {Fault::kMcBusyStuck, "mc_busy_stuck"},
    {Fault::kFanStopped, "fan_stopped"},
};
constexpr FaultBits Bit(Fault fault) { return static_cast<FaultBits>(fault); }

// The faults a file gave one model, with the values of those that take one.
struct FaultConfig {
  FaultBits given = 0;  // the Fault bits the file set
  std::vector<BitFault> unprogrammable;
  std::vector<BitFault> unerasable;
  std::vector<BitFault> unstable;
  std::optional<uint32_t> cut_after_bytes;
  uint8_t status_unsettable = 0;
  uint64_t clock_stretch_us = 0;
  uint32_t unconverted_reads = 0;
  uint32_t smc_silent_after = 0;  // messages answered before the SMC falls silent

  bool Has(Fault fault) const { return (given & Bit(fault)) != 0; }
};

// The first fault given that `allowed` (Fault bits) does not hold, or null.
inline const FaultName* DisallowedFault(FaultBits allowed, const FaultConfig& faults) {
  for (const FaultName& fault : kFaultNames) {
    if (faults.Has(fault.fault) && (allowed & Bit(fault.fault)) == 0) return &fault;
  }
  return nullptr;
}

}  // namespace sim
