#pragma once
// The graphics device of the Quessa family, the TX2x generation (TX20
// 9440-947F, TX23 9480-94BF, and 9540-955F). It reaches its registers by
// dword index. Its constructor reads the video BIOS through the PCI
// expansion-ROM aperture with the chip's alternate ROM control when asked
// (always on TX23), takes the reference clock from the BIOS's firmware table
// (100 MHz without one) and records the ASIC serial number and straps. It has
// no PLL or memory-controller index pair: those operations throw. It posts
// an unposted chip like the Talmo devices (what the two families share is in
// CQupaGraphicsDevice). Its controls are attached from the rows of
// CQuessaGraphicsDevice.cpp.

#include <cstdint>
#include <span>
#include <string>

#include "devlib/devices/CQupaGraphicsDevice.h"
#include "devlib/devices/ControlRows.h"

namespace devlib {

class CQuessaGraphicsDevice : public CQupaGraphicsDevice {
 public:
  // Dword indexes.
  static constexpr uint32_t kPcieIndex = 0xC;
  static constexpr uint32_t kPcieData = 0xD;
  static constexpr uint32_t kAsicSerial0 = 0x4D;
  static constexpr uint32_t kAsicSerial1 = 0x4E;
  static constexpr uint32_t kMiscStraps = 0x5D;
  static constexpr uint32_t kVgaRenderControl = 0xC0;
  static constexpr uint32_t kSpllFuncCntl = 0x180;
  static constexpr uint32_t kSpllUnposted = 1u << 3;
  static constexpr uint32_t kPllTestCntl = 0x1B7;
  static constexpr uint32_t kSrbmStatus = 0x394;
  static constexpr uint32_t kRomCntl = 0x580;
  static constexpr uint32_t kDisplayBlank = 0x970;
  static constexpr uint32_t kGpuClockLsb = 0xFCE;
  static constexpr uint32_t kGpuClockMsb = 0xFCF;
  static constexpr uint32_t kGpuClockCapture = 0xFD0;
  static constexpr uint32_t kD1CrtcControl = 0x1820;
  static constexpr uint32_t kD2CrtcControl = 0x1A20;
  static constexpr uint32_t kGrbmStatus = 0x2004;
  // Byte offsets of the thermal sensor.
  static constexpr uint32_t kThermalControl = 0x73C;
  static constexpr uint32_t kThermalStatus = 0x740;
  static constexpr int32_t kDefaultReferenceClock = 10000;  // 100 MHz
  static constexpr uint16_t kClockSources = 13;

  CQuessaGraphicsDevice(uint8_t bus, uint8_t devfn, uint32_t registerBaseLow, uint32_t registerBaseHigh,
                        uint32_t memoryBaseLow, uint32_t memoryBaseHigh, uint16_t ioBase);

  // The process-wide ROM-read option later constructions pass to ReadPCIROM.
  static uint8_t SetRomReadFlag(uint8_t value);

  bool HasInternalThermalSensor() override { return true; }
  long double GetInternalTemperature() override;
  bool HasDoubledPllFeedback() override { return true; }
  uint32_t ReadPLLReg32(uint8_t index) override;
  void WritePLLReg32(uint8_t index, uint32_t value) override;
  uint32_t ReadMCReg32(uint16_t index) override;
  void WriteMCReg32(uint16_t index, uint32_t value) override;
  void InitDevice() override;
  bool GetMeasuredClocks(int32_t* engine, int32_t* memory) override;

  // Reads the video BIOS through the expansion-ROM aperture; with
  // alternateRomControl (forced on TX23) ROM_CNTL selects the alternate path.
  virtual bool ReadPCIROM(uint8_t alternateRomControl);
  uint32_t MeasureClock(uint16_t source) override;

  // The family's controls, one row each, in the order they are built; every
  // row is a guarded section.
  static std::span<const ControlRow> ControlRows();

 protected:
  uint32_t ReadChipReg32(uint32_t index) override { return ReadRegByIndex32(index); }
  void WriteChipReg32(uint32_t index, uint32_t value) override { WriteRegByIndex32(index, value); }

 private:
  static void MakeCurrentControl(CGraphicsDevice& device);
};

}  // namespace devlib
