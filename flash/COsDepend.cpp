/*
 * Hardware and debug services shared by the flash engine and its drivers. Debug output, pauses and
 * delays go either to the object's own debug sink or to the global functions, depending on
 * debug_mode_. Config access goes through PciCfgTable. OpenDevice/Open map the register window and
 * the ROM window of one PCI function. On the way they may raise the memory-enable bit, copy a
 * prefetchable BAR's address into an empty ROM BAR and move that BAR away. Each original value is
 * recorded, so Close, which Open calls first and the destructor calls last, writes them back and
 * resets the state to no device.
 */
#include "flash/COsDepend.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "flash/BarRemap.h"
#include "hwaccess/Format.h"
#include "hwaccess/PciConfig.h"
#include "hwaccess/PhysicalMemory.h"
#include "platform/Platform.h"

namespace flash {
namespace {

constexpr uint16_t kCommandRegister = 0x04;
constexpr uint16_t kMemorySpaceEnable = 0x0002;
constexpr uint16_t kDeviceIdRegister = 0x02;
constexpr uint16_t kRomBarRegister = 0x30;
constexpr uint8_t kRomDecodeEnable = 0x01;
constexpr uint16_t kApertureBars[] = {0x10, 0x14, 0x18};
constexpr uint32_t kBarAddressMask = 0xFFFFFFF0;
constexpr uint32_t kBarKindMask = 0xB;  // I/O, below 1 MB, prefetchable
constexpr uint32_t kBar64Bit = 0x4;
constexpr uint32_t kPrefetchableMemory = 0x8;
constexpr uint32_t kPrefetchableHigh = 0xC0000000;
constexpr uint32_t kMovedPrefetchableLow = 0xF0000000;
constexpr uint32_t kMovedPrefetchableHigh = 0x80000000;
constexpr uint32_t kVideoBiosBase = 0xC0000;
// The span runs from 0xC0000 through the top of conventional memory inclusive, hence the +1.
constexpr uint32_t kVideoBiosSpan = kConventionalMemoryTop + 1 - kVideoBiosBase;
constexpr uint16_t kPort3B4 = 0x3B4;

// Device IDs (& 0xFFF0) whose ROM is reached without an aperture.
constexpr uint16_t kRomWithoutAperture[] = {0x4D50, 0x4D10, 0xAC00};

// Only the low 8 bits of a register offset reach config space, so 0x104 addresses 0x04.
uint8_t Register8(uint16_t reg) { return static_cast<uint8_t>(reg); }

// Copies what lies inside the window; the rest of the destination reads 255.
void CopyFromWindow(const platform::PhysWindow& window, uint32_t offset, uint8_t* destination, uint32_t length) {
  // The destination is filled with 0xFF first and only the part inside the window is copied. For
  // example, a 0x10000-byte window with offset 0xFFF0 and length 0x40 copies 0x10 bytes; the other
  // 0x30 read 0xFF.
  std::fill(destination, destination + length, 0xFF);
  if (offset >= window.size()) return;
  const auto inside = static_cast<uint32_t>(std::min<uint64_t>(length, window.size() - offset));
  window.ReadBlock(offset, destination, inside);
}

}  // namespace

COsDepend::COsDepend(const char* debugFile, uint32_t debugLevel) {
  debug_.SetFile(debugFile);
  debug_.SetThreshold(debugLevel);
  // Tokenizer trace text is routed into this object's level-1 debug output.
  tokenizer_.SetTrace([this](std::string_view text) {
    DebugPrint(1, "%.*s", static_cast<int>(text.size()), text.data());
  });
}

COsDepend::~COsDepend() { Close(); }

int16_t COsDepend::SetDebugMode(int16_t mode) {
  const int16_t previous = debug_mode_;
  debug_mode_ = mode;
  return previous;
}

uint32_t COsDepend::SetDebugLevel(uint32_t threshold) { return debug_.SetThreshold(threshold); }

void COsDepend::SetDebugFile(const char* name) { debug_.SetFile(name); }

int COsDepend::DebugPrint(uint32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int printed = 0;
  if (debug_mode_ == 1) {
    // In global mode the text is formatted once and passed as a "%s" argument, so a '%' in the
    // result is not formatted again. Empty text prints nothing and returns 0.
    const std::string text = hwaccess::FormatV(format, args);
    if (!text.empty()) printed = GlobalDebugPrint(level, "%s", text.c_str());
  } else {
    printed = debug_.Print(level, format, args);
  }
  va_end(args);
  return printed;
}

void COsDepend::DebugPause(uint32_t level) {
  if (debug_mode_ == 1) {
    GlobalDebugPause(level);
  } else {
    debug_.Pause(level);
  }
}

void COsDepend::Delay(uint32_t milliseconds) {
  if (debug_mode_ == 1) {
    GlobalDelay(milliseconds);
  } else {
    platform::DelayMilliseconds(milliseconds);
  }
}

void COsDepend::WaitMicroseconds(uint32_t microseconds) {
  // Uses the BIOS wait service (INT 15h, AH=86h), with the microsecond count split across CX:DX.
  // For example, 100000 (0x186A0) gives CX=1 and DX=0x86A0. A zero wait makes no call.
  if (microseconds == 0) return;
  platform::Registers regs;
  regs.set_ah(0x86);
  regs.ecx = microseconds >> 16;
  regs.edx = microseconds & 0xFFFF;
  platform::Int86(0x15, regs);
}

const char* COsDepend::GetToken(FILE* file) { return tokenizer_.GetToken(file); }

size_t COsDepend::ReadToken(FILE* file, char* buffer, size_t size) { return tokenizer_.ReadToken(file, buffer, size); }

int COsDepend::NextLine(FILE* file) { return tokenizer_.NextLine(file); }

uint8_t COsDepend::ReadPCI8(uint8_t bus, uint8_t devfn, uint16_t reg) {
  // The preset all-ones value is what the caller gets when the read does not store one.
  uint8_t value = 0xFF;
  PciCfgTable.Read8(bus, devfn, Register8(reg), PCICFG_AUTO, &value);
  return value;
}

uint16_t COsDepend::ReadPCI16(uint8_t bus, uint8_t devfn, uint16_t reg) {
  uint16_t value = 0xFFFF;
  PciCfgTable.Read16(bus, devfn, Register8(reg), PCICFG_AUTO, &value);
  return value;
}

uint32_t COsDepend::ReadPCI32(uint8_t bus, uint8_t devfn, uint16_t reg) {
  uint32_t value = 0xFFFFFFFF;
  PciCfgTable.Read32(bus, devfn, Register8(reg), PCICFG_AUTO, &value);
  return value;
}

int COsDepend::WritePCI8(uint8_t bus, uint8_t devfn, uint16_t reg, uint8_t value) {
  return PciCfgTable.Write8(bus, devfn, Register8(reg), PCICFG_AUTO, value);
}

int COsDepend::WritePCI16(uint8_t bus, uint8_t devfn, uint16_t reg, uint16_t value) {
  return PciCfgTable.Write16(bus, devfn, Register8(reg), PCICFG_AUTO, value);
}

int COsDepend::WritePCI32(uint8_t bus, uint8_t devfn, uint16_t reg, uint32_t value) {
  return PciCfgTable.Write32(bus, devfn, Register8(reg), PCICFG_AUTO, value);
}

uint8_t COsDepend::FindCapability(uint8_t bus, uint8_t devfn, const uint8_t* ids, uint8_t count, uint8_t skip) {
  return static_cast<uint8_t>(flash::FindCapability(bus, devfn, ids, count, skip));
}

int16_t COsDepend::CheckBARs(uint8_t bus, uint8_t devfn, int16_t remapPrefetchable, int16_t remapIo,
                             int16_t remapRegister, int16_t remapRom, int16_t trace) {
  return CheckAndRemapBARs(bus, devfn, remapPrefetchable, remapIo, remapRegister, remapRom, trace);
}

int COsDepend::OpenDevice(uint8_t bus, uint8_t devfn, int16_t open, int16_t remap, int16_t noPci, int16_t noAgp,
                          int16_t noPcie, int16_t pciOnly, int16_t pci, int16_t agp, int16_t pcie) {
  // An open flag of 0 closes instead, and the 0 that Close returns is passed back.
  if (open == 0) return Close();
  return Open(bus, devfn, remap, noPci, noAgp, noPcie, pciOnly, pci, agp, pcie);
}

int COsDepend::Open(uint8_t bus, uint8_t devfn, int16_t remap, int16_t noPci, int16_t noAgp, int16_t noPcie,
                    int16_t pciOnly, int16_t pci, int16_t agp, int16_t pcie) {
  // Any device still open is closed first, so its saved registers are written back before new ones
  // are recorded.
  Close();
  BusKind kind;
  // The BAR check runs only off bus 0 and with remap on. Its result decides whether the device
  // counts as plain PCI.
  if (bus != 0 && remap != 0) {
    const int16_t result = CheckBARs(bus, devfn, 1, 0, 1, 1, debug_.threshold() != 0 ? 1 : 0);
    if (result == kBarsRegisterUnplaced) {
      DebugPrint(1, "  register base error\n");
      return 0;
    }
    kind.plainPci = result == kBarsPlainPci;
  }
  if (kind.plainPci && noPci != 0) {
    DebugPrint(1, "skip PCI device\n");
    return 0;
  }
  if (!kind.plainPci && pciOnly != 0) {
    DebugPrint(1, "skip AGP/PCIE device\n");
    return 0;
  }
  kind.pciExpress = HasCapability(bus, devfn, kCapabilityPciExpress);
  kind.agp = HasCapability(bus, devfn, kCapabilityAgp);
  if (!PassesFilters(kind, noAgp, noPcie, pci, agp, pcie)) return 0;
  // A device reporting more than one bus kind is refused.
  if (static_cast<int>(kind.plainPci) + static_cast<int>(kind.pciExpress) + static_cast<int>(kind.agp) > 1) return 0;

  // From here on, a failure undoes what was done on this device.
  open_bus_ = bus;
  open_devfn_ = devfn;
  // If no suitable register BAR maps, Close restores what was recorded and its 0 becomes the
  // failure result.
  MapRegisterWindow(bus, devfn);
  if (!register_window_) return Close();
  prefetch_bar_ = FindPrefetchableBar(bus, devfn);
  const uint16_t deviceId = ReadPCI16(bus, devfn, kDeviceIdRegister);
  // Device IDs are compared with their low nibble cleared, so 0x4D53 matches 0x4D50. Such devices
  // return 1 without touching or mapping the ROM BAR, and IsRomMapped reports 1 for them.
  if (std::find(std::begin(kRomWithoutAperture), std::end(kRomWithoutAperture), deviceId & 0xFFF0) !=
      std::end(kRomWithoutAperture)) {
    rom_without_aperture_ = true;
    return 1;
  }
  RelocateRomBar(bus, devfn);
  if (!MapRomWindow(bus, devfn)) {
    Close();
    DebugPrint(1, "rom mapping error\n");
    return 0;
  }
  return 1;
}

bool COsDepend::PassesFilters(const BusKind& kind, int16_t noAgp, int16_t noPcie, int16_t pci, int16_t agp,
                              int16_t pcie) {
  // noAgp and noPcie exclude their kind outright. Any set pci/agp/pcie flag turns the three into
  // an allow list. For example, pcie alone refuses plain PCI and AGP and lets PCIe through, and a
  // device of no kind passes every check.
  const auto refuse = [this](const char* line) {
    DebugPrint(1, "%s", line);
    return false;
  };
  constexpr const char* kSkipPci = "skip PCI device\n";
  constexpr const char* kSkipAgp = "skip AGP device\n";
  constexpr const char* kSkipPcie = "skip PCIe device\n";
  if (kind.agp && noAgp != 0) return refuse(kSkipAgp);
  if (kind.pciExpress && noPcie != 0) return refuse(kSkipPcie);
  if (pcie != 0) {
    if (kind.plainPci && pci == 0) return refuse(kSkipPci);
    if (kind.agp && agp == 0) return refuse(kSkipAgp);
  }
  if (pci != 0) {
    if (kind.pciExpress && pcie == 0) return refuse(kSkipPcie);
    if (kind.agp && agp == 0) return refuse(kSkipAgp);
  }
  if (agp != 0) {
    if (kind.plainPci && pci == 0) return refuse(kSkipPci);
    if (kind.pciExpress && pcie == 0) return refuse(kSkipPcie);
  }
  return true;
}

bool COsDepend::HasCapability(uint8_t bus, uint8_t devfn, uint8_t id) {
  const uint8_t ids[] = {id};
  return FindCapability(bus, devfn, ids, 1, 0) != 0;
}

// The first memory BAR that is neither prefetchable nor below 1 MB and has an
// address; the search ends there whether the mapping works or not. The upper
// half of a 64-bit BAR is not a BAR of its own.
void COsDepend::MapRegisterWindow(uint8_t bus, uint8_t devfn) {
  // A mask result of 0 means memory, not below 1 MB and not prefetchable. The command register is
  // saved before memory decoding is switched on, so Close can write the old value back.
  for (size_t i = 0; i < std::size(kApertureBars); ++i) {
    const uint32_t value = ReadPCI32(bus, devfn, kApertureBars[i]);
    if ((value & kBarKindMask) == 0 && (value & kBarAddressMask) != 0) {
      register_window_ = MapPhysicalAddress(value & kBarAddressMask, kApertureSize);
      if (register_window_) {
        saved_command_ = ReadPCI16(bus, devfn, kCommandRegister);
        WritePCI16(bus, devfn, kCommandRegister, static_cast<uint16_t>(saved_command_ | kMemorySpaceEnable));
      }
      return;
    }
    // A 64-bit memory BAR also takes the next slot, so that slot is skipped. For example, a 64-bit
    // BAR at 0x10 moves the search to 0x18.
    if ((value & 1) == 0 && (value & kBar64Bit) != 0) ++i;
  }
}

uint8_t COsDepend::FindPrefetchableBar(uint8_t bus, uint8_t devfn) {
  for (size_t i = 0; i < std::size(kApertureBars); ++i) {
    const uint32_t value = ReadPCI32(bus, devfn, kApertureBars[i]);
    // Bit 2 lies outside the mask, so 32-bit and 64-bit prefetchable BARs both match. The config
    // offset is returned, with 0 meaning none.
    if ((value & kBarKindMask) == kPrefetchableMemory && (value & kBarAddressMask) != 0) {
      return static_cast<uint8_t>(kApertureBars[i]);
    }
    if ((value & 1) == 0 && (value & kBar64Bit) != 0) ++i;
  }
  return 0;
}

// An adapter whose ROM BAR holds no address gets the prefetchable BAR's
// address for its ROM, and the prefetchable BAR moves out of the way.
void COsDepend::RelocateRomBar(uint8_t bus, uint8_t devfn) {
  saved_rom_bar_ = ReadPCI32(bus, devfn, kRomBarRegister);
  // The ROM BAR is always recorded, but it is relocated only when it holds 0 and a prefetchable
  // BAR exists.
  if (saved_rom_bar_ != 0 || prefetch_bar_ == 0) return;
  saved_prefetch_bar_ = ReadPCI32(bus, devfn, prefetch_bar_);
  WritePCI32(bus, devfn, kRomBarRegister, saved_prefetch_bar_);
  // A ROM BAR that reads back 0 did not take the address; the saved prefetchable value is dropped
  // so Close does not rewrite that BAR.
  if (ReadPCI32(bus, devfn, kRomBarRegister) == 0) {
    saved_prefetch_bar_ = kNothingSaved;
    return;
  }
  // The prefetchable BAR moves to 0xF0000000 when it lay below 0xC0000000, else to 0x80000000, so
  // it no longer claims the address the ROM BAR now uses.
  WritePCI32(bus, devfn, prefetch_bar_,
             saved_prefetch_bar_ < kPrefetchableHigh ? kMovedPrefetchableLow : kMovedPrefetchableHigh);
  DebugPrint(1, "  rombase <- membase\n");
}

bool COsDepend::MapRomWindow(uint8_t bus, uint8_t devfn) {
  const uint32_t value = ReadPCI32(bus, devfn, kRomBarRegister);
  // A ROM BAR still holding 0 counts as success with no ROM window, and IsRomMapped then reports
  // 0.
  if (value == 0) return true;
  rom_window_ = MapPhysicalAddress(value & kBarAddressMask, kApertureSize);
  if (!rom_window_) return false;
  // Writing 0x01 to the low byte of the ROM BAR sets its decode-enable bit after the mapping
  // succeeds.
  WritePCI8(bus, devfn, kRomBarRegister, kRomDecodeEnable);
  return true;
}

int COsDepend::Close() {
  // With no device open there is nothing to restore.
  if (open_bus_ == kNoDevice && open_devfn_ == kNoDevice) return 0;
  UnmapPhysicalAddress(register_window_);
  UnmapPhysicalAddress(rom_window_);
  // The command register, ROM BAR and prefetchable BAR are written back only if a value was
  // recorded for each.
  if (saved_command_ != kNoCommandSaved) WritePCI16(open_bus_, open_devfn_, kCommandRegister, saved_command_);
  if (saved_rom_bar_ != kNothingSaved) WritePCI32(open_bus_, open_devfn_, kRomBarRegister, saved_rom_bar_);
  if (saved_prefetch_bar_ != kNothingSaved) WritePCI32(open_bus_, open_devfn_, prefetch_bar_, saved_prefetch_bar_);
  open_bus_ = kNoDevice;
  open_devfn_ = kNoDevice;
  register_window_ = {};
  rom_window_ = {};
  rom_without_aperture_ = false;
  prefetch_bar_ = 0;
  saved_prefetch_bar_ = kNothingSaved;
  saved_rom_bar_ = kNothingSaved;
  saved_command_ = kNoCommandSaved;
  // Close always returns 0, which lets Open return it directly as a failure.
  return 0;
}

uint32_t COsDepend::ReadRegAlt(uint32_t offset) { return ReadReg(offset); }

uint32_t COsDepend::WriteRegAlt(uint32_t offset, uint32_t value) { return WriteReg(offset, value); }

int COsDepend::IsRomMapped() { return rom_window_ || rom_without_aperture_ ? 1 : 0; }

uint8_t COsDepend::ReadRomByte(uint32_t offset) { return rom_window_.Read8(offset); }

void COsDepend::ReadRomBlock(uint32_t offset, uint8_t* destination, uint32_t length) {
  if (rom_window_) CopyFromWindow(rom_window_, offset, destination, length);
}

uint8_t COsDepend::WriteRomByte(uint32_t offset, uint8_t value) {
  return rom_window_.Write8(offset, value) ? value : 0;
}

void COsDepend::WriteRomBlock(uint32_t offset, const uint8_t* source, uint32_t length) {
  if (!rom_window_ || offset >= rom_window_.size()) return;
  // As with reads, bytes past the end of the ROM window are dropped, and an offset beyond it
  // writes nothing.
  const auto inside = static_cast<uint32_t>(std::min<uint64_t>(length, rom_window_.size() - offset));
  rom_window_.WriteBlock(offset, source, inside);
}

uint32_t COsDepend::ReadPort3B4() { return platform::In32(kPort3B4); }

void COsDepend::SetTimeout(uint32_t seconds) {
  // The deadline is in clock ticks, and IsTimedOut reports 1 only once the tick count is strictly
  // past it.
  deadline_ = platform::ClockTicks() + platform::kClockTicksPerSecond * seconds;
}

int COsDepend::IsTimedOut() { return platform::ClockTicks() > deadline_ ? 1 : 0; }

void COsDepend::ReadVideoBios(uint32_t offset, uint8_t* destination, uint32_t length) {
  // The legacy video BIOS area is mapped and unmapped on each call; bytes past its span read 0xFF.
  const platform::PhysWindow bios = MapPhysicalAddress(kVideoBiosBase, kVideoBiosSpan);
  CopyFromWindow(bios, offset, destination, length);
  UnmapPhysicalAddress(bios);
}

}  // namespace flash
