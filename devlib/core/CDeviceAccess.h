#pragma once
// The device library's road to hardware: the 64 KB register window of one
// adapter, I/O ports relative to its I/O base, PCI configuration space (the
// register number cut to 8 bits) and physical memory. CDeviceAccess is the
// interface; CDeviceAccessDOS is the implementation on the platform layer,
// made only by the OS-dependent factory. A device owns one made with its
// bases; the enumerator and the platform service each own one with bases 0.

#include <cstdint>

#include "platform/PhysWindow.h"

namespace devlib {

class CDeviceAccess {
 public:
  static constexpr uint32_t kWindowSize = 0x10000;

  CDeviceAccess(uint32_t registerBaseLow, uint32_t registerBaseHigh, uint16_t ioBase)
      : registerBaseLow_(registerBaseLow), registerBaseHigh_(registerBaseHigh), ioBase_(ioBase) {}
  virtual ~CDeviceAccess() = default;

  // Registers by byte offset, taken modulo the 64 KB window.
  virtual uint32_t ReadMMReg32(uint32_t offset) = 0;
  virtual uint16_t ReadMMReg16(uint32_t offset) = 0;
  virtual uint8_t ReadMMReg8(uint32_t offset) = 0;
  virtual void WriteMMReg32(uint32_t offset, uint32_t value) = 0;
  virtual void WriteMMReg16(uint32_t offset, uint16_t value) = 0;
  virtual void WriteMMReg8(uint32_t offset, uint8_t value) = 0;

  // Ports at I/O base + offset.
  virtual uint32_t ReadIOReg32(uint16_t offset) = 0;
  virtual uint16_t ReadIOReg16(uint16_t offset) = 0;
  virtual uint8_t ReadIOReg8(uint16_t offset) = 0;
  virtual void WriteIOReg32(uint16_t offset, uint32_t value) = 0;
  virtual void WriteIOReg16(uint16_t offset, uint16_t value) = 0;
  virtual void WriteIOReg8(uint16_t offset, uint8_t value) = 0;

  // Configuration space; reads of an absent function give all ones, writes
  // answer 0 or 0x87.
  virtual uint32_t ReadPCIReg32(uint8_t bus, uint8_t devfn, uint8_t reg) = 0;
  virtual uint16_t ReadPCIReg16(uint8_t bus, uint8_t devfn, uint8_t reg) = 0;
  virtual uint8_t ReadPCIReg8(uint8_t bus, uint8_t devfn, uint8_t reg) = 0;
  virtual int WritePCIReg32(uint8_t bus, uint8_t devfn, uint8_t reg, uint32_t value) = 0;
  virtual int WritePCIReg16(uint8_t bus, uint8_t devfn, uint8_t reg, uint16_t value) = 0;
  virtual int WritePCIReg8(uint8_t bus, uint8_t devfn, uint8_t reg, uint8_t value) = 0;

  // Copies length bytes of physical memory (map, copy, unmap); false, with
  // the destination filled with all ones, when the range cannot be mapped.
  virtual bool ReadPhysicalMemory(uint64_t physical, uint32_t length, void* destination) = 0;
  // Maps a physical range for good; false when the host refuses.
  virtual bool MapPhysicalMemory(uint64_t physical, uint32_t size, platform::PhysWindow* window) = 0;

  virtual CDeviceAccess* Clone() const = 0;

  uint32_t registerBaseLow() const { return registerBaseLow_; }
  uint32_t registerBaseHigh() const { return registerBaseHigh_; }
  uint16_t ioBase() const { return ioBase_; }

 protected:
  CDeviceAccess(const CDeviceAccess&) = default;
  CDeviceAccess& operator=(const CDeviceAccess&) = default;

 private:
  uint32_t registerBaseLow_;
  uint32_t registerBaseHigh_;
  uint16_t ioBase_;
};

// The 32-bit register accesses write one trace line each:
//   ReadMMReg32 @ 0x0000ABCD = 0x12345678
// A register window that cannot be mapped fails the construction with a
// CToolException.
class CDeviceAccessDOS : public CDeviceAccess {
 public:
  CDeviceAccessDOS(uint32_t registerBaseLow, uint32_t registerBaseHigh, uint16_t ioBase);
  CDeviceAccessDOS(const CDeviceAccessDOS&) = default;
  CDeviceAccessDOS& operator=(const CDeviceAccessDOS&) = default;

  uint32_t ReadMMReg32(uint32_t offset) override;
  uint16_t ReadMMReg16(uint32_t offset) override;
  uint8_t ReadMMReg8(uint32_t offset) override;
  void WriteMMReg32(uint32_t offset, uint32_t value) override;
  void WriteMMReg16(uint32_t offset, uint16_t value) override;
  void WriteMMReg8(uint32_t offset, uint8_t value) override;

  uint32_t ReadIOReg32(uint16_t offset) override;
  uint16_t ReadIOReg16(uint16_t offset) override;
  uint8_t ReadIOReg8(uint16_t offset) override;
  void WriteIOReg32(uint16_t offset, uint32_t value) override;
  void WriteIOReg16(uint16_t offset, uint16_t value) override;
  void WriteIOReg8(uint16_t offset, uint8_t value) override;

  uint32_t ReadPCIReg32(uint8_t bus, uint8_t devfn, uint8_t reg) override;
  uint16_t ReadPCIReg16(uint8_t bus, uint8_t devfn, uint8_t reg) override;
  uint8_t ReadPCIReg8(uint8_t bus, uint8_t devfn, uint8_t reg) override;
  int WritePCIReg32(uint8_t bus, uint8_t devfn, uint8_t reg, uint32_t value) override;
  int WritePCIReg16(uint8_t bus, uint8_t devfn, uint8_t reg, uint16_t value) override;
  int WritePCIReg8(uint8_t bus, uint8_t devfn, uint8_t reg, uint8_t value) override;

  bool ReadPhysicalMemory(uint64_t physical, uint32_t length, void* destination) override;
  bool MapPhysicalMemory(uint64_t physical, uint32_t size, platform::PhysWindow* window) override;

  CDeviceAccess* Clone() const override { return new CDeviceAccessDOS(*this); }

 private:
  static uint32_t InWindow(uint32_t offset) { return offset & (kWindowSize - 1); }
  uint16_t Port(uint16_t offset) const { return static_cast<uint16_t>(ioBase() + offset); }

  platform::PhysWindow window_;
};

}  // namespace devlib
