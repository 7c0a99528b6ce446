/*
 * Implements device access for DOS. Memory-mapped registers go through one physical window mapped
 * at construction over the register base. I/O ports use the platform port operations, and
 * configuration space goes through PciCfgTable with automatic mechanism choice. Physical memory
 * copies map a temporary window. The constructor throws when the register window cannot be mapped,
 * so a constructed object always holds a mapped window. Only the 32-bit memory-mapped accesses are
 * traced, and only when a trace stream exists.
 */
#include "devlib/core/CDeviceAccess.h"

#include <cstring>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/CToolException.h"
#include "devlib/core/HexManipulator.h"
#include "hwaccess/PciConfig.h"
#include "hwaccess/PhysicalMemory.h"
#include "platform/Platform.h"

namespace devlib {
namespace {

void TraceRegister(const char* operation, uint32_t offset, uint32_t value) {
  // Without a trace stream nothing is formatted.
  std::ostream* log = TraceStream();
  if (log == nullptr) return;
  *log << operation << " @ 0x" << HexManipulator << offset << " = 0x" << HexManipulator << value << std::endl;
}

}  // namespace

CDeviceAccessDOS::CDeviceAccessDOS(uint32_t registerBaseLow, uint32_t registerBaseHigh, uint16_t ioBase)
    : CDeviceAccess(registerBaseLow, registerBaseHigh, ioBase),
      window_(MapPhysicalAddress(registerBaseLow, kWindowSize)) {
  // Throwing here means no object exists without a mapped register window.
  if (!window_) throw CToolException("CDeviceAccessDOS - register window cannot be mapped");
}

uint32_t CDeviceAccessDOS::ReadMMReg32(uint32_t offset) {
  const uint32_t value = window_.Read32(InWindow(offset));
  // The traced offset is the one after InWindow, the offset actually accessed.
  TraceRegister("ReadMMReg32", InWindow(offset), value);
  return value;
}

uint16_t CDeviceAccessDOS::ReadMMReg16(uint32_t offset) { return window_.Read16(InWindow(offset)); }
uint8_t CDeviceAccessDOS::ReadMMReg8(uint32_t offset) { return window_.Read8(InWindow(offset)); }

void CDeviceAccessDOS::WriteMMReg32(uint32_t offset, uint32_t value) {
  window_.Write32(InWindow(offset), value);
  // A write is traced after it is made.
  TraceRegister("WriteMMReg32", InWindow(offset), value);
}

void CDeviceAccessDOS::WriteMMReg16(uint32_t offset, uint16_t value) { window_.Write16(InWindow(offset), value); }
void CDeviceAccessDOS::WriteMMReg8(uint32_t offset, uint8_t value) { window_.Write8(InWindow(offset), value); }

uint32_t CDeviceAccessDOS::ReadIOReg32(uint16_t offset) { return platform::In32(Port(offset)); }
uint16_t CDeviceAccessDOS::ReadIOReg16(uint16_t offset) { return platform::In16(Port(offset)); }
uint8_t CDeviceAccessDOS::ReadIOReg8(uint16_t offset) { return platform::In8(Port(offset)); }
void CDeviceAccessDOS::WriteIOReg32(uint16_t offset, uint32_t value) { platform::Out32(Port(offset), value); }
void CDeviceAccessDOS::WriteIOReg16(uint16_t offset, uint16_t value) { platform::Out16(Port(offset), value); }
void CDeviceAccessDOS::WriteIOReg8(uint16_t offset, uint8_t value) { platform::Out8(Port(offset), value); }

uint32_t CDeviceAccessDOS::ReadPCIReg32(uint8_t bus, uint8_t devfn, uint8_t reg) {
  // The status of Read32 is not checked; if it stores nothing, the caller gets all ones.
  uint32_t value = 0xFFFFFFFF;
  PciCfgTable.Read32(bus, devfn, reg, PCICFG_AUTO, &value);
  return value;
}

uint16_t CDeviceAccessDOS::ReadPCIReg16(uint8_t bus, uint8_t devfn, uint8_t reg) {
  uint16_t value = 0xFFFF;
  PciCfgTable.Read16(bus, devfn, reg, PCICFG_AUTO, &value);
  return value;
}

uint8_t CDeviceAccessDOS::ReadPCIReg8(uint8_t bus, uint8_t devfn, uint8_t reg) {
  uint8_t value = 0xFF;
  PciCfgTable.Read8(bus, devfn, reg, PCICFG_AUTO, &value);
  return value;
}

int CDeviceAccessDOS::WritePCIReg32(uint8_t bus, uint8_t devfn, uint8_t reg, uint32_t value) {
  // The PciCfgTable status is passed back unchanged.
  return PciCfgTable.Write32(bus, devfn, reg, PCICFG_AUTO, value);
}

int CDeviceAccessDOS::WritePCIReg16(uint8_t bus, uint8_t devfn, uint8_t reg, uint16_t value) {
  return PciCfgTable.Write16(bus, devfn, reg, PCICFG_AUTO, value);
}

int CDeviceAccessDOS::WritePCIReg8(uint8_t bus, uint8_t devfn, uint8_t reg, uint8_t value) {
  return PciCfgTable.Write8(bus, devfn, reg, PCICFG_AUTO, value);
}

bool CDeviceAccessDOS::ReadPhysicalMemory(uint64_t physical, uint32_t length, void* destination) {
  // Only the low 32 bits of the physical address are used.
  const platform::PhysWindow window = MapPhysicalAddress(static_cast<uint32_t>(physical), length);
  // Short-circuit: the copy is tried only on a valid window.
  const bool copied = window && window.ReadBlockInDwords(0, destination, length);
  // On failure, the whole destination reads as 0xFF bytes, so callers always get length bytes.
  if (!copied) std::memset(destination, 0xFF, length);
  // The window is unmapped before returning, whether or not the copy succeeded.
  UnmapPhysicalAddress(window);
  return copied;
}

bool CDeviceAccessDOS::MapPhysicalMemory(uint64_t physical, uint32_t size, platform::PhysWindow* window) {
  *window = MapPhysicalAddress(static_cast<uint32_t>(physical), size);
  return window->valid();
}

}  // namespace devlib
