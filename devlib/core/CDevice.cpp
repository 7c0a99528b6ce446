/*
 * Implements the base device. Construction takes the access object from the OS factory and fills
 * the DeviceData handle record from configuration space. Register, I/O and configuration calls
 * forward to that access object, adding this device's bus and devfn. ReadROM copies the legacy
 * BIOS into the image buffer. WaitForRegister polls a register with Delay between reads.
 */
#include "devlib/core/CDevice.h"

#include <cstdio>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/COSDepFactory.h"
#include "devlib/core/Delay.h"

namespace devlib {
namespace {

// Counts constructions and is never decremented, so the count keeps growing as devices are
// destroyed and rebuilt.
int32_t g_deviceCount = 0;

}  // namespace

CDevice::CDevice(uint8_t bus, uint8_t devfn, uint32_t registerBaseLow, uint32_t registerBaseHigh,
                 uint32_t memoryBaseLow, uint32_t memoryBaseHigh, uint16_t ioBase)
    : access_(GetOSDepFactory()->CreateDeviceAccess(registerBaseLow, registerBaseHigh, ioBase)),
      bus_(bus),
      devfn_(devfn),
      registerBase_(uint64_t{registerBaseHigh} << 32 | registerBaseLow),
      memoryBase_(uint64_t{memoryBaseHigh} << 32 | memoryBaseLow),
      ioBase_(ioBase) {
  vendorId_ = ReadPCIConfig16(0x00);
  deviceId_ = ReadPCIConfig16(0x02);
  subsystemId_ = ReadPCIConfig16(0x2E);
  sDeviceData.deviceId = deviceId_;
  sDeviceData.revision = ReadPCIConfig8(0x08);
  // snprintf cuts the text to the buffer size.
  std::snprintf(sDeviceData.idString, sizeof sDeviceData.idString,
                "VendorID: 0x%4X DeviceID: 0x%4X SubsystemID: 0x%04X (BN:%d, DN:%d)", vendorId_, deviceId_,
                subsystemId_, bus_, devfn_);
  // Post-increment, so the first device constructed gets index 0; SetIndex may replace it later.
  sDeviceData.index = g_deviceCount++;
}

CDevice::~CDevice() = default;

int32_t CDevice::GetDeviceCount() { return g_deviceCount; }

bool CDevice::ReadROM() {
  LogStream() << "CDevice::ReadROM()" << std::endl;
  FlushLog();
  romSourceAddress_ = kLegacyVideoBios;
  // Only the first 64 KB of the 128 KB buffer is filled; the rest keeps its zero initial value.
  // romRead is set whatever the copy returned.
  access_->ReadPhysicalMemory(kLegacyVideoBios, kRomImageSize, romImage_.data());
  sDeviceData.romImage = romImage_.data();
  sDeviceData.romRead = 1;
  return true;
}

uint32_t CDevice::ReadReg32(uint32_t offset) { return access_->ReadMMReg32(offset); }
void CDevice::WriteReg32(uint32_t offset, uint32_t value) { access_->WriteMMReg32(offset, value); }
// Index to byte offset: index 0x10 becomes offset 0x40.
uint32_t CDevice::ReadRegByIndex32(uint32_t index) { return ReadReg32(index << 2); }
void CDevice::WriteRegByIndex32(uint32_t index, uint32_t value) { WriteReg32(index << 2, value); }

uint32_t CDevice::ReadIO32(uint16_t offset) { return access_->ReadIOReg32(offset); }
uint16_t CDevice::ReadIO16(uint16_t offset) { return access_->ReadIOReg16(offset); }
uint8_t CDevice::ReadIO8(uint16_t offset) { return access_->ReadIOReg8(offset); }
void CDevice::WriteIO32(uint16_t offset, uint32_t value) { access_->WriteIOReg32(offset, value); }
void CDevice::WriteIO16(uint16_t offset, uint16_t value) { access_->WriteIOReg16(offset, value); }
void CDevice::WriteIO8(uint16_t offset, uint8_t value) { access_->WriteIOReg8(offset, value); }

uint32_t CDevice::ReadPCIConfig32(uint8_t reg) { return access_->ReadPCIReg32(bus_, devfn_, reg); }
uint16_t CDevice::ReadPCIConfig16(uint8_t reg) { return access_->ReadPCIReg16(bus_, devfn_, reg); }
uint8_t CDevice::ReadPCIConfig8(uint8_t reg) { return access_->ReadPCIReg8(bus_, devfn_, reg); }
void CDevice::WritePCIConfig32(uint8_t reg, uint32_t value) { access_->WritePCIReg32(bus_, devfn_, reg, value); }
void CDevice::WritePCIConfig16(uint8_t reg, uint16_t value) { access_->WritePCIReg16(bus_, devfn_, reg, value); }
void CDevice::WritePCIConfig8(uint8_t reg, uint8_t value) { access_->WritePCIReg8(bus_, devfn_, reg, value); }

bool CDevice::MapPhysicalMemory(uint64_t physical, uint32_t size, platform::PhysWindow* window) {
  return access_->MapPhysicalMemory(physical, size, window);
}

void CDevice::InitDevice() {
  LogStream() << "CDevice::InitDevice()" << std::endl;
  FlushLog();
  // Only marks the handle as initialised; hardware is not touched here.
  sDeviceData.initialised = 1;
}

void CDevice::Delay(uint32_t microseconds) {
  // For example, 2500 µs becomes 2 ms and then 500 µs.
  DelayMilliseconds(microseconds / 1000);
  DelayMicroseconds(microseconds % 1000);
}

bool CDevice::Compare(uint32_t reg, uint32_t value, int32_t mode) {
  switch (mode) {
    case kWaitEqual:
      return reg == value;
    case kWaitLess:
      return reg < value;
    case kWaitGreater:
      return reg > value;
    case kWaitNotEqual:
      return reg != value;
    default:
      // An unknown mode never matches, so WaitForRegister spends all its retries and returns
      // false.
      return false;
  }
}

bool CDevice::WaitForRegister(uint32_t offset, uint32_t value, uint32_t mask, uint32_t retries, int32_t mode) {
  // value is masked once up front, so bits outside the mask cannot prevent a match.
  value &= mask;
  for (uint32_t count = 0;; ++count) {
    if (Compare(ReadReg32(offset) & mask, value, mode)) return true;
    // The check comes after the compare, so retries 0 means one read and no delay, and retries n
    // means n + 1 reads.
    if (count >= retries) return false;
    Delay(1000);
  }
}

}  // namespace devlib
