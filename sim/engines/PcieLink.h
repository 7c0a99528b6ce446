#pragma once
// The PCI Express link of a Dorvo, Talmo or Quessa chip as its registers
// show it: the core registers behind 0x30/0x34 and the port registers behind
// 0x38/0x3C (IndexedRegisters.h), with the link's behaviour:
//
//   port 0xA0   ASPM fields (L0s bits 8-11, L1 bits 12-15): plain
//   port 0xA1   training control, state in bits 8-10: plain
//   port 0xA2   link width: bits 0-2 the requested width code, bits 4-6 the
//               width the link runs at (read-only), bit 8 starts a change
//               (reads 0). A write with bit 8 retrains the link at the
//               requested width: the chip answers no configuration cycle
//               (all ones) for the retrain time, then again at the new width
//               - or never, on a board whose link does not come back. Dorvo
//               chips report sixteen lanes as code 0, the others as code 6.
//   port 0xA4   link speed control: bit 0 the target speed is 5 GT/s, bit 7
//               requests a speed change, bit 11 (read only) busy, bits 12-13
//               plain, bits 23-24 (read only, power-on values from the
//               board) the chip's and its partner's gen-2 support. A write
//               that sets bit 7 or changes bit 0 retrains the link's speed:
//               bit 11 reads 1 for 1 ms, then the link runs at 5 GT/s when
//               bit 0 is set and both ends support gen 2, else at 2.5 GT/s
//               (the adapter's Link Status, bounded by its Link
//               Capabilities). Fault gen2_never_trains: bit 11 stays set and
//               the speed stays.
//   core 0x43   link state in bits 0-1, a 16-bit field in bits 16-31: plain
//   core 0x80   counter control: a write that sets bit 1 with bit 0 set
//               latches both counters (bit 1 then reads 0)
//   core 0x81   event selects (bits 0-7 counter 0, bits 8-15 counter 1); a
//               counter counts from the moment its select was last written
//   core 0x82   counter 0 as latched; core 0x83 counter 1
//   core 0x0F, 0x0E  (chips with fixed counters: the Talmo generation after
//               the TX10, and Quessa) counters of events 0x31 and 0x75 read
//               live; a write to core 0x12 that changes bits 0-6 restarts both
//
// Link events happen at board-given rates on virtual time. Either index
// latch can be broken (a board fault): it keeps its old value.

#include <cstdint>
#include <functional>
#include <map>

#include "sim/config/BlockChipConfig.h"
#include "sim/regs/IndexedRegisters.h"
#include "sim/bus/Clock.h"

namespace sim {

constexpr IndexedBankLayout kPcieBank{.index_register = 0x30, .data_register = 0x34,
                                      .address_mask = ~0u, .write_enable_mask = 0};
constexpr IndexedBankLayout kPciePortBank{.index_register = 0x38, .data_register = 0x3C,
                                          .address_mask = ~0u, .write_enable_mask = 0};

struct PcieLinkKind {
  uint32_t sixteen_lane_code;  // the current-width code of a x16 link
  bool fixed_counters;         // counters at core 0x0E/0x0F, control 0x12
};

class PcieLink {
 public:
  static constexpr uint32_t kPortLinkWidth = 0xA2;
  static constexpr uint32_t kPortSpeedControl = 0xA4;
  static constexpr uint32_t kTargetGen2 = 1u << 0;
  static constexpr uint32_t kSpeedChangeRequest = 1u << 7;
  static constexpr uint32_t kSpeedChangeBusy = 1u << 11;
  static constexpr uint32_t kBothEndsGen2 = 3u << 23;
  static constexpr uint64_t kSpeedChangeNs = 1'000'000;
  static constexpr uint32_t kCoreCounterControl = 0x80;
  static constexpr uint32_t kCoreEventSelects = 0x81;
  static constexpr uint32_t kCoreCounter0 = 0x82;
  static constexpr uint32_t kCoreCounter1 = 0x83;
  static constexpr uint32_t kCoreFixedCounter1 = 0x0E;
  static constexpr uint32_t kCoreFixedCounter0 = 0x0F;
  static constexpr uint32_t kCoreFixedControl = 0x12;
  static constexpr uint32_t kFixedEvent0 = 0x31;
  static constexpr uint32_t kFixedEvent1 = 0x75;

