#pragma once
// The graphics device of the Dorvo family (device IDs 7140-72FF), built by
// the enumerator's fixed ranges. It reaches its PLL, memory-controller and
// PCI Express registers through the chip's index/data pairs, blanks and
// restores its displays, and tells whether the engine is idle; it never reads
// its video BIOS (its image buffer stays zero).

#include <cstdint>
#include <span>

#include "devlib/core/CGraphicsDevice.h"
#include "devlib/devices/ControlRows.h"
#include "devlib/devices/DisplayBlanking.h"

namespace devlib {

class CDorvoGraphicsDevice : public CGraphicsDevice {
 public:
  static constexpr uint32_t kPllIndex = 0x08;
  static constexpr uint32_t kPllData = 0x0C;
  static constexpr uint32_t kPllWriteEnable = 0x80;
  static constexpr uint32_t kPcieIndex = 0x30;
  static constexpr uint32_t kPcieData = 0x34;
  static constexpr uint32_t kMcIndex = 0x70;
  static constexpr uint32_t kMcData = 0x74;
  static constexpr uint32_t kMcWriteEnables = 0xFF0000;
  static constexpr uint32_t kVgaRenderControl = 0x300;
  static constexpr uint32_t kGuiStatus = 0xE40;
  static constexpr uint32_t kD1CrtcControl = 0x6080;
  static constexpr uint32_t kD2CrtcControl = 0x6880;

  CDorvoGraphicsDevice(uint8_t bus, uint8_t devfn, uint32_t registerBaseLow, uint32_t registerBaseHigh,
                       uint32_t memoryBaseLow, uint32_t memoryBaseHigh, uint16_t ioBase);

  uint32_t ReadPLLReg32(uint8_t index) override;
  void WritePLLReg32(uint8_t index, uint32_t value) override;
  uint32_t ReadMCReg32(uint16_t index) override;
  void WriteMCReg32(uint16_t index, uint32_t value) override;
  uint32_t ReadPCIEReg32(uint32_t index) override;
  void WritePCIEReg32(uint32_t index, uint32_t value) override;
  void BlankDisplays() override;
  void RestoreDisplays() override;
  bool IsGuiIdle() override;
  bool IsMCIdle() override { return true; }
  void InitDevice() override {}

 private:
  // The family's controls, one row each, in the order they are built.
  static std::span<const ControlRow> ControlRows();

  DisplayBlanking blanking_;
};

}  // namespace devlib
