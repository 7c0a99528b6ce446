#pragma once
// The common part of the Talmo and Quessa graphics devices, whose chips share
// one register layout and carry a Qupa video BIOS: the PCI Express index/data
// pair, display blanking, the idle bits, the wait on the GPU clock counter,
// the clock-source texts, the video-BIOS read through the expansion-ROM
// aperture, the reference clock from the BIOS's firmware table and the
// posting of an unposted chip. Each family reaches the chip's registers its
// own way (Talmo by byte offset through the register aperture, Quessa by
// dword index) and names the registers in the units of that way.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "devlib/core/CGraphicsDevice.h"
#include "devlib/devices/DisplayBlanking.h"

namespace devlib {

// The registers the shared operations reach, in the family's units.
struct QupaChipRegisters {
  uint32_t pcieIndex;
  uint32_t pcieData;
  DisplayRegisters displays;
  uint32_t displayBlank;  // bit 0 set while the displays are blanked
  uint32_t grbmStatus;
  uint32_t srbmStatus;
  uint32_t gpuClockLsb;
  uint32_t gpuClockMsb;
  uint32_t gpuClockCapture;
  uint32_t spllFuncCntl;
  uint32_t spllUnposted;  // the bit of spllFuncCntl that stays set until the chip is posted
};

class CQupaGraphicsDevice : public CGraphicsDevice {
 public:
  uint32_t ReadPCIEReg32(uint32_t index) override;
  void WritePCIEReg32(uint32_t index, uint32_t value) override;
  void BlankDisplays() override;
  void RestoreDisplays() override;
  bool IsGuiIdle() override;
  bool IsMCIdle() override;
  void Delay(uint32_t microseconds) override;
  bool CanMeasureClocks() override { return true; }
  // Index past the family's clock sources: false, outputs left alone.
  bool GetClockSourceInfo(std::string& name, uint16_t index, int32_t* frequency) override;
  std::string GetLocationString() override { return "FixMe!"; }

  // Frequency of a clock source in 10 kHz units.
  virtual uint32_t MeasureClock(uint16_t source) = 0;

 protected:
  // clockSources: the names of the family's clock sources, by index; they
  // outlive the device.
  CQupaGraphicsDevice(const QupaChipRegisters& registers, std::span<const char* const> clockSources, uint8_t bus,
                      uint8_t devfn, uint32_t registerBaseLow, uint32_t registerBaseHigh, uint32_t memoryBaseLow,
                      uint32_t memoryBaseHigh, uint16_t ioBase);

  // The chip's registers the family's way.
  virtual uint32_t ReadChipReg32(uint32_t reg) = 0;
  virtual void WriteChipReg32(uint32_t reg, uint32_t value) = 0;

  // Pushes the log settings of a constructor: time stamps, a flush after
  // every line and the prefix. The constructor pops them when it is done.
  static void PushConstructorLog(const char* prefix);

  // Copies the video BIOS through the expansion-ROM aperture with the
  // decodes enabled; openRom sets up the chip's ROM control before, closeRom
  // puts it back after the copy, then the ROM BAR is restored and the ROM
  // counts as read. True when the copy has the option-ROM signature.
  bool CopyRomThroughAperture(const std::function<void()>& openRom, const std::function<void()>& closeRom);
  // For a copy without the signature: traces the error and takes the legacy
  // image when it is this device's; its result.
  bool FallBackToLegacyImage();
  // The reference clock of the image's firmware information, or fallback
  // without one.
  void TakeReferenceClock(int32_t fallback);

  // SPLL control shows the chip set up by its video BIOS.
  bool IsPosted();
  // Runs the ASIC-init table with the default engine and memory clocks of
  // the image's firmware information (0 without it; the reference clock is
  // taken from it first), then the speed-fan table, tracing each step. The
  // tables' results are only traced.
  void Post();

 private:
  QupaChipRegisters registers_;
  std::span<const char* const> clockSources_;
  DisplayBlanking blanking_;
};

}  // namespace devlib
