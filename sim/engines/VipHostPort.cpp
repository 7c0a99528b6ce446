/*
 * Models the port's register cycles as a small state machine that register accesses drive. Attach
 * sends the four offsets to Read and Write. An address write, a data write or a data read starts a
 * phase with a deadline on the shared clock. Each later access calls Busy, which ends the phase
 * once that deadline is reached. Ending a read or write phase applies the cycle to the device's
 * register map inside config_, so the device state lives in the configuration.
 */
#include "sim/engines/VipHostPort.h"

#include <utility>

#include "sim/regs/RegisterFile.h"

namespace sim {

VipHostPort::VipHostPort(const Clock& clock, VipConfig config, bool stuck_busy)
    : clock_(clock), config_(std::move(config)), stuck_busy_(stuck_busy) {}

void VipHostPort::Attach(RegisterFile& registers) {
  for (uint32_t offset : {kControl, kTimeoutStat, kAddress, kData}) {
    registers.Claim(offset, 4,
                    {[this, offset](uint64_t, int) { return Read(offset); },
                     [this, offset](uint64_t, uint32_t value, int) { Write(offset, value); }, 4, 4});
  }
}

bool VipHostPort::Busy() {
  // A phase ends only when some access polls Busy. With stuck_busy_ it never ends, so every later
  // address or data write is dropped.
  if (phase_ != Phase::kIdle && !stuck_busy_ && clock_.Reached(done_at_)) Complete();
  return phase_ != Phase::kIdle;
}

void VipHostPort::Start(Phase phase, uint64_t ns) {
  phase_ = phase;
  done_at_ = clock_.After(ns);
}

void VipHostPort::Complete() {
  auto& device = config_.devices[Device()];
  if (phase_ == Phase::kRead || phase_ == Phase::kWrite) {
    if (!device) {
      timeout_stat_ |= kTimedOut;
      if (phase_ == Phase::kRead) data_ = 0xFFFFFFFF;
    } else if (phase_ == Phase::kRead) {
      const auto it = device->find(Register());
      data_ = it == device->end() ? 0 : it->second;
    } else {
      (*device)[Register()] = data_;
    }
  }
  phase_ = Phase::kIdle;
}

uint32_t VipHostPort::Read(uint32_t offset) {
  switch (offset) {
    case kControl: return control_ | (Busy() ? kBusy : 0);
    case kTimeoutStat: Busy(); return timeout_stat_;
    case kAddress: return address_;
    case kData: {
      const uint32_t value = data_;
      // The value returned is the one held before this read. The read cycle it starts fills data_
      // for the next read, once 2000 ns have passed.
      if (!Busy() && (address_ & kReadCycle) && !(timeout_stat_ & kNoReadTrigger)) Start(Phase::kRead, kDataPhaseNs);
      return value;
    }
    default: return 0;
  }
}

void VipHostPort::Write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case kControl: control_ = value & ~kBusy; break;
    case kTimeoutStat: {
      Busy();
      const uint32_t cleared = value & kTimedOut;
      // Bit 4 is cleared by writing 1 to it and the other bits take the written value. With bit 4
      // set, writing 0x10 clears it and writing 0 keeps it.
      timeout_stat_ = ((timeout_stat_ & kTimedOut) & ~cleared) | (value & ~kTimedOut);
      break;
    }
    case kAddress:
      if (Busy()) break;
      address_ = value & 0xFFFF;
      Start(Phase::kAddress, kAddressPhaseNs);
      break;
    case kData:
      if (Busy()) break;
      data_ = value;
      if (!(address_ & kReadCycle)) Start(Phase::kWrite, kDataPhaseNs);
      break;
    default: break;
  }
}

std::optional<uint32_t> VipHostPort::DeviceRegister(uint32_t device, uint32_t reg) const {
  // The device number is folded into the four slots with & 3, so device 5 reads slot 1.
  const auto& registers = config_.devices[device & 3];
  if (!registers) return std::nullopt;
  const auto it = registers->find(reg);
  return it == registers->end() ? 0 : it->second;
}

}  // namespace sim
