/*
 * Runs the VIP host port through device registers addressed by byte offset. Init reads the memory
 * clock, picks the clock divider and writes the control word and port settings. RegRead and
 * RegWrite place a cycle address, wait for the busy bit to clear and move data through the data
 * register. Each step that fails logs a warning and returns false.
 */
#include "devlib/controls/display/CVIPControl.h"

#include "devlib/controls/clock/CClockControl.h"
#include "devlib/core/CDevice.h"
#include "devlib/core/CToolLog.h"
#include "devlib/core/HexManipulator.h"

namespace devlib {
namespace {

constexpr uint32_t kControlKeep = 0xE0F0FF00;
constexpr uint32_t kControlEnables = 0x300000;  // bits 20 and 21
constexpr uint32_t kRegisterMask = 0xFFF;
constexpr uint32_t kReadCycle = 0x2000;

std::ostream& Hex(std::ostream& out) { return out << std::hex << std::uppercase; }

}  // namespace

// Offsets are byte offsets; the device takes 32-bit register indexes, so 0xC40 becomes index
// 0x310.
uint32_t CVIPControlTalmo::Read(uint32_t offset) { return m_pDevice->ReadRegByIndex32(offset / 4); }
void CVIPControlTalmo::Write(uint32_t offset, uint32_t value) { m_pDevice->WriteRegByIndex32(offset / 4, value); }

bool CVIPControlTalmo::WaitWhileBusy() {
  // Waits, up to kWaitRetries tries, for the cycle busy bit of VIPH_CONTROL to read 0.
  return m_pDevice->WaitForRegister(kViphControl, 0, kCycleBusy, kWaitRetries, kWaitEqual);
}

bool CVIPControlTalmo::Init() {
  CToolLog& log = *CToolLog::Instance();
  CClockControl* clocks = m_pDevice->GetClockControl();
  if (clocks == nullptr) {
    log.error << "CVIPControlTalmo::Init() - ClockControl pointer is NULL" << std::endl;
    return false;
  }
  int32_t engine = 0;
  int32_t memory = 0;
  const int status = clocks->GetClocks(&engine, &memory, kClockDpmLevel);
  if (status != StatusOk) {
    log.error << "CVIPControlTalmo::Init() - GetClocks failed, ret = " << std::dec << status << std::endl;
    return false;
  }
  // Example: a memory clock of 80000 gives 800; dividers 4, 6, ... 26 leave 800/d above 29, and 28
  // gives 28, so 28 is chosen.
  const uint32_t mhz = static_cast<uint32_t>(memory) / 100;
  if (mhz == 0) {
    log.error << "CVIPControlTalmo::Init() - Memory clock is 0" << std::endl;
    return false;
  }
  uint32_t divider = smallestDivider_;
  while (divider <= largestDivider_ && mhz / divider > highestVipClock_) {
    log.debug << "CVIPControlTalmo::Init() - clkdiv = " << std::dec << divider << ", VIP clk = " << mhz / divider
              << std::endl;
    divider += 2;
  }
  // Even the largest divider would run the port above its highest clock.
  if (divider > largestDivider_) {
    log.error << "CVIPControlTalmo::Init() - Memory clock too high for the VIP clock, mclk = " << std::dec << mhz
              << std::endl;
    return false;
  }
  // kControlKeep preserves the bits outside the fields set here; the divider, at most 254, fits
  // bits 0-7, the nibble goes to bits 16-19 and the enables to bits 20-21.
  uint32_t control = (Read(kViphControl) & kControlKeep) | divider | controlNibble_ << 16 | kControlEnables;
  // Each flag's low bit lands in bits 24-27.
  for (uint32_t i = 0; i < controlFlags_.size(); ++i) control |= (controlFlags_[i] & 1) << (24 + i);
  Write(kViphControl, control);
  log.debug << "CVIPControlTalmo::Init() - VIPH_CONTROL = 0x" << Hex << control << std::endl;
  Write(kRegisterC44, hostPortSetting1_);
  Write(kRegisterA18, hostPortSetting2_);
  Write(kRegisterA1C, hostPortSetting3_);
  return true;
}

void CVIPControlTalmo::StartCycle(uint32_t device, uint32_t reg, uint32_t readBit) {
  // Setting the time-out bit clears it, so a time-out seen later belongs to this cycle.
  Write(kViphTimeoutStat, Read(kViphTimeoutStat) | kTimeout);
  // Example: device 2, register 0x104, read cycle gives 0xA104.
  Write(kCycleAddress, (reg & kRegisterMask) | (device & 3) << 14 | readBit);
}

bool CVIPControlTalmo::RegRead(uint32_t device, uint32_t reg, uint32_t* value) {
  CToolLog& log = *CToolLog::Instance();
  StartCycle(device, reg, kReadCycle);
  if (!WaitWhileBusy()) {
    log.warning << "CVIPControlTalmo::RegRead() - Read Timeout occurred" << std::endl;
    return false;
  }
  // With bit 24 clear, the following read of the data register triggers the read cycle; its value
  // is not the result.
  const uint32_t trigger = Read(kViphTimeoutStat) & ~kNoReadTrigger;
  Write(kViphTimeoutStat, trigger);
  Read(kCycleData);
  if (!WaitWhileBusy()) {
    log.warning << "CVIPControlTalmo::RegRead() - Read Timeout occurred after triggering VIP register cycle"
                << std::endl;
    return false;
  }
  // Setting bit 24 again stops the next data read from starting another cycle.
  Write(kViphTimeoutStat, trigger | kNoReadTrigger);
  const uint32_t data = Read(kCycleData);
  const uint32_t control = Read(kViphControl);
  const uint32_t timeoutStat = Read(kViphTimeoutStat);
  log.debug << "CVIPControlTalmo::RegRead() - VIPH_CONTROL = 0x" << Hex << control << std::endl;
  log.debug << "CVIPControlTalmo::RegRead() - VIPH_TIMEOUT_STAT = 0x" << Hex << timeoutStat << std::endl;
  log.debug << "CVIPControlTalmo::RegRead() - DATA = 0x" << Hex << data << std::endl;
  // The data is kept only when the port is idle and no time-out is flagged; otherwise value is set
  // to 0.
  if ((control & kCycleBusy) == 0 && (timeoutStat & kTimeout) == 0) {
    *value = data;
    return true;
  }
  log.warning << "CVIPControlTalmo::RegRead() - Read error occurred" << std::endl;
  *value = 0;
  return false;
}

bool CVIPControlTalmo::RegWrite(uint32_t device, uint32_t reg, uint32_t value) {
  CToolLog& log = *CToolLog::Instance();
  StartCycle(device, reg, 0);
  if (!WaitWhileBusy()) {
    log.warning << "CVIPControlTalmo::RegWrite() - Timeout occurred" << std::endl;
    return false;
  }
  Write(kCycleData, value);
  if (!WaitWhileBusy()) {
    log.warning << "CVIPControlTalmo::RegWrite() - Write Timeout occurred after triggering VIP register cycle"
                << std::endl;
    return false;
  }
  const uint32_t control = Read(kViphControl);
  const uint32_t timeoutStat = Read(kViphTimeoutStat);
  if ((control & kCycleBusy) == 0 && (timeoutStat & kTimeout) == 0) return true;
  log.warning << "CVIPControlTalmo::RegWrite() - Write error occurred" << std::endl;
  log.debug << "CVIPControlTalmo::RegWrite() - VIPH_CONTROL = 0x" << Hex << control << std::endl;
  log.debug << "CVIPControlTalmo::RegWrite() - VIPH_TIMEOUT_STAT = 0x" << Hex << timeoutStat << std::endl;
  return false;
}

}  // namespace devlib
