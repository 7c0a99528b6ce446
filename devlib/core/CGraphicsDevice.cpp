/*
 * Gives the family devices their shared register access: each 32-bit access first tries the
 * device's own aperture mapping and falls back to the access object, and on either path offsets at
 * or above 0x10000 go through the index/data pair. The destructor clears the current-device
 * pointer when it points here, and the dual-chip check looks the device up in the PCI tree.
 */
#include "devlib/core/CGraphicsDevice.h"

#include "devlib/core/CEnvironment.h"
#include "devlib/core/CPCIDeviceManager.h"
#include "devlib/core/HexManipulator.h"

namespace devlib {

CGraphicsDevice::~CGraphicsDevice() {
  if (GetCurrentDevice() == this) SetCurrentDevice(nullptr);
}

bool CGraphicsDevice::ReadROM() {
  LogStream() << "CGraphicsDevice::ReadROM()" << std::endl;
  FlushLog();
  return true;
}

void CGraphicsDevice::InitDevice() {
  LogStream() << "CGraphicsDevice::InitDevice()" << std::endl;
  FlushLog();
}

bool CGraphicsDevice::MapRegisterAperture() {
  if (apertureMapped_) return true;
  // A failed mapping leaves the flag false, so the next register access tries the mapping again.
  apertureMapped_ = MapPhysicalMemory(GetRegisterBase(), kApertureSize, &aperture_);
  return apertureMapped_;
}

uint32_t CGraphicsDevice::ReadMMIOReg32(uint32_t offset) {
  if (MapRegisterAperture()) {
    // Dword clears the low two bits: offset 0x1236 reads the dword at 0x1234.
    if (offset < kApertureSize) return aperture_.Read32(Dword(offset));
    // For offset 0x12000 the offset goes into MM_INDEX first, then the value comes from MM_DATA;
    // the index must be written before the data is read.
    aperture_.Write32(indexRegister_, offset);
    return aperture_.Read32(dataRegister_);
  }
  if (offset < kApertureSize) return access().ReadMMReg32(offset);
  access().WriteMMReg32(indexRegister_, offset);
  return access().ReadMMReg32(dataRegister_);
}

void CGraphicsDevice::WriteMMIOReg32(uint32_t offset, uint32_t value) {
  if (MapRegisterAperture()) {
    if (offset < kApertureSize) {
      aperture_.Write32(Dword(offset), value);
      return;
    }
    aperture_.Write32(indexRegister_, offset);
    aperture_.Write32(dataRegister_, value);
    return;
  }
  if (offset < kApertureSize) {
    access().WriteMMReg32(offset, value);
    return;
  }
  access().WriteMMReg32(indexRegister_, offset);
  access().WriteMMReg32(dataRegister_, value);
}

uint32_t CGraphicsDevice::ReadMMIORegDirect32(uint32_t offset) {
  if (MapRegisterAperture()) return aperture_.Read32(Dword(offset));
  return access().ReadMMReg32(offset);
}

void CGraphicsDevice::WriteMMIORegDirect32(uint32_t offset, uint32_t value) {
  if (MapRegisterAperture()) {
    aperture_.Write32(Dword(offset), value);
    return;
  }
  access().WriteMMReg32(offset, value);
}

bool CGraphicsDevice::GetMeasuredClocks(int32_t*, int32_t*) { return false; }

bool CGraphicsDevice::GetClockSourceInfo(std::string&, uint16_t, int32_t*) { return false; }

bool CGraphicsDevice::IsDuvolSecondary() {
  // devfn holds the device number in bits 3 to 7 and the function in bits 0 to 2: 0x0A is device
  // 1, function 2.
  const CPCIDevice* self = GetPCIDeviceManager()->FindDevice(GetBusNumber(), (GetDevFn() >> 3) & 0x1F, GetDevFn() & 7);
  if (self == nullptr) return false;
  // Only a parent that is itself a PCI device counts as the bridge; any other parent gives false.
  const auto* bridge = dynamic_cast<const CPCIDevice*>(self->GetParent());
  if (bridge == nullptr) return false;
  const uint8_t subclass = self->GetSubClass();
  const uint16_t bridgeVendor = bridge->GetVendorID();
  const bool secondary = subclass == kDuvolSubclass && bridgeVendor == kDuvolBridgeVendor;
  LogStream() << "CGraphicsDevice::IsDuvolSecondary()" << std::endl;
  LogStream() << "Vendor ID of Bridge = 0x" << LogHex4 << bridgeVendor << std::endl;
  LogStream() << "Subclass of EP = 0x" << LogHex2 << int{subclass} << std::endl;
  LogStream() << "duvol secondary = " << std::dec << int{secondary} << std::endl;
  FlushLog();
  return secondary;
}

}  // namespace devlib
