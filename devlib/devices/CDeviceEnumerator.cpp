/*
 * Finds the display adapters and host bridges with vendor ID hwaccess::QelVendorId on the PCI
 * buses and builds a device object for each. The single instance is made on the first Instance
 * call. Its constructor installs an environment, opens one configuration-space access for the
 * whole scan, and probes function 0 of every slot on every bus. The device registry builds each
 * match; a display the registry lacks gets a family picked from fixed device-ID ranges. Each
 * device's index is its list position, the first becomes current, and a scan that builds nothing
 * throws.
 */
#include "devlib/devices/CDeviceEnumerator.h"

#include <cstdlib>
#include <vector>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/CGraphicsDeviceRegistry.h"
#include "devlib/core/COSDepFactory.h"
#include "devlib/core/CToolException.h"
#include "devlib/core/HexManipulator.h"
#include "devlib/devices/CDorvoGraphicsDevice.h"
#include "devlib/devices/CQuessaGraphicsDevice.h"
#include "devlib/devices/CTalmoGraphicsDevice.h"
#include "devlib/devices/PciMemoryWindows.h"
#include "hwaccess/VendorIds.h"

namespace devlib {
namespace {

CDeviceEnumerator* g_instance = nullptr;

// Environments stay installed for the rest of the process, also those of a
// failed construction; they are never destroyed, as the log they flush may
// be gone at exit.
void KeepEnvironment(std::unique_ptr<CEnvironment> environment) {
  static auto* kept = new std::vector<std::unique_ptr<CEnvironment>>;
  // SetEnvironment gets the raw pointer before the move; the vector then keeps the object alive.
  SetEnvironment(environment.get());
  kept->push_back(std::move(environment));
}

void DestroyInstance() {
  delete g_instance;
  g_instance = nullptr;
}

struct FixedRange {
  uint16_t first;
  uint16_t last;
  enum Family { Dorvo, Talmo, Quessa } family;
};

constexpr FixedRange kFixedRanges[] = {
    {0x7140, 0x72FF, FixedRange::Dorvo},  {0x9400, 0x943F, FixedRange::Talmo},  {0x94C0, 0x94FF, FixedRange::Talmo},
    {0x95C0, 0x95FF, FixedRange::Talmo},  {0x9580, 0x95BF, FixedRange::Talmo},  {0x9500, 0x953F, FixedRange::Talmo},
    {0x9540, 0x955F, FixedRange::Quessa}, {0x9480, 0x94BF, FixedRange::Quessa}, {0x9440, 0x947F, FixedRange::Quessa},
};

constexpr uint8_t kDisplayClass = 3;
constexpr uint8_t kBridgeClass = 6;
constexpr uint8_t kHostBridgeSubclass = 0;

constexpr uint8_t kCommand = 0x04;
constexpr uint16_t kMemorySpace = 0x2;
// I/O, memory and bus master, as the family devices switch them on.
constexpr uint16_t kDecodeAndMaster = 0x7;

void TraceAdapter(const char* text, uint8_t bus, uint8_t devfn) {
  LogStream() << text << ", bn = " << std::dec << int{bus} << " dn = " << int{devfn} << std::endl;
  FlushLog();
}

}  // namespace

CDeviceEnumerator* CDeviceEnumerator::Instance() {
  if (g_instance == nullptr) {
    g_instance = new CDeviceEnumerator;
    // DestroyInstance is registered only alongside the first successful construction. If the
    // constructor throws, g_instance stays null and the next call tries again.
    std::atexit(DestroyInstance);
  }
  return g_instance;
}

CDeviceEnumerator::CDeviceEnumerator() {
  KeepEnvironment(GetOSDepFactory()->CreateEnvironment());
  scanAccess_ = GetOSDepFactory()->CreateDeviceAccess(0, 0, 0);
  windows_ = std::make_unique<PciMemoryWindows>(*scanAccess_);
  EnumerateDevices();
  if (devices_.empty()) throw CToolException(kNoDevices);
  SetCurrentDevice(&devices_[0]);
}

CDeviceEnumerator::~CDeviceEnumerator() {
  // windows_ was built on *scanAccess_, so it is released first.
  windows_.reset();
  scanAccess_.reset();
}

void CDeviceEnumerator::EnumerateDevices() {
  LogStream() << "Enumerate Devices()" << std::endl;
  FlushLog();
  for (uint32_t bus = 0; bus < 256; ++bus) {
    for (uint32_t device = 0; device < 32; ++device) {
      // Only function 0 of each slot is probed: slot 5 gives devfn 0x28.
      const uint8_t devfn = static_cast<uint8_t>(device << 3);
      if (scanAccess_->ReadPCIReg16(static_cast<uint8_t>(bus), devfn, 0x00) != hwaccess::QelVendorId) continue;
      const uint16_t deviceId = scanAccess_->ReadPCIReg16(static_cast<uint8_t>(bus), devfn, 0x02);
      LogStream() << "Qel device, bn = " << std::dec << bus << ", dn = " << int{devfn} << ", Device ID = " << LogHex4
                  << deviceId << std::endl;
      FlushLog();
      if (auto made = ConstructDevice(static_cast<uint8_t>(bus), devfn)) {
        made->SetIndex(static_cast<int32_t>(devices_.size()));
        devices_.push_back(made.release());
      }
    }
  }
}

std::unique_ptr<CGraphicsDevice> CDeviceEnumerator::ConstructDevice(uint8_t bus, uint8_t devfn) {
  const uint16_t vendor = scanAccess_->ReadPCIReg16(bus, devfn, 0x00);
  const uint16_t deviceId = scanAccess_->ReadPCIReg16(bus, devfn, 0x02);
  const uint8_t classCode = scanAccess_->ReadPCIReg8(bus, devfn, 0x0B);
  const uint8_t subclass = scanAccess_->ReadPCIReg8(bus, devfn, 0x0A);
  std::unique_ptr<CGraphicsDevice> device;
  // Only display-class devices get register and memory windows. A host bridge is made from its ID
  // with all windows 0, falling back to the registry's entry for ID 0; other classes give null.
  if (classCode == kDisplayClass && vendor == hwaccess::QelVendorId) {
    device = ConstructDisplay(deviceId, bus, devfn);
  } else if (classCode == kBridgeClass && subclass == kHostBridgeSubclass && vendor == hwaccess::QelVendorId) {
    LogStream() << "Host Bridge Detected" << std::endl;
    auto* registry = CGraphicsDeviceRegistry::Instance();
    device = registry->Create(deviceId, bus, devfn, 0, 0, 0, 0, 0);
    if (!device) device = registry->Create(0, bus, devfn, 0, 0, 0, 0, 0);
  }
  LogStream() << "bn = " << std::dec << int{bus} << " dn = " << int{devfn} << " pDetectedDevice = "
              << static_cast<const void*>(device.get()) << std::endl;
  FlushLog();
  return device;
}

bool CDeviceEnumerator::PrepareRegisterWindow(uint8_t bus, uint8_t devfn, uint32_t regLo, uint32_t regHi) {
  // A fault is a text saying why the register window can't be used; it is traced and the adapter
  // is not built.
  if (const auto fault = windows_->Fault(bus, regLo, regHi)) {
    TraceAdapter(*fault, bus, devfn);
    return false;
  }
  const uint16_t command = scanAccess_->ReadPCIReg16(bus, devfn, kCommand);
  // Bit 1 of the command register enables memory decoding; when it is clear, I/O, memory and bus
  // master are all set while the other bits are kept.
  if ((command & kMemorySpace) == 0) {
    TraceAdapter("CDeviceEnumerator - memory decoding switched on", bus, devfn);
    scanAccess_->WritePCIReg16(bus, devfn, kCommand, command | kDecodeAndMaster);
  }
  return true;
}

std::unique_ptr<CGraphicsDevice> CDeviceEnumerator::ConstructDisplay(uint16_t deviceId, uint8_t bus, uint8_t devfn) {
  uint32_t regLo = scanAccess_->ReadPCIReg32(bus, devfn, 0x18);
  uint32_t regHi = 0;
  // Bit 2 of a memory BAR marks it as 64-bit, with its upper half in the next dword; in that case
  // the base's low 16 bits are cleared.
  if (regLo & 4) {
    regLo &= 0xFFFF0000;
    regHi = scanAccess_->ReadPCIReg32(bus, devfn, 0x1C);
  }
  uint32_t memLo = scanAccess_->ReadPCIReg32(bus, devfn, 0x10);
  uint32_t memHi = 0;
  uint16_t ioBase = 0;
  // A 64-bit frame-buffer BAR fills 0x10 and 0x14, which moves the I/O BAR to 0x20. The I/O base's
  // low byte, including the I/O-space flag, is masked off.
  if (memLo & 4) {
    memLo &= 0xFFFF0000;
    memHi = scanAccess_->ReadPCIReg32(bus, devfn, 0x14);
    ioBase = scanAccess_->ReadPCIReg16(bus, devfn, 0x20) & 0xFF00;
  } else {
    ioBase = scanAccess_->ReadPCIReg16(bus, devfn, 0x14) & 0xFF00;
  }
  if (!PrepareRegisterWindow(bus, devfn, regLo, regHi)) return nullptr;
  LogStream() << "Construct Device Object" << std::endl;
  FlushLog();
  auto device = CGraphicsDeviceRegistry::Instance()->Create(deviceId, bus, devfn, regLo, regHi, memLo, memHi, ioBase);
  if (device) return device;
  LogStream() << "pDetectedDevice == 0" << std::endl;
  FlushLog();
  // The ranges don't overlap, so the first match decides the family: 0x9450 lies in 0x9440–0x947F
  // and gives a Quessa device. An ID outside every range gives null.
  for (const FixedRange& range : kFixedRanges) {
    if (deviceId < range.first || deviceId > range.last) continue;
    switch (range.family) {
      case FixedRange::Dorvo:
        return std::make_unique<CDorvoGraphicsDevice>(bus, devfn, regLo, regHi, memLo, memHi, ioBase);
      case FixedRange::Talmo:
        return std::make_unique<CTalmoGraphicsDevice>(bus, devfn, regLo, regHi, memLo, memHi, ioBase);
      case FixedRange::Quessa:
        return std::make_unique<CQuessaGraphicsDevice>(bus, devfn, regLo, regHi, memLo, memHi, ioBase);
    }
  }
  return nullptr;
}

}  // namespace devlib
