/*
 * Checks the BARs of an AGP or PCI Express adapter against the windows of the bridge above it, and
 * moves the BARs that do not fit. CheckAndRemapBARs finds the bridge and reads its windows.
 * ListBars then sizes the adapter's BARs and zeroes those outside the windows, and MarkOverlaps
 * zeroes those that collide with an earlier one. OtherDevicesRanges collects what the bus's other
 * devices decode. PlacePass writes each zeroed BAR to a free aligned slot. The vector of BarEntry
 * values is the shared state, so each step sees the needsRemap marks left by the one before.
 */
#include "flash/BarRemap.h"

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "hwaccess/Format.h"
#include "hwaccess/PciConfig.h"
#include "platform/Platform.h"

namespace flash {
namespace {

// Caps every capability walk at ten entries, so a list whose pointers loop still ends.
constexpr int kMaxCapabilities = 10;
// ListBars stops collecting once 14 entries are listed, counted over all functions together.
constexpr size_t kMaxBars = 14;
// The six base registers of a type 0 header, then its expansion-ROM BAR.
constexpr uint16_t kBarRegisters[] = {0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x30};
constexpr uint16_t kLastBaseRegister = 0x24;
constexpr uint16_t kRomBarRegister = 0x30;
// A type 1 (bridge) header keeps its ROM BAR here instead of at 0x30.
constexpr uint16_t kBridgeRomBarRegister = 0x38;
// The class and subclass word at offset 0x0A of a PCI-to-PCI bridge.
constexpr uint16_t kBridgeClass = 0x0604;

// Kinds of listed BARs: the BAR's bits 0, 1 and 3, or the ROM.
constexpr uint8_t kKindRegister = 0x0;
constexpr uint8_t kKindIo = 0x1;
constexpr uint8_t kKindPrefetchable = 0x8;
// Masking a BAR with 0xB yields at most 0xB, so this value never collides with a sized BAR's kind.
constexpr uint8_t kKindRom = 0xF;

// Each read helper starts from all ones, so a failed read looks the same as an absent device.
uint8_t Read8(uint8_t bus, uint8_t devfn, uint16_t reg) {
  uint8_t value = 0xFF;
  PciCfgTable.Read8(bus, devfn, reg, PCICFG_AUTO, &value);
  return value;
}

uint16_t Read16(uint8_t bus, uint8_t devfn, uint16_t reg) {
  uint16_t value = 0xFFFF;
  PciCfgTable.Read16(bus, devfn, reg, PCICFG_AUTO, &value);
  return value;
}

uint32_t Read32(uint8_t bus, uint8_t devfn, uint16_t reg) {
  uint32_t value = 0xFFFFFFFF;
  PciCfgTable.Read32(bus, devfn, reg, PCICFG_AUTO, &value);
  return value;
}

void Write16(uint8_t bus, uint8_t devfn, uint16_t reg, uint16_t value) {
  PciCfgTable.Write16(bus, devfn, reg, PCICFG_AUTO, value);
}

void Write32(uint8_t bus, uint8_t devfn, uint16_t reg, uint32_t value) {
  PciCfgTable.Write32(bus, devfn, reg, PCICFG_AUTO, value);
}

// An address range; limits are inclusive. Arithmetic is in 64 bits so that a
// range ending at the top of the 32-bit space never wraps.
struct Range {
  uint64_t base = 0;
  uint64_t limit = 0;

  // Truncated to 32 bits for tracing. A window that is off, such as base 0x100000 with limit
  // 0xFFFFF, gives 0.
  uint32_t size() const { return static_cast<uint32_t>(limit - base + 1); }
  bool Holds(const Range& other) const { return other.base >= base && other.limit <= limit; }
  bool Overlaps(const Range& other) const { return base <= other.limit && other.base <= limit; }
};

// The bridge's I/O, non-prefetchable memory and prefetchable memory windows, in that order.
struct BridgeWindows {
  Range io;
  Range memory;
  Range prefetchable;
};

// range is where the BAR decodes now and size is its power-of-two size. needsRemap marks a BAR
// that has been written to 0 and still awaits a place. devfn and reg locate the register that
// placement writes back.
struct BarEntry {
  Range range;
  uint64_t size = 0;
  uint8_t kind = 0;
  bool is64 = false;
  bool needsRemap = false;
  uint8_t devfn = 0;  // the function the BAR belongs to
  uint16_t reg = 0;

