/*
 * Carries out the shared device steps on a CGraphicsDevice's PCI configuration space and image
 * buffer. The ROM copy moves the expansion-ROM BAR and reads physical memory through the access
 * object. The legacy fallback rereads the image with the base device's ReadROM and keeps it only
 * when its PCI data structure names this adapter. The counter wait and the count settling take
 * their hardware reads as callbacks, so they touch no registers themselves.
 */
#include "devlib/devices/QupaDeviceSteps.h"

#include <algorithm>
#include <cstring>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/HexManipulator.h"
#include "platform/Platform.h"

namespace devlib {
namespace {

constexpr uint8_t kCommand = 0x04;
constexpr uint8_t kRegisterBar = 0x18;
constexpr uint8_t kRomBar = 0x30;
constexpr uint32_t kRomBarEnable = 1;
constexpr uint16_t kDecodeEnables = 7;  // I/O, memory, bus master
constexpr uint32_t kPcirPointer = 0x18;
constexpr uint64_t kEndlessCounterMarginUs = 10000;
// 100 units of 10 kHz, which is 1 MHz.
constexpr int32_t kMinReferenceClock = 100;
// A counter read that comes back all ones is never taken as progress.
constexpr uint64_t kCounterGone = ~uint64_t{0};

// Little-endian 16-bit read; the caller keeps offset + 1 inside the image.
uint16_t Word(const uint8_t* image, uint32_t offset) { return static_cast<uint16_t>(image[offset] | image[offset + 1] << 8); }

// The PCI data structure of the image names the vendor and device.
bool NamesDevice(const uint8_t* image, uint16_t vendor, uint16_t device) {
  if (Word(image, 0) != 0xAA55) return false;
  const uint32_t pcir = Word(image, kPcirPointer);
  // The PCIR pointer comes from the image itself, so a structure whose vendor and device words
  // would end past the image is refused before they are read.
  if (pcir + 8 > CDevice::kRomImageSize) return false;
  return std::memcmp(image + pcir, "PCIR", 4) == 0 && Word(image, pcir + 4) == vendor &&
         Word(image, pcir + 6) == device;
}

}  // namespace

void EnableDecode(CGraphicsDevice& device) {
  // Read-modify-write, so the other command bits keep their values.
  device.WritePCIConfig16(kCommand, device.ReadPCIConfig16(kCommand) | kDecodeEnables);
}

uint64_t CopyExpansionRom(CGraphicsDevice& device, CDeviceAccess& access, uint32_t* savedRomBar) {
  *savedRomBar = device.ReadPCIConfig32(kRomBar);
  // Example: a register BAR of 0xE0100000 keeps 0xE0100000 after the mask and becomes 0xE0180000
  // after the XOR.
  const uint32_t aperture = (device.ReadPCIConfig32(kRegisterBar) & 0xFFFE0000) ^ 0x80000;
  device.WritePCIConfig32(kRomBar, aperture | kRomBarEnable);
  LogStream() << "PCI command = 0x" << HexManipulator << device.ReadPCIConfig32(kCommand) << std::endl;
  LogStream() << "PCI ROM aperture = 0x" << HexManipulator << device.ReadPCIConfig32(kRomBar) << std::endl;
  // The ROM BAR's address field starts at bit 11, so the enable bit and the other low bits are
  // dropped.
  const uint64_t romAddress = aperture & 0xFFFFF800;
  uint8_t* image = device.GetRomImage();
  access.ReadPhysicalMemory(romAddress, CDevice::kRomImageSize, image);
  device.GetDeviceData()->romImage = image;
  LogStream() << "Reading ROM = 0x" << HexManipulator << romAddress << std::endl;
  LogStream() << "ROM = 0x" << LogHex2 << int{image[0]} << ", 0x" << LogHex2 << int{image[1]} << std::endl;
  FlushLog();
  return romAddress;
}

bool HasRomSignature(CGraphicsDevice& device) {
  const uint8_t* image = device.GetRomImage();
  return image[0] == 0x55 && image[1] == 0xAA;
}

bool TakeLegacyImageIfOwn(CGraphicsDevice& device) {
  // The qualified call runs the base class's ReadROM, not an override in the device's own class.
  device.CDevice::ReadROM();
  uint8_t* image = device.GetRomImage();
  if (NamesDevice(image, device.GetVendorID(), device.GetDeviceID())) return true;
  LogStream() << "The legacy video BIOS belongs to another adapter; no image" << std::endl;
  FlushLog();
  // The whole buffer is cleared, not just the image, so HasRomSignature answers false on it
  // afterwards.
  std::fill(image, image + CDevice::kRomImageBufferSize, 0);
  device.GetDeviceData()->romImage = nullptr;
  return false;
}

bool UsableReferenceClock(int32_t referenceClock) { return referenceClock >= kMinReferenceClock; }

void DelayOnGpuClock(uint32_t microseconds, int32_t referenceClock, const std::function<uint64_t()>& capture) {
  if (microseconds == 0) return;
  // Example: a reference clock of 2700 (27 MHz) gives 27 ticks per microsecond, so a 10 µs wait
  // needs 270 ticks. Any value below 100, including a negative one, counts as one tick per
  // microsecond.
  const uint64_t ticks = uint64_t{microseconds} * static_cast<uint64_t>(std::max(referenceClock / 100, 1));
  const uint64_t giveUp =
      platform::TimerCount() + (2 * uint64_t{microseconds} + kEndlessCounterMarginUs) * platform::kTimerHz / 1000000u;
  const uint64_t start = capture();
  // A start of all ones, or an end that would wrap past 2^64, turns off the counter test and
  // leaves only the platform bound.
  const bool counting = start != kCounterGone && start + ticks > start;
  const uint64_t end = start + ticks;
  while (true) {
    if (platform::TimerCount() >= giveUp) return;
    const uint64_t now = capture();
    if (counting && now != kCounterGone && now >= end) return;
  }
}

uint32_t SettledClockCount(const std::function<uint32_t()>& read, uint32_t limit) {
  // Only bits 17-31 are kept; with a limit of 0 the first read is returned unchecked.
  uint32_t count = read() >> 17;
  for (uint32_t i = 0; i < limit; ++i) {
    const uint32_t next = read() >> 17;
    if (next == count) break;
    count = next;
  }
  return count;
}

std::string ClockSourceName(const char* name) {
  std::string text(name);
  // Example: a 4-character name gets 23 leading spaces; a name of 27 characters or more comes back
  // unchanged.
  return text.size() >= 27 ? text : std::string(27 - text.size(), ' ') + text;
}

}  // namespace devlib
