/*
 * Carries out the configuration accesses of CPCIDevice and its two header-type subclasses by
 * calling the platform service through member-function pointers at the function's bus, device and
 * function numbers. The header getters read a whole dword at a fixed offset and cut out a field. A
 * setter whose register shares a dword reads that dword first, so the other part is written back
 * unchanged or, for the status register, as 0. The type 0 constructor records the BARs once, while
 * GetBarSize probes the live BARs again on every call. The type 1 code handles the bridge's bus
 * numbers, window registers and secondary bus reset.
 */
#include "devlib/core/CPCIDevice.h"

#include "devlib/core/CPlatformService.h"

namespace devlib {
namespace {

constexpr uint16_t kCommand = 0x04;
constexpr uint16_t kFirstBar = 0x10;
// The primary, secondary and subordinate bus numbers are bytes 0, 1 and 2 of this dword.
constexpr uint16_t kPrimaryBus = 0x18;
constexpr uint16_t kMemoryBase = 0x20;
constexpr uint16_t kMemoryLimit = 0x22;
constexpr uint16_t kPrefetchableBase = 0x24;
constexpr uint16_t kPrefetchableLimit = 0x26;
constexpr uint16_t kPrefetchableBaseUpper = 0x28;
constexpr uint16_t kPrefetchableLimitUpper = 0x2C;
// The dword at 0x3C holds the interrupt line and pin in its low half and the bridge control
// register in its high half.
constexpr uint16_t kInterruptLine = 0x3C;
// Secondary bus reset is bit 6 of bridge control.
constexpr uint16_t kSecondaryBusReset = 1u << 6;
constexpr uint32_t kResetMilliseconds = 30;

// The status register's error bits clear when written with 1.
constexpr uint32_t kStatusHalf = 0xFFFF0000u;

// Shifts, then masks: Field(0x12345678, 16, 0xFFFF) gives 0x1234.
uint32_t Field(uint32_t dword, int shift, uint32_t mask) { return (dword >> shift) & mask; }

// value & (~value + 1) keeps only the lowest set bit, so 0xFFFFF000 gives 0x1000. Zero gives 1,
// which is below every BAR minimum, so an empty read-back never counts as a BAR.
uint64_t LowestSetBit(uint64_t value) { return value == 0 ? 1 : value & (~value + 1); }

}  // namespace

CPCIDevice::CPCIDevice(uint8_t bus, uint8_t device, uint8_t function)
    : CPCIDevice(bus, device, function, "GENERIC_PCI_DEVICE") {}

// The service is fetched once here, and every configuration access goes through it.
CPCIDevice::CPCIDevice(uint8_t bus, uint8_t device, uint8_t function, const char* typeName)
    : bus_(bus), device_(device), function_(function), typeName_(typeName), service_(GetPlatformService()) {}

template <typename Value, typename Read>
Value CPCIDevice::ReadConfig(Read read, uint16_t offset) const {
  // Preset to all ones, and the service's result is dropped. A read the service does not fill
  // therefore returns all ones, which IsPresent takes as no device (device ID 0xFFFF).
  auto value = static_cast<Value>(~Value{0});
  (service_->*read)(bus_, device_, function_, offset, &value);
  return value;
}

template <typename Value, typename Write>
void CPCIDevice::WriteConfig(Write write, uint16_t offset, Value value) const {
  (service_->*write)(bus_, device_, function_, offset, value);
}

uint32_t CPCIDevice::ReadConfigDword(uint16_t offset) const {
  return ReadConfig<uint32_t>(&CPlatformService::ReadPCIConfigDword, offset);
}
void CPCIDevice::WriteConfigDword(uint16_t offset, uint32_t value) const {
  WriteConfig(&CPlatformService::WritePCIConfigDword, offset, value);
}
uint16_t CPCIDevice::ReadConfigWord(uint16_t offset) const {
  return ReadConfig<uint16_t>(&CPlatformService::ReadPCIConfigWord, offset);
}
void CPCIDevice::WriteConfigWord(uint16_t offset, uint16_t value) const {
  WriteConfig(&CPlatformService::WritePCIConfigWord, offset, value);
}
uint8_t CPCIDevice::ReadConfigByte(uint16_t offset) const {
  return ReadConfig<uint8_t>(&CPlatformService::ReadPCIConfigByte, offset);
}
void CPCIDevice::WriteConfigByte(uint16_t offset, uint8_t value) const {
  WriteConfig(&CPlatformService::WritePCIConfigByte, offset, value);
}

uint64_t CPCIDevice::ReadConfigQword(uint16_t offset) const {
  // The dword at offset + 4 becomes bits 32-63; the dword at offset becomes bits 0-31.
  return uint64_t{ReadConfigDword(static_cast<uint16_t>(offset + 4))} << 32 | ReadConfigDword(offset);
}

void CPCIDevice::WriteConfigQword(uint16_t offset, uint64_t value) const {
  // The low dword is written first, then the upper one.
  WriteConfigDword(offset, static_cast<uint32_t>(value));
  WriteConfigDword(static_cast<uint16_t>(offset + 4), static_cast<uint32_t>(value >> 32));
}

void CPCIDevice::SaveConfigSpace() {
  // 64 dwords cover bytes 0x00-0xFF, the part of configuration space the service reaches.
  for (int i = 0; i < kConfigDwords; ++i) configShadow_[i] = ReadConfigDword(static_cast<uint16_t>(4 * i));
}

void CPCIDevice::RestoreConfigSpace() const {
  // Writes go in ascending offset order, so the command register (offset 4) is written back before
  // the BARs at 0x10 onward.
  for (int i = 0; i < kConfigDwords; ++i) WriteConfigDword(static_cast<uint16_t>(4 * i), configShadow_[i]);
}

uint16_t CPCIDevice::GetVendorID() const { return static_cast<uint16_t>(Field(ReadConfigDword(0x00), 0, 0xFFFF)); }
uint16_t CPCIDevice::GetDeviceID() const { return static_cast<uint16_t>(Field(ReadConfigDword(0x00), 16, 0xFFFF)); }
uint16_t CPCIDevice::GetCommand() const { return static_cast<uint16_t>(Field(ReadConfigDword(kCommand), 0, 0xFFFF)); }
uint8_t CPCIDevice::GetProgIf() const { return static_cast<uint8_t>(Field(ReadConfigDword(0x08), 8, 0xFF)); }
uint8_t CPCIDevice::GetSubClass() const { return static_cast<uint8_t>(Field(ReadConfigDword(0x08), 16, 0xFF)); }
uint8_t CPCIDevice::GetBaseClass() const { return static_cast<uint8_t>(Field(ReadConfigDword(0x08), 24, 0xFF)); }
// The 0x7F mask drops bit 7 of the header type byte (bit 23 of the dword), the multi-function flag
// that IsMultiFunction reads.
uint8_t CPCIDevice::GetHeaderType() const { return static_cast<uint8_t>(Field(ReadConfigDword(0x0C), 16, 0x7F)); }
bool CPCIDevice::IsMultiFunction() const { return Field(ReadConfigDword(0x0C), 23, 1) != 0; }

void CPCIDevice::SetCommandBit(int bit, bool on) const {
  // Clearing the status half makes the write carry 0 in every status bit, so no pending error bit,
  // which clears on 1, is lost.
  uint32_t dword = ReadConfigDword(kCommand) & ~kStatusHalf;
  dword = on ? dword | 1u << bit : dword & ~(1u << bit);
  WriteConfigDword(kCommand, dword);
}

bool CPCIDevice::GetCommandBit(int bit) const { return Field(ReadConfigDword(kCommand), bit, 1) != 0; }

CPCIDeviceType0::CPCIDeviceType0(uint8_t bus, uint8_t device, uint8_t function)
    : CPCIDevice(bus, device, function, "PCI_DEVICE_TYPE_0") {
  for (int i = 0; i < kBarCount; ++i) {
    const auto offset = static_cast<uint16_t>(kFirstBar + 4 * i);
    const uint32_t value = ReadConfigDword(offset);
    // Bit 0 set marks an I/O BAR. Otherwise, bits 2:1 equal to 2 mark a 64-bit memory BAR.
    if ((value & 1) != 0) {
      barValue_[barCount_] = value;
    } else if (((value >> 1) & 3) == 2) {
      // The next BAR is the upper half. For example, 0xF000000C at 0x10 has type bits 2, so the
      // dword at 0x14 is joined above it, ++i skips 0x14 as a BAR of its own, and the recorded
      // offset is 0x10.
      barValue_[barCount_] = uint64_t{ReadConfigDword(static_cast<uint16_t>(offset + 4))} << 32 | value;
      ++i;
    } else if (value != 0) {
      barValue_[barCount_] = value;
    } else {
      // A zero BAR is not recorded and does not advance barCount_.
      continue;
    }
    barOffset_[barCount_++] = offset;
  }
  for (uint32_t i = 0; i < barCount_; ++i) {
    Service().Print("VALID_BAR %d : BAR = 0x%016llX, offset = 0x%08X\n", static_cast<int>(i),
                    static_cast<unsigned long long>(barValue_[i]), barOffset_[i]);
  }
}

uint64_t CPCIDeviceType0::GetBarSize(uint32_t n) const {
  constexpr uint64_t kFourGigabytes = uint64_t{1} << 32;
  // Starts at 128. The first I/O BAR drops it to 4, and it stays 4 for every later BAR and for the
  // fallback result.
  uint64_t minimum = 128;
  uint32_t counted = 0;
  for (int i = 0; i < kBarCount; ++i) {
    const auto offset = static_cast<uint16_t>(kFirstBar + 4 * i);
    const auto upper = static_cast<uint16_t>(offset + 4);
    const uint32_t saved = ReadConfigDword(offset);
    const bool io = (saved & 1) != 0;
    // The probe keeps the low flag bits at 0 (2 bits for I/O, 7 for memory), so the lowest set bit
    // of the read-back is the size.
    const uint32_t probe = io ? 0xFFFFFFFCu : 0xFFFFFF80u;
    if (io) minimum = 4;
    uint64_t size;
    bool counts;
    if (!io && ((saved >> 1) & 3) == 2) {
      const uint32_t savedUpper = ReadConfigDword(upper);
      // Both halves are probed and then restored in turn, so the BAR holds its old address again
      // afterwards.
      WriteConfigDword(offset, probe);
      WriteConfigDword(upper, 0xFFFFFFFF);
      const uint64_t readBack = uint64_t{ReadConfigDword(upper)} << 32 | (ReadConfigDword(offset) & probe);
      WriteConfigDword(offset, saved);
      WriteConfigDword(upper, savedUpper);
      Service().Print("AP_SIZE = 0x%016llX\n", static_cast<unsigned long long>(readBack));
      // For example, a read-back of 0xFFFFFFFF_F0000000 gives 0x10000000, which is 256 MB.
      size = LowestSetBit(readBack);
      counts = size >= minimum || size >= kFourGigabytes;
      ++i;
    } else {
      WriteConfigDword(offset, probe);
      const uint32_t readBack = ReadConfigDword(offset);
      WriteConfigDword(offset, saved);
      // For example, a memory BAR reading back 0xFFFFF000 sizes to 0x1000 (4 KB). One reading back
      // 0 sizes to 1 and does not count.
      size = LowestSetBit(readBack & probe);
      counts = size >= minimum;
    }
    if (!counts) continue;
    // n counts only BARs that pass the test, not BAR slots. If slot 0 fails the test, n = 0 gives
    // slot 1's size.
    if (counted == n) return size;
    ++counted;
  }
  return minimum;
}

CPCIDeviceType1::CPCIDeviceType1(uint8_t bus, uint8_t device, uint8_t function)
    : CPCIDevice(bus, device, function, "PCI_DEVICE_TYPE_1") {}

uint8_t CPCIDeviceType1::GetPrimaryBus() const {
  return static_cast<uint8_t>(Field(ReadConfigDword(kPrimaryBus), 0, 0xFF));
}

uint8_t CPCIDeviceType1::GetSecondaryBus() const {
  return static_cast<uint8_t>(Field(ReadConfigDword(kPrimaryBus), 8, 0xFF));
}

uint8_t CPCIDeviceType1::GetSubordinateBus() const {
  return static_cast<uint8_t>(Field(ReadConfigDword(kPrimaryBus), 16, 0xFF));
}

uint16_t CPCIDeviceType1::GetBridgeControl() const {
  return static_cast<uint16_t>(Field(ReadConfigDword(kInterruptLine), 16, 0xFFFF));
}

void CPCIDeviceType1::SetBridgeControl(uint16_t value) const {
  // The read-modify-write keeps the interrupt line and pin in the low half.
  WriteConfigDword(kInterruptLine, uint32_t{value} << 16 | (ReadConfigDword(kInterruptLine) & 0xFFFF));
}

// Word bits 15:4 are address bits 31:20, so a word of 0x1230 gives a base of 0x12300000.
uint32_t CPCIDeviceType1::GetMemoryBase() const { return uint32_t{ReadConfigWord(kMemoryBase) & 0xFFF0u} << 16; }

uint32_t CPCIDeviceType1::GetMemoryLimit() const {
  // The limit's low 20 bits read as all ones, so 0x1230 gives 0x123FFFFF: the window ends on the
  // last byte of its 1 MB block.
  return uint32_t{ReadConfigWord(kMemoryLimit) & 0xFFF0u} << 16 | 0xFFFFF;
}

int CPCIDeviceType1::SetMemoryBase(uint32_t address) const {
  // Address bits below 20 are dropped, so 0x12345678 writes 0x1230. The result is always 1.
  WriteConfigWord(kMemoryBase, static_cast<uint16_t>((address >> 16) & 0xFFF0));
  return 1;
}

int CPCIDeviceType1::SetMemoryLimit(uint32_t address) const {
  WriteConfigWord(kMemoryLimit, static_cast<uint16_t>((address >> 16) & 0xFFF0));
  return 1;
}

uint64_t CPCIDeviceType1::GetPrefetchableBase() const {
  return ReadPrefetchable(kPrefetchableBase, kPrefetchableBaseUpper, 0);
}

uint64_t CPCIDeviceType1::GetPrefetchableLimit() const {
  return ReadPrefetchable(kPrefetchableLimit, kPrefetchableLimitUpper, 0xFFFFF);
}

int CPCIDeviceType1::SetPrefetchableBase(uint64_t address) const {
  WritePrefetchable(kPrefetchableBase, kPrefetchableBaseUpper, address);
  return 1;
}

int CPCIDeviceType1::SetPrefetchableLimit(uint64_t address) const {
  WritePrefetchable(kPrefetchableLimit, kPrefetchableLimitUpper, address);
  return 1;
}

uint64_t CPCIDeviceType1::ReadPrefetchable(uint16_t offset, uint16_t upper, uint64_t low) const {
  const uint16_t word = ReadConfigWord(offset);
  // For example, word 0x2001 with an upper dword of 1 gives 0x1_20000000 before low is added.
  uint64_t address = uint64_t{word & 0xFFF0u} << 16 | low;
  if ((word & 1) != 0) address |= uint64_t{ReadConfigDword(upper)} << 32;
  return address;
}

void CPCIDeviceType1::WritePrefetchable(uint16_t offset, uint16_t upper, uint64_t address) const {
  auto word = static_cast<uint16_t>((address >> 16) & 0xFFF0);
  // The upper dword and bit 0 are written only for an address above 4 GB. Below that, the upper
  // dword keeps its old value.
  if ((address >> 32) != 0) {
    word |= 1;
    WriteConfigDword(upper, static_cast<uint32_t>(address >> 32));
  }
  WriteConfigWord(offset, word);
}

bool CPCIDeviceType1::ResetSecondaryBus() const {
  // Sets the reset bit and holds it for kResetMilliseconds. Bridge control is read back before the
  // bit is cleared, so the result tells whether the hardware kept the bit. The second delay lets
  // the bus settle.
  SetBridgeControl(GetBridgeControl() | kSecondaryBusReset);
  Service().Delay(kResetMilliseconds);
  const uint16_t control = GetBridgeControl();
  SetBridgeControl(control & ~kSecondaryBusReset);
  Service().Delay(kResetMilliseconds);
  return (control & kSecondaryBusReset) != 0;
}

}  // namespace devlib
