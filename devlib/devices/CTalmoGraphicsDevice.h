#pragma once
// The graphics device of the Talmo family: the TX10 chips, the chips of the
// following generation and the integrated TN20. Its constructor reads the
// video BIOS through the PCI expansion-ROM aperture (the legacy image at
// 0xC0000 when the aperture shows none and that image is this adapter's),
// takes the reference clock from the BIOS's firmware table, records the ASIC
// serial number and straps, and changes two chip registers that its
// destructor restores. It posts an unposted chip, blanks its displays, waits
// on the chip's GPU clock counter and measures its clocks (what it shares
// with the Quessa family is in CQupaGraphicsDevice). Its controls are the
// rows of ControlRows(), built in their order.

#include <cstdint>
#include <span>
#include <string>

#include "devlib/devices/CQupaGraphicsDevice.h"
#include "devlib/devices/ControlRows.h"

namespace devlib {

class CTalmoGraphicsDevice : public CQupaGraphicsDevice {
 public:
  static constexpr uint32_t kPcieIndex = 0x30;
  static constexpr uint32_t kPcieData = 0x34;
  static constexpr uint32_t kAsicSerial0 = 0x134;
  static constexpr uint32_t kAsicSerial1 = 0x138;
  static constexpr uint32_t kStraps = 0x12C;
  static constexpr uint32_t kVgaRenderControl = 0x300;
  static constexpr uint32_t kSpllFuncCntl = 0x600;
  static constexpr uint32_t kSpllUnposted = 1u << 25;
  static constexpr uint32_t kBusControl710 = 0x710;
  static constexpr uint32_t kPllTestCntl = 0x79C;
  static constexpr uint32_t kRegister7AC = 0x7AC;
  static constexpr uint32_t kThermalStatus = 0x7F4;
  static constexpr uint32_t kSrbmStatus = 0xE50;
  static constexpr uint32_t kRomCntl = 0x1600;
  static constexpr uint32_t kDisplayBlank = 0x200C;
  static constexpr uint32_t kGpuClockLsb = 0x3F38;
  static constexpr uint32_t kGpuClockMsb = 0x3F3C;
  static constexpr uint32_t kGpuClockCapture = 0x3F40;
  static constexpr uint32_t kD1CrtcControl = 0x6080;
  static constexpr uint32_t kD2CrtcControl = 0x6880;
  static constexpr uint32_t kI2CInterruptControl = 0x7D38;
  static constexpr uint32_t kGrbmStatus = 0x8010;
  static constexpr uint16_t kClockSources = 11;

  CTalmoGraphicsDevice(uint8_t bus, uint8_t devfn, uint32_t registerBaseLow, uint32_t registerBaseHigh,
                       uint32_t memoryBaseLow, uint32_t memoryBaseHigh, uint16_t ioBase);
  ~CTalmoGraphicsDevice() override;

  bool HasInternalThermalSensor() override;
  long double GetInternalTemperature() override;
  bool HasDoubledPllFeedback() override;
  bool ReadROM() override;
  uint32_t ReadPLLReg32(uint8_t) override { return 0; }
  void WritePLLReg32(uint8_t, uint32_t) override {}
  uint32_t ReadMCReg32(uint16_t) override { return 0; }
  void WriteMCReg32(uint16_t, uint32_t) override {}
  void InitDevice() override;
  bool GetMeasuredClocks(int32_t* engine, int32_t* memory) override;
  uint32_t MeasureClock(uint16_t source) override;

  // The family's controls, one row each, in the order they are built; every
  // row is a guarded section.
  static std::span<const ControlRow> ControlRows();

 protected:
  uint32_t ReadChipReg32(uint32_t offset) override { return ReadMMIOReg32(offset); }
  void WriteChipReg32(uint32_t offset, uint32_t value) override { WriteMMIOReg32(offset, value); }

 private:
  uint32_t savedInterruptControl_ = 0;
  uint32_t saved7AC_ = 0;
};

}  // namespace devlib