  // The ROM counts as memory space as well, so ConflictsWith compares it against the memory BARs.
  bool IsMemorySpace() const { return kind != kKindIo; }
};

// A printf-style callable that writes to the platform console only when it was built with on set.
class Tracer {
 public:
  explicit Tracer(bool on) : on_(on) {}
  void operator()(const char* format, ...) const __attribute__((format(printf, 2, 3)));

 private:
  bool on_;
};

void Tracer::operator()(const char* format, ...) const {
  if (!on_) return;
  va_list args;
  va_start(args, format);
  platform::ConsoleWrite(hwaccess::FormatV(format, args));
  va_end(args);
}

// Each 16-bit read at a capability gives the ID in its low byte and the next pointer in its high
// byte. A pointer of 0 ends the walk.
bool HasAgpOrPciExpress(uint8_t bus, uint8_t devfn) {
  uint8_t pointer = Read8(bus, devfn, 0x34);
  for (int i = 0; i < kMaxCapabilities && pointer != 0; ++i) {
    const uint16_t header = Read16(bus, devfn, pointer);
    const uint8_t id = static_cast<uint8_t>(header);
    if (id == kCapabilityAgp || id == kCapabilityPciExpress) return true;
    pointer = static_cast<uint8_t>(header >> 8);
  }
  return false;
}

// True for a bridge whose secondary-bus register, at offset 0x19, names the given bus.
bool IsBridgeTo(uint8_t bus, uint8_t devfn, uint8_t secondary) {
  return Read16(bus, devfn, 0x0A) == kBridgeClass && Read8(bus, devfn, 0x19) == secondary;
}

struct BridgeAddress {
  uint8_t bus;
  uint8_t devfn;
};

// Scans only buses numbered below the given bus, so bus 0 always yields nothing. Functions 1 to 7
// of a device are tried only when function 0 is itself a bridge with header-type bit 7 set. The
// first match wins.
std::optional<BridgeAddress> FindUpstreamBridge(uint8_t bus) {
  for (unsigned upstream = 0; upstream < bus; ++upstream) {
    const auto b = static_cast<uint8_t>(upstream);
    for (unsigned device = 0; device < 32; ++device) {
      const auto first = static_cast<uint8_t>(device << 3);
      if (IsBridgeTo(b, first, bus)) return BridgeAddress{b, first};
      const bool otherBridge = Read16(b, first, 0x0A) == kBridgeClass;
      if (!otherBridge || (Read8(b, first, 0x0E) & 0x80) == 0) continue;
      for (uint8_t function = 1; function < 8; ++function) {
        const auto devfn = static_cast<uint8_t>(first | function);
        if (IsBridgeTo(b, devfn, bus)) return BridgeAddress{b, devfn};
      }
    }
  }
  return std::nullopt;
}

// Bits 15:4 give base bits 31:20 and bits 31:20 give the limit, rounded up to 1 MB. For example,
// 0xE7F0E000 gives 0xE0000000 to 0xE7FFFFFF.
Range MemoryWindow(uint32_t reg) { return {(reg & 0xFFF0u) << 16, (reg & 0xFFF00000u) | 0xFFFFFu}; }

BridgeWindows ReadWindows(const BridgeAddress& bridge) {
  const uint16_t io = Read16(bridge.bus, bridge.devfn, 0x1C);
  // Offset 0x1C carries I/O base bits 15:12 in its low nibble pair and the limit in its high byte.
  // For example, 0x4030 gives 0x3000 to 0x4FFF.
  return {{static_cast<uint64_t>(io & 0xF0u) << 8, (io & 0xF000u) | 0xFFFu},
          MemoryWindow(Read32(bridge.bus, bridge.devfn, 0x20)),
          MemoryWindow(Read32(bridge.bus, bridge.devfn, 0x24))};
}

void TraceWindows(const Tracer& trace, const BridgeWindows& windows) {
  trace("  IO: %04X-%04X (size = 0x%X)\n", static_cast<unsigned>(windows.io.base),
        static_cast<unsigned>(windows.io.limit), windows.io.size());
  trace("  REG: %08X-%08X (size = 0x%X)\n", static_cast<unsigned>(windows.memory.base),
        static_cast<unsigned>(windows.memory.limit), windows.memory.size());
  trace("  MEM: %08X-%08X (size = 0x%X)\n", static_cast<unsigned>(windows.prefetchable.base),
        static_cast<unsigned>(windows.prefetchable.limit), windows.prefetchable.size());
}

// An I/O BAR must fit the I/O window. Any memory kind, ROM included, may fit either memory window.
bool InsideWindows(const BarEntry& entry, const BridgeWindows& windows) {
  if (entry.kind == kKindIo) return windows.io.Holds(entry.range);
  return windows.memory.Holds(entry.range) || windows.prefetchable.Holds(entry.range);
}

// Kinds 0, 1, 8 and the ROM are listed. A BAR with bit 1 set gives 0x2 or 0xA, and an I/O BAR with
// address bit 3 set gives 0x9, so both are skipped.
bool IsListedKind(uint8_t kind) {
  return kind == kKindRegister || kind == kKindIo || kind == kKindPrefetchable || kind == kKindRom;
}

// Sizes one BAR with the probe value (the value is put back) and describes
// it; nothing when the BAR is absent or of a kind that is not listed.
std::optional<BarEntry> SizeBar(uint8_t bus, uint8_t devfn, uint16_t reg, uint32_t probe = 0xFFFFFFFF) {
  // The original value goes back before the mask is judged, so even an absent BAR is left as it
  // was.
  const uint32_t value = Read32(bus, devfn, reg);
  Write32(bus, devfn, reg, probe);
  const uint32_t mask = Read32(bus, devfn, reg) & 0xFFFFFFF0u;
  Write32(bus, devfn, reg, value);
  if (mask == 0) return std::nullopt;
  BarEntry entry;
  entry.kind = reg == kRomBarRegister ? kKindRom : static_cast<uint8_t>(value & 0xB);
  if (!IsListedKind(entry.kind)) return std::nullopt;
  // The lowest writable bit is the size. A mask of 0xFFF00000 gives ~mask + 1 = 0x00100000, which
  // is 1 MB.
  entry.size = mask & (~mask + 1);
  // size is 64-bit, so the limit is computed without wrapping at 4 GB.
  entry.range = {value & 0xFFFFFFF0u, (value & 0xFFFFFFF0u) + entry.size - 1};
  // Bit 2 marks a 64-bit memory BAR; in an I/O BAR it is an address bit.
  entry.is64 = entry.kind != kKindRom && entry.kind != kKindIo && (value & 0x4) != 0;
  entry.devfn = devfn;
  entry.reg = reg;
  return entry;
}

std::vector<BarEntry> ListBars(uint8_t bus, uint8_t devfn, bool multiFunction, const BridgeWindows& windows) {
  std::vector<BarEntry> list;
  const int functions = multiFunction ? 8 : 1;
  for (int function = 0; function < functions; ++function) {
    const auto fn = static_cast<uint8_t>((devfn & 0xF8) | function);
    // A function that reads all ones at offset 0 is absent and is skipped.
    if (Read32(bus, fn, 0x00) == 0xFFFFFFFF) continue;
    bool upperHalf = false;
    for (uint16_t reg : kBarRegisters) {
      // Returns at once when the cap is reached, so the remaining registers and functions are not
      // sized or zeroed.
      if (list.size() == kMaxBars) return list;
      if (upperHalf) {
        upperHalf = false;
        continue;
      }
      std::optional<BarEntry> entry = SizeBar(bus, fn, reg);
      if (!entry) continue;
      entry->needsRemap = !InsideWindows(*entry, windows);
      // A BAR outside the windows is written to 0 here, before any remap flag is consulted.
      if (entry->needsRemap) Write32(bus, fn, reg, 0);
      // The upper half of every 64-bit BAR is zeroed and skipped on the next iteration, so the BAR
      // decodes below 4 GB whether or not it moves.
      if (entry->is64 && reg + 4 <= kLastBaseRegister) {
        Write32(bus, fn, static_cast<uint16_t>(reg + 4), 0);
        upperHalf = true;
      }
      list.push_back(*entry);
    }
  }
  return list;
}

// Earlier entries win: an entry that overlaps any still-placed earlier entry is marked and zeroed.
// The test is on the address numbers alone, whatever the kinds.
void MarkOverlaps(uint8_t bus, std::vector<BarEntry>& list) {
  for (size_t i = 1; i < list.size(); ++i) {
    if (list[i].needsRemap) continue;
    for (size_t j = 0; j < i; ++j) {
      if (list[j].needsRemap || !list[i].range.Overlaps(list[j].range)) continue;
      list[i].needsRemap = true;
      Write32(bus, list[i].devfn, list[i].reg, 0);
      break;
    }
  }
}

// Every kind other than the three named ones prints as ROM.
const char* KindLabel(uint8_t kind) {
  switch (kind) {
    case kKindIo:
      return "IO";
    case kKindRegister:
      return "REG";
    case kKindPrefetchable:
      return "MEM";
    default:
      return "ROM";
  }
}

void TraceBars(const Tracer& trace, const std::vector<BarEntry>& list) {
  trace("Current BARs\n");
  for (const BarEntry& entry : list) {
    const auto base = static_cast<unsigned>(entry.range.base);
    const auto limit = static_cast<unsigned>(entry.range.limit);
    const auto size = static_cast<unsigned>(entry.size);
    if (entry.kind == kKindIo) {
      trace("  IO: %04X-%04X (size = 0x%X)", base, limit, size);
    } else {
      trace("  %s: %08X-%08X (size = 0x%X)", KindLabel(entry.kind), base, limit, size);
    }
    trace(entry.needsRemap ? " (need remap)\n" : "\n");
  }
}

// The address ranges that the other devices on the adapter's bus decode or
// forward: the assigned BARs and ROM BARs of every function of every other
// device, and the windows of the bridges among them. A place given to one of
// the adapter's BARs must stay clear of them all, or two devices would
// answer at one address.
void AddRange(std::vector<BarEntry>& ranges, uint64_t base, uint64_t limit, uint8_t kind) {
  if (base == 0 || base > limit) return;  // unassigned, or a window that is off
  BarEntry entry;
  entry.range = {base, limit};
  // The size is not a power of two here. These entries only serve as obstacles for ConflictsWith.
  entry.size = limit - base + 1;
  entry.kind = kind;
  ranges.push_back(entry);
}

// Another device goes on working: its decoding is off while its BARs are
// sized, and its ROM is never switched on by the probe.
void AddFunctionRanges(uint8_t bus, uint8_t fn, std::vector<BarEntry>& ranges) {
  constexpr uint16_t kCommandRegister = 0x04;
  constexpr uint16_t kDecodeBits = 0x3;  // I/O and memory space
  constexpr uint32_t kRomProbe = 0xFFFFFFFE;
  const uint16_t command = Read16(bus, fn, kCommandRegister);
  Write16(bus, fn, kCommandRegister, static_cast<uint16_t>(command & ~kDecodeBits));
  // Header type 1, with the multi-function bit masked off, marks a bridge. A bridge has only the
  // two BARs at 0x10 and 0x14.
  const bool bridge = (Read8(bus, fn, 0x0E) & 0x7F) == 1;
  const uint16_t lastBar = bridge ? 0x14 : kLastBaseRegister;
  bool upperHalf = false;
  for (uint16_t reg = 0x10; reg <= lastBar; reg = static_cast<uint16_t>(reg + 4)) {
    // std::exchange reads the flag and clears it, so only the one register after a 64-bit BAR is
    // skipped.
    if (std::exchange(upperHalf, false)) continue;
    if (const std::optional<BarEntry> bar = SizeBar(bus, fn, reg)) {
      AddRange(ranges, bar->range.base, bar->range.limit, bar->kind);
      upperHalf = bar->is64;
    }
  }
  // The ROM probe leaves bit 0 clear, so sizing never turns on ROM decoding.
  if (const std::optional<BarEntry> rom =
          SizeBar(bus, fn, bridge ? kBridgeRomBarRegister : kRomBarRegister, kRomProbe)) {
    AddRange(ranges, rom->range.base, rom->range.limit, kKindRom);
  }
  // The command register gets its saved value back only after every BAR has been restored by
  // SizeBar.
  Write16(bus, fn, kCommandRegister, command);
  if (!bridge) return;
  const BridgeWindows windows = ReadWindows({bus, fn});
  AddRange(ranges, windows.io.base, windows.io.limit, kKindIo);
  AddRange(ranges, windows.memory.base, windows.memory.limit, kKindRegister);
  AddRange(ranges, windows.prefetchable.base, windows.prefetchable.limit, kKindPrefetchable);
}

std::vector<BarEntry> OtherDevicesRanges(uint8_t bus, uint8_t devfn) {
  std::vector<BarEntry> ranges;
  for (unsigned device = 0; device < 32; ++device) {
    const auto first = static_cast<uint8_t>(device << 3);
    // Every function of the adapter's own device is excluded by comparing device numbers.
    if (first == (devfn & 0xF8) || Read32(bus, first, 0x00) == 0xFFFFFFFF) continue;
    const int functions = (Read8(bus, first, 0x0E) & 0x80) != 0 ? 8 : 1;
    for (int function = 0; function < functions; ++function) {
      const auto fn = static_cast<uint8_t>(first | function);
      if (Read32(bus, fn, 0x00) != 0xFFFFFFFF) AddFunctionRanges(bus, fn, ranges);
    }
  }
  return ranges;
}

// The entry being placed and entries still unplaced are skipped, because their ranges describe
// where they used to decode. Only ranges in the same address space can conflict.
bool ConflictsWith(const std::vector<BarEntry>& list, const BarEntry& placing, const Range& candidate) {
  for (const BarEntry& other : list) {
    if (&other == &placing || other.needsRemap) continue;
    if (other.IsMemorySpace() != placing.IsMemorySpace()) continue;
    if (other.range.Overlaps(candidate)) return true;
  }
  return false;
}

// One placement pass: every entry of the given kinds that needs a place gets
// the first naturally aligned range of the window that no placed BAR of the
// adapter and nothing of another device in the same address space overlaps.
void PlacePass(uint8_t bus, std::vector<BarEntry>& list, const std::vector<BarEntry>& others, uint8_t kind,
               uint8_t otherKind, const Range& window, const Tracer& trace, const char* format) {
  for (BarEntry& entry : list) {
    if (!entry.needsRemap || (entry.kind != kind && entry.kind != otherKind)) continue;
    // Rounds the window base up to a multiple of the size. For a base of 0xE0100000 and a size of
    // 0x1000000, (0xE0100000 + 0xFFFFFF) / 0x1000000 = 0xE1, so the first candidate is 0xE1000000.
    for (uint64_t candidate = (window.base + entry.size - 1) / entry.size * entry.size;
         candidate + entry.size - 1 <= window.limit; candidate += entry.size) {
      const Range range{candidate, candidate + entry.size - 1};
      if (ConflictsWith(list, entry, range) || ConflictsWith(others, entry, range)) continue;
      entry.range = range;
      // Once placed, the entry becomes an obstacle for the entries that follow it in the same pass
      // and in later passes.
      entry.needsRemap = false;
      // Only the low dword is written, and for the ROM bit 0 stays clear, so ROM decoding stays
      // off.
      Write32(bus, entry.devfn, entry.reg, static_cast<uint32_t>(candidate));
      trace(format, entry.reg, static_cast<unsigned>(candidate));
      break;
    }
  }
}

bool StillNeeds(const std::vector<BarEntry>& list, uint8_t kind) {
  for (const BarEntry& entry : list) {
    if (entry.needsRemap && entry.kind == kind) return true;
  }
  return false;
}

// When several kinds are left unplaced, the first in the order register, ROM, prefetchable, I/O
// decides the result.
int16_t ResultOf(const std::vector<BarEntry>& list) {
  if (StillNeeds(list, kKindRegister)) return kBarsRegisterUnplaced;
  if (StillNeeds(list, kKindRom)) return kBarsRomUnplaced;
  if (StillNeeds(list, kKindPrefetchable)) return kBarsPrefetchUnplaced;
  if (StillNeeds(list, kKindIo)) return kBarsIoUnplaced;
  return kBarsInWindows;
}

}  // namespace

int FindCapability(uint8_t bus, uint8_t devfn, const uint8_t* ids, uint8_t count, uint8_t skip) {
  // Bus 0xFF, a null ID list or an empty ID list gives 0 without reading anything.
  if (bus == 0xFF || ids == nullptr || count == 0) return 0;
  uint8_t pointer = 0xFF;
  if (PciCfgTable.Read8(bus, devfn, 0x34, PCICFG_AUTO, &pointer) != kPciCfgSuccess) return 0;
  for (int i = 0; i < kMaxCapabilities && pointer != 0; ++i) {
    // A pointer of 0xFF is what an absent function reads as, so the walk stops with 0.
    if (pointer == 0xFF) return 0;
    const uint8_t id = Read8(bus, devfn, pointer);
    bool listed = false;
    for (uint8_t k = 0; k < count; ++k) listed = listed || ids[k] == id;
    if (listed) {
      if (skip == 0) return pointer;
      --skip;
    }
    // Here the next pointer is read as its own byte at pointer + 1, unlike the 16-bit read in
    // HasAgpOrPciExpress.
    pointer = Read8(bus, devfn, static_cast<uint16_t>(pointer + 1));
  }
  return 0;
}

// The remap flags gate only the placement passes. ListBars and MarkOverlaps have already zeroed
// every BAR outside the windows or overlapping another, so with all flags 0 those BARs stay at 0
// and the result names them.
int16_t CheckAndRemapBARs(uint8_t bus, uint8_t devfn, int16_t remapPrefetchable, int16_t remapIo,
                          int16_t remapRegister, int16_t remapRom, int16_t trace) {
  const Tracer print(trace != 0);
  if (!HasAgpOrPciExpress(bus, devfn)) {
    print("AGP or PCIE cap not detected\n");
    return kBarsPlainPci;
  }
  print("AGP or PCIE cap detected at bn=%02X dn=%02X\n", bus, devfn);
  const bool multiFunction = (Read8(bus, devfn, 0x0E) & 0x80) != 0;
  print(multiFunction ? "Multi-function device\n" : "Single-function device\n");

  const std::optional<BridgeAddress> bridge = FindUpstreamBridge(bus);
  if (!bridge) {
    print("Corresponding AGP bridge not found\n");
    return kBarsNoBridge;
  }
  print("Corresponding AGP bridge found at bn=%02X dn=%02X\n", bridge->bus, bridge->devfn);
  const BridgeWindows windows = ReadWindows(*bridge);
  TraceWindows(print, windows);

  std::vector<BarEntry> list = ListBars(bus, devfn, multiFunction, windows);
  MarkOverlaps(bus, list);
  TraceBars(print, list);

  // Collected after the adapter's BARs are settled. The other devices' decoding is paused only
  // while their BARs are sized.
  const std::vector<BarEntry> others = OtherDevicesRanges(bus, devfn);
  if (remapIo != 0) PlacePass(bus, list, others, kKindIo, kKindIo, windows.io, print, "IO%X remapped to %04X\n");
  if (remapPrefetchable != 0) {
    PlacePass(bus, list, others, kKindPrefetchable, kKindPrefetchable, windows.prefetchable, print,
              "MEM%X remapped to %08X\n");
  }
  // Register BARs and the ROM share the non-prefetchable window, so either flag places both kinds
  // in one pass.
  if (remapRegister != 0 || remapRom != 0) {
    PlacePass(bus, list, others, kKindRegister, kKindRom, windows.memory, print, "REG/ROM%X remapped to %08X\n");
  }
  return ResultOf(list);
}

}  // namespace flash