  // faults: link_never_returns, core_index_stuck, port_index_stuck,
  // gen2_never_trains.
  PcieLink(const Clock& clock, const PcieLinkKind& kind, const std::map<uint32_t, uint32_t>& core,
           const PcieLinkConfig& config, const FaultConfig& faults);

  void Attach(RegisterFile& registers);
  // The chip answers configuration cycles (the link is up).
  bool Up() const { return !lost_ && clock_.Reached(down_until_ns_); }
  uint32_t retrains() const { return retrains_; }
  // Calls `down` each time a retrain takes the link down.
  void WatchDown(std::function<void()> down) { down_ = std::move(down); }
  // Lanes of the width the link runs at (port 0xA2 bits 4-6): codes 1-6
  // stand for 1, 2, 4, 8, 12 and 16 lanes, the kind's sixteen-lane code for
  // 16; any other code for none (0).
  uint32_t lanes() const;
  // The speed code (1 = 2.5 GT/s, 2 = 5 GT/s) of the last speed change that
  // has ended; 0 before any.
  uint32_t speed() const;

  IndexedRegisters& core() { return core_; }
  IndexedRegisters& port() { return port_; }

 private:
  class CoreSpace : public IndexedBankBehaviour {
   public:
    explicit CoreSpace(PcieLink& link) : link_(link) {}
    uint32_t OnRead(uint32_t address, uint32_t stored) override { return link_.CoreRead(address, stored); }
    void OnWrite(uint32_t address, uint32_t value) override { link_.CoreWrite(address, value); }

   private:
    PcieLink& link_;
  };
  class PortSpace : public IndexedBankBehaviour {
   public:
    explicit PortSpace(PcieLink& link) : link_(link) {}
    uint32_t OnRead(uint32_t address, uint32_t stored) override { return link_.PortRead(address, stored); }
    void OnWrite(uint32_t address, uint32_t value) override { link_.PortWrite(address, value); }

   private:
    PcieLink& link_;
  };

  uint32_t CoreRead(uint32_t address, uint32_t stored);
  void CoreWrite(uint32_t address, uint32_t value);
  uint32_t PortRead(uint32_t address, uint32_t stored) const;
  void PortWrite(uint32_t address, uint32_t value);
  void SpeedControlWrite(uint32_t value);
  bool SpeedChanging() const { return speedPending_ && (neverTrains_ || !clock_.Reached(speedDoneNs_)); }
  // Events of one number since power-on.
  uint64_t Events(uint32_t event) const;
  uint32_t Selected(int counter) const { return (core_.Value(kCoreEventSelects) >> (8 * counter)) & 0xFF; }

  const Clock& clock_;
  PcieLinkKind kind_;
  PcieLinkConfig config_;
  bool returns_;
  bool neverTrains_;
  IndexedRegisters core_{kPcieBank};
  IndexedRegisters port_{kPciePortBank};
  CoreSpace coreSpace_{*this};
  PortSpace portSpace_{*this};
  uint32_t selects_ = 0;       // event selects as last written
  uint32_t fixedControl_ = 0;  // core 0x12 as last written
  uint32_t current_ = 0;       // port 0xA2 bits 4-6: the width the link runs at
  uint64_t base_[2] = {0, 0};  // event counts when each counter started
  uint64_t fixedBase_[2] = {0, 0};
  uint64_t down_until_ns_ = 0;
  bool lost_ = false;
  uint32_t retrains_ = 0;
  std::function<void()> down_;
  uint32_t speedControl_ = 0;   // port 0xA4 as last written
  uint32_t gen2Support_ = 0;    // port 0xA4 bits 23-24 at power-on
  uint32_t speed_ = 0;          // speed code before the pending change
  uint32_t pendingSpeed_ = 0;   // speed code the pending change ends at
  bool speedPending_ = false;
  uint64_t speedDoneNs_ = 0;
};

}  // namespace sim
