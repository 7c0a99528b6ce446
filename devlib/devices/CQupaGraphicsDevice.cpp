/*
 * Holds the register-independent steps shared by the Talmo and Quessa devices. Each step is
 * written in terms of the family's QupaChipRegisters table and the pure-virtual
 * ReadChipReg32/WriteChipReg32, so one body serves both the byte-offset family and the dword-index
 * family. The ROM copy, the reference clock and posting work on the device's ROM image in a fixed
 * order: the aperture copy fills the image, and the firmware information is then read back out of
 * it.
 */
#include "devlib/devices/CQupaGraphicsDevice.h"

#include "devlib/core/CEnvironment.h"
#include "devlib/core/CToolLog.h"
#include "devlib/core/FirmwareInfo.h"
#include "devlib/core/HexManipulator.h"
#include "devlib/core/QupaCommandTables.h"
#include "devlib/devices/QupaDeviceSteps.h"

namespace devlib {
namespace {

// Offset 0x30 is the expansion-ROM base address in the standard PCI configuration header.
constexpr uint8_t kRomBar = 0x30;
constexpr uint32_t kGuiBusy = 0x80000000u;
// The memory controller counts as busy while any of bits 9 to 13 of the SRBM status is set.
constexpr uint32_t kMcBusy = 0x3E00;

}  // namespace

CQupaGraphicsDevice::CQupaGraphicsDevice(const QupaChipRegisters& registers, std::span<const char* const> clockSources,
                                         uint8_t bus, uint8_t devfn, uint32_t registerBaseLow,
                                         uint32_t registerBaseHigh, uint32_t memoryBaseLow, uint32_t memoryBaseHigh,
                                         uint16_t ioBase)
    : CGraphicsDevice(bus, devfn, registerBaseLow, registerBaseHigh, memoryBaseLow, memoryBaseHigh, ioBase),
      registers_(registers),
      clockSources_(clockSources),
      blanking_(registers.displays, [this](uint32_t reg) { return ReadChipReg32(reg); },
                [this](uint32_t reg, uint32_t value) { WriteChipReg32(reg, value); }) {}

uint32_t CQupaGraphicsDevice::ReadPCIEReg32(uint32_t index) {
  WriteChipReg32(registers_.pcieIndex, index);
  return ReadChipReg32(registers_.pcieData);
}

void CQupaGraphicsDevice::WritePCIEReg32(uint32_t index, uint32_t value) {
  WriteChipReg32(registers_.pcieIndex, index);
  WriteChipReg32(registers_.pcieData, value);
}

void CQupaGraphicsDevice::BlankDisplays() {
  blanking_.Blank();
  // The display blank bit is set after the helper blanks the CRTCs. RestoreDisplays clears it
  // before restoring them, so the two steps run in mirrored order.
  WriteChipReg32(registers_.displayBlank, ReadChipReg32(registers_.displayBlank) | 1);
}

void CQupaGraphicsDevice::RestoreDisplays() {
  WriteChipReg32(registers_.displayBlank, ReadChipReg32(registers_.displayBlank) & ~1u);
  blanking_.Restore();
}

bool CQupaGraphicsDevice::IsGuiIdle() { return (ReadChipReg32(registers_.grbmStatus) & kGuiBusy) == 0; }
bool CQupaGraphicsDevice::IsMCIdle() { return (ReadChipReg32(registers_.srbmStatus) & kMcBusy) == 0; }

void CQupaGraphicsDevice::Delay(uint32_t microseconds) {
  DelayOnGpuClock(microseconds, GetReferenceClock(), [this] {
    // The capture write comes first. The high and low halves are then combined into one 64-bit
    // count, for example MSB 1 and LSB 5 give 0x100000005.
    WriteChipReg32(registers_.gpuClockCapture, 1);
    return uint64_t{ReadChipReg32(registers_.gpuClockMsb)} << 32 | ReadChipReg32(registers_.gpuClockLsb);
  });
}

bool CQupaGraphicsDevice::GetClockSourceInfo(std::string& name, uint16_t index, int32_t* frequency) {
  // An index past the end leaves name and frequency untouched: 13 sources on Quessa, 11 on Talmo.
  if (index >= clockSources_.size()) return false;
  name = ClockSourceName(clockSources_[index]);
  *frequency = static_cast<int32_t>(MeasureClock(index));
  return true;
}

void CQupaGraphicsDevice::PushConstructorLog(const char* prefix) {
  CToolLog* log = CToolLog::Instance();
  log->PushSettings();
  log->SetTimestamps(true);
  log->SetAutoFlush(true);
  log->SetPrefix(prefix);
}

bool CQupaGraphicsDevice::CopyRomThroughAperture(const std::function<void()>& openRom,
                                                 const std::function<void()>& closeRom) {
  EnableDecode(*this);
  openRom();
  uint32_t savedRomBar = 0;
  // CopyExpansionRom stores the old ROM BAR in savedRomBar. The BAR is written back only after
  // closeRom has restored the chip's ROM control.
  SetRomSourceAddress(CopyExpansionRom(*this, access(), &savedRomBar));
  closeRom();
  WritePCIConfig32(kRomBar, savedRomBar);
  // The ROM counts as read even when the signature is missing, so the callers' early returns skip
  // a second copy.
  GetDeviceData()->romRead = 1;
  return HasRomSignature(*this);
}

bool CQupaGraphicsDevice::FallBackToLegacyImage() {
  LogStream() << "ERROR in ROM content read!!!" << std::endl;
  FlushLog();
  return TakeLegacyImageIfOwn(*this);
}

void CQupaGraphicsDevice::TakeReferenceClock(int32_t fallback) {
  const auto info = ReadFirmwareInfo(GetRomImage());
  // The image's clock is taken only when it exists and passes UsableReferenceClock; otherwise the
  // fallback is used.
  SetReferenceClock(info && UsableReferenceClock(info->referenceClock) ? info->referenceClock : fallback);
}

// The chip counts as posted when the family's unposted bit in the SPLL control is clear.
bool CQupaGraphicsDevice::IsPosted() { return (ReadChipReg32(registers_.spllFuncCntl) & registers_.spllUnposted) == 0; }

void CQupaGraphicsDevice::Post() {
  LogStream() << "Device not initialized.. calling QUPABIOS command tables" << std::endl;
  LogStream() << "ROMBaseAddress = 0x" << HexManipulator << GetRomSourceAddress() << std::endl;
  const auto info = ReadFirmwareInfo(GetRomImage());
  if (info && UsableReferenceClock(info->referenceClock)) SetReferenceClock(info->referenceClock);
  // Without firmware information, ASIC init is given 0 for both clocks.
  const uint32_t engineClock = info ? info->defaultEngineClock : 0;
  const uint32_t memoryClock = info ? info->defaultMemoryClock : 0;
  LogStream() << "Default ENG = " << std::dec << engineClock << std::endl;
  LogStream() << "Default MEM = " << std::dec << memoryClock << std::endl;
  DeviceData* handle = GetDeviceData();
  const int16_t asicInit = QupaAsicInit(handle, engineClock, memoryClock);
  LogStream() << "ASIC init ret = " << std::dec << asicInit << std::endl;
  const int16_t speedFan = QupaSpeedFanControl(handle);
  LogStream() << "Speed fan control table = " << std::dec << speedFan << std::endl;
}

}  // namespace devlib
