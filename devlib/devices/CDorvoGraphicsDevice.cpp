/*
 * Implements the Dorvo device's register paths over its memory-mapped registers. PLL,
 * memory-controller and PCI Express registers are each reached by writing an index register and
 * then reading or writing the paired data register. The constructor attaches the family's controls
 * from a static row table while temporary log settings are in force. Display blanking is handed to
 * a DisplayBlanking helper that is given the two CRTC controls, the VGA render control and MMIO
 * accessors.
 */
#include "devlib/devices/CDorvoGraphicsDevice.h"

#include "devlib/controls/i2c/CDorvoI2CControl.h"
#include "devlib/controls/pcie/CPCIEControlFamilies.h"
#include "devlib/controls/clock/CQupaBIOSClockControl.h"
#include "devlib/controls/current/CI2CCurrentControl.h"
#include "devlib/controls/thermal/CI2CThermalControl.h"
#include "devlib/controls/voltage/CQupaBIOSVoltageControl.h"
#include "devlib/core/CChipFamily.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/CToolLog.h"
#include "devlib/devices/ControlCapabilities.h"
#include "devlib/devices/ControlRows.h"

namespace devlib {
namespace {

bool IsPreTX1x(const CChipFamily& family) { return family.IsPreTX1x(); }

}  // namespace

// blanking_ only stores the three register offsets and two lambdas bound to this device. The MMIO
// accesses happen later, each time Blank or Restore runs.
CDorvoGraphicsDevice::CDorvoGraphicsDevice(uint8_t bus, uint8_t devfn, uint32_t registerBaseLow,
                                           uint32_t registerBaseHigh, uint32_t memoryBaseLow,
                                           uint32_t memoryBaseHigh, uint16_t ioBase)
    : CGraphicsDevice(bus, devfn, registerBaseLow, registerBaseHigh, memoryBaseLow, memoryBaseHigh, ioBase),
      blanking_({kD1CrtcControl, kD2CrtcControl, kVgaRenderControl},
                [this](uint32_t reg) { return ReadMMIOReg32(reg); },
                [this](uint32_t reg, uint32_t value) { WriteMMIOReg32(reg, value); }) {
  CToolLog* log = CToolLog::Instance();
  log->PushSettings();
  log->SetTimestamps(true);
  log->SetAutoFlush(true);
  log->SetPrefix("CDorvoGraphicsDevice() : ");
  // The device is made current before AttachControls, so it is already current while the rows'
  // controls are built.
  SetCurrentDevice(this);
  AttachControls(*this, ControlRows());
  log->PopSettings();
}

std::span<const ControlRow> CDorvoGraphicsDevice::ControlRows() {
  using Self = CDorvoGraphicsDevice;
  // Only the PCIE row has a chip filter (IsPreTX1x); every other row applies to every Dorvo chip.
  // Three rows also carry a capability adder.
  static constexpr ControlRow kRows[] = {
      Row<&Self::i2c, CDorvoI2CControl>(nullptr, nullptr, Catch::kNone),
      Row<&Self::clock, CQupaBIOSClockControl>(nullptr, nullptr, Catch::kNone),
      Row<&Self::voltage, CQupaBIOSVoltageControl>(nullptr, nullptr, Catch::kNone, nullptr, AddVoltageCapabilities),
      Row<&Self::thermal, CI2CThermalControl>(nullptr, nullptr, Catch::kNone, nullptr, AddThermalCapabilities),
      Row<&Self::current, CI2CCurrentControl>(nullptr, nullptr, Catch::kNone, nullptr, AddCurrentCapabilities),
      Row<&Self::pcie, CPCIEControlDorvo>(nullptr, IsPreTX1x, Catch::kWhat),
  };
  return kRows;
}

uint32_t CDorvoGraphicsDevice::ReadPLLReg32(uint8_t index) {
  // A read writes the bare index. A write ORs in kPllWriteEnable, so index 0x12 becomes 0x92. Both
  // paths put 0 back in the index register afterwards.
  WriteMMIOReg32(kPllIndex, index);
  const uint32_t value = ReadMMIOReg32(kPllData);
  WriteMMIOReg32(kPllIndex, 0);
  return value;
}

void CDorvoGraphicsDevice::WritePLLReg32(uint8_t index, uint32_t value) {
  WriteMMIOReg32(kPllIndex, index | kPllWriteEnable);
  WriteMMIOReg32(kPllData, value);
  WriteMMIOReg32(kPllIndex, 0);
}

uint32_t CDorvoGraphicsDevice::ReadMCReg32(uint16_t index) {
  // kMcWriteEnables is added to the index on reads as well as writes, so index 0x0010 goes out as
  // 0xFF0010. Unlike the PLL pair, the index is left in place afterwards.
  WriteMMIOReg32(kMcIndex, index + kMcWriteEnables);
  return ReadMMIOReg32(kMcData);
}

void CDorvoGraphicsDevice::WriteMCReg32(uint16_t index, uint32_t value) {
  WriteMMIOReg32(kMcIndex, index + kMcWriteEnables);
  WriteMMIOReg32(kMcData, value);
}

uint32_t CDorvoGraphicsDevice::ReadPCIEReg32(uint32_t index) {
  WriteMMIOReg32(kPcieIndex, index);
  return ReadMMIOReg32(kPcieData);
}

void CDorvoGraphicsDevice::WritePCIEReg32(uint32_t index, uint32_t value) {
  WriteMMIOReg32(kPcieIndex, index);
  WriteMMIOReg32(kPcieData, value);
}

void CDorvoGraphicsDevice::BlankDisplays() { blanking_.Blank(); }
void CDorvoGraphicsDevice::RestoreDisplays() { blanking_.Restore(); }

// The engine counts as idle while bit 31 of the GUI status register is clear.
bool CDorvoGraphicsDevice::IsGuiIdle() { return (ReadMMIOReg32(kGuiStatus) & 0x80000000u) == 0; }

}  // namespace devlib
