/*
 * Models a PCIe link through its core and port indexed banks. IndexedRegisters store the values
 * and call back through CoreSpace and PortSpace into the read and write handlers, which add event
 * counters, width retraining and speed changes. Event counts are derived on demand from
 * board-given rates and the clock. Counters subtract a base taken when their select or control
 * changes. Width and speed changes record an end time, and Up, speed and the busy bit compare it
 * with the clock.
 */
#include "sim/engines/PcieLink.h"

namespace sim {
namespace {

constexpr uint32_t kRequestedWidth = 0x7;
constexpr uint32_t kCurrentWidth = 0x70;
constexpr uint32_t kStartChange = 0x100;
constexpr uint32_t kSixteenLanesRequest = 6;
constexpr uint32_t kCounterEnable = 1;
constexpr uint32_t kCounterLatch = 2;
constexpr uint32_t kFixedControlBits = 0x7F;

}  // namespace

PcieLink::PcieLink(const Clock& clock, const PcieLinkKind& kind, const std::map<uint32_t, uint32_t>& core,
                   const PcieLinkConfig& config, const FaultConfig& faults)
    : clock_(clock),
      kind_(kind),
      config_(config),
      returns_(!faults.Has(Fault::kLinkNeverReturns)),
      neverTrains_(faults.Has(Fault::kGen2NeverTrains)) {
  for (const auto& [index, value] : core) core_.SetValue(index, value);
  for (const auto& [index, value] : config.port) port_.SetValue(index, value);
  core_.SetBehaviour(&coreSpace_);
  port_.SetBehaviour(&portSpace_);
  core_.SetIndexStuck(faults.Has(Fault::kCoreIndexStuck));
  port_.SetIndexStuck(faults.Has(Fault::kPortIndexStuck));
  selects_ = core_.Value(kCoreEventSelects);
  fixedControl_ = core_.Value(kCoreFixedControl);
  current_ = port_.Value(kPortLinkWidth) & kCurrentWidth;
  // The busy bit is never stored; PortRead adds it while a change runs, so it is cleared from the
  // power-on value.
  speedControl_ = port_.Value(kPortSpeedControl) & ~kSpeedChangeBusy;
  // These power-on support bits are put back on every speed-control write, so writes cannot change
  // them.
  gen2Support_ = speedControl_ & kBothEndsGen2;
  port_.SetValue(kPortSpeedControl, speedControl_);
}

void PcieLink::Attach(RegisterFile& registers) {
  core_.Attach(registers);
  port_.Attach(registers);
}

uint32_t PcieLink::lanes() const {
  constexpr uint32_t kLanesOfCode[8] = {0, 1, 2, 4, 8, 12, 16, 0};
  const uint32_t code = current_ >> 4;
  // The kind's code is checked first, so that code 0 can mean 16 lanes. Otherwise a current_ of
  // 0x40 gives code 4, which is 8 lanes.
  return code == kind_.sixteen_lane_code ? 16 : kLanesOfCode[code & 7];
}

uint32_t PcieLink::speed() const {
  if (!speedPending_) return speed_;
  // While a change runs, the speed from before it is reported; after its end time, the pending
  // speed is reported.
  return SpeedChanging() ? speed_ : pendingSpeed_;
}

uint64_t PcieLink::Events(uint32_t event) const {
  const auto rate = config_.events.find(event);
  // The rate counts events per millisecond of virtual time: a rate of 5 at 3,000,000 ns gives 15.
  // Multiplying before dividing keeps partial milliseconds.
  return rate == config_.events.end() ? 0 : rate->second * clock_.Now() / Milliseconds(1);
}

uint32_t PcieLink::CoreRead(uint32_t address, uint32_t stored) {
  if (!kind_.fixed_counters) return stored;
  switch (address) {
    case kCoreFixedCounter0: return static_cast<uint32_t>(Events(kFixedEvent0) - fixedBase_[0]);
    case kCoreFixedCounter1: return static_cast<uint32_t>(Events(kFixedEvent1) - fixedBase_[1]);
    default: return stored;
  }
}

void PcieLink::CoreWrite(uint32_t address, uint32_t value) {
  switch (address) {
    case kCoreCounterControl:
      // A latch needs both bits in the same write; enable alone is only stored.
      if ((value & (kCounterEnable | kCounterLatch)) != (kCounterEnable | kCounterLatch)) break;
      core_.SetValue(kCoreCounter0, static_cast<uint32_t>(Events(Selected(0)) - base_[0]));
      core_.SetValue(kCoreCounter1, static_cast<uint32_t>(Events(Selected(1)) - base_[1]));
      // The latch bit is stored cleared, so it reads 0.
      core_.SetValue(kCoreCounterControl, value & ~kCounterLatch);
      break;
    case kCoreEventSelects:
      for (int counter = 0; counter < 2; ++counter) {
        // Only a counter whose select byte changed gets a new base; rewriting the same select
        // keeps its count running.
        if (((value ^ selects_) >> (8 * counter) & 0xFF) != 0) base_[counter] = Events(Selected(counter));
      }
      selects_ = value;
      break;
    case kCoreFixedControl:
      // Only changes in bits 0-6 restart the fixed counters.
      if (kind_.fixed_counters && ((value ^ fixedControl_) & kFixedControlBits) != 0) {
        fixedBase_[0] = Events(kFixedEvent0);
        fixedBase_[1] = Events(kFixedEvent1);
      }
      fixedControl_ = value;
      break;
    default: break;
  }
}

uint32_t PcieLink::PortRead(uint32_t address, uint32_t stored) const {
  if (address != kPortSpeedControl) return stored;
  return SpeedChanging() ? stored | kSpeedChangeBusy : stored;
}

void PcieLink::SpeedControlWrite(uint32_t value) {
  if ((value & kSpeedChangeRequest) != 0 || ((value ^ speedControl_) & kTargetGen2) != 0) {
    // An earlier change that has ended becomes the starting speed; if it is still running, its own
    // starting speed stays.
    speed_ = speed();
    // Gen 2 needs the target bit and both support bits. With only one end's bit, the change ends
    // at code 1.
    pendingSpeed_ = (value & kTargetGen2) != 0 && gen2Support_ == kBothEndsGen2 ? 2 : 1;
    speedPending_ = true;
    speedDoneNs_ = clock_.After(kSpeedChangeNs);
  }
  // Busy and the support bits cannot be written; the support bits are forced back to their
  // power-on values.
  speedControl_ = (value & ~(kSpeedChangeBusy | kBothEndsGen2)) | gen2Support_;
  port_.SetValue(kPortSpeedControl, speedControl_);
}

void PcieLink::PortWrite(uint32_t address, uint32_t value) {
  if (address == kPortSpeedControl) return SpeedControlWrite(value);
  if (address != kPortLinkWidth) return;
  if (value & kStartChange) {
    const uint32_t requested = value & kRequestedWidth;
    // A request of 6 becomes the kind's sixteen-lane code, so a Dorvo link runs at code 0.
    current_ = (requested == kSixteenLanesRequest ? kind_.sixteen_lane_code : requested) << 4;
    down_until_ns_ = clock_.After(Microseconds(config_.retrain_us));
    // Once lost, the link stays lost for every later retrain.
    lost_ = lost_ || !returns_;
    ++retrains_;
    if (down_) down_();
  }
  // The start bit is dropped so it reads 0, and bits 4-6 always show current_ rather than the
  // written bits.
  port_.SetValue(kPortLinkWidth, (value & ~(kCurrentWidth | kStartChange)) | current_);
}

}  // namespace sim
