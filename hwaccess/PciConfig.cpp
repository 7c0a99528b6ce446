/*
 * Reads and writes PCI configuration registers by one of three mechanisms: the 0xCF8/0xCFC ports,
 * ECAM memory windows, or BIOS interrupt 0x1A. Each public call resolves a mechanism and
 * dispatches through kMechanisms. An automatic choice sends registers above 0xFF to ECAM and all
 * others to the detected mechanism. The detected mechanism and the ECAM base live in one
 * process-wide state that PciCfgReset clears, and the ECAM base comes from an ACPI MCFG search or
 * a default. With PciCfgSplitDword set, 32-bit accesses become two 16-bit accesses through
 * PciCfgTable.
 */
#include "hwaccess/PciConfig.h"

#include <cctype>
#include <vector>

#include "hwaccess/PhysicalMemory.h"
#include "platform/Platform.h"

// When 1, PciCfgRead32 and PciCfgWrite32 split each access into two 16-bit ones.
uint16_t PciCfgSplitDword = 0;

namespace {

// A mechanism of 0 means not yet detected and an ecam_base of 0 means not yet known, so zeroing
// the whole struct makes both be looked up again.
struct PciCfgState {
  int mechanism = 0;
  uint32_t ecam_base = 0;
  int ecam_from_acpi = 0;
};

PciCfgState& State() {
  static PciCfgState state;
  return state;
}

constexpr uint16_t kConfigAddressPort = 0xCF8;
constexpr uint16_t kConfigDataPort = 0xCFC;
constexpr uint32_t kAcpiSearchStart = 0xE0000;
constexpr uint32_t kAcpiSearchEnd = 0xFFFF0;
constexpr uint32_t kAcpiMapSize = 0x20000;
constexpr uint32_t kSdtHeaderSize = 36;
constexpr uint32_t kMcfgBaseOffset = 44;

// Width 4 is special-cased because shifting 1u by 32 is undefined. Width 1 gives 0xFF and width 2
// gives 0xFFFF.
uint32_t AllOnes(int width) { return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

// Mechanism 1 and the BIOS keep only the low 8 bits of reg, so an automatic access to an extended
// register such as 0x104 must use ECAM.
int Resolve(uint16_t reg, int mechanism) {
  if (mechanism != PCICFG_AUTO) return mechanism;
  return (reg & 0xFF00) != 0 ? PCICFG_ECAM : PciCfgDetectMechanism();
}

// For example, bus 1, devfn 0 and reg 0x2E give 0x8001002C, because the register is aligned down
// to its dword.
uint32_t Mechanism1Address(uint8_t bus, uint8_t devfn, uint16_t reg) {
  return 0x80000000u | uint32_t{bus} << 16 | uint32_t{devfn} << 8 | (reg & 0xFCu);
}

// A narrower access reads the data port at the register's byte within the dword. For example, reg
// 0x0E with width 2 uses port 0xCFE.
uint16_t Mechanism1DataPort(uint16_t reg, int width) {
  return static_cast<uint16_t>(kConfigDataPort + (width == 4 ? 0 : (reg & 3)));
}

int Mechanism1Read(uint8_t bus, uint8_t devfn, uint16_t reg, int width, uint32_t* result) {
  // The address must be written first, because the data port serves the dword the address port
  // selected. This path reports success whatever value comes back.
  platform::Out32(kConfigAddressPort, Mechanism1Address(bus, devfn, reg));
  *result = platform::Current().PortIn(Mechanism1DataPort(reg, width), width);
  return kPciCfgSuccess;
}

int Mechanism1Write(uint8_t bus, uint8_t devfn, uint16_t reg, int width, uint32_t value) {
  platform::Out32(kConfigAddressPort, Mechanism1Address(bus, devfn, reg));
  platform::Current().PortOut(Mechanism1DataPort(reg, width), value, width);
  return kPciCfgSuccess;
}

// Bus, device/function and a 12-bit register form an offset below 256 MB. For example, bus 1,
// devfn 8 and reg 0x100 give 0x108100 plus the base, which PciGetEcamBase(0) looks up on first
// use.
uint32_t EcamAddress(uint8_t bus, uint8_t devfn, uint16_t reg) {
  const uint32_t offset = (uint32_t{bus} << 20 | uint32_t{devfn} << 12 | (reg & 0xFFFu)) & 0x0FFFFFFFu;
  return offset + PciGetEcamBase(0);
}

int EcamRead(uint8_t bus, uint8_t devfn, uint16_t reg, int width, uint32_t* result) {
  // Four bytes are mapped whatever the width, and window.Read takes only width bytes at offset 0.
  const platform::PhysWindow window = MapPhysicalAddress(EcamAddress(bus, devfn, reg), 4);
  if (!window) {
    *result = AllOnes(width);
    return kPciCfgFailure;
  }
  *result = window.Read(0, width);
  UnmapPhysicalAddress(window);
  return kPciCfgSuccess;
}

int EcamWrite(uint8_t bus, uint8_t devfn, uint16_t reg, int width, uint32_t value) {
  const platform::PhysWindow window = MapPhysicalAddress(EcamAddress(bus, devfn, reg), 4);
  if (!window) return kPciCfgFailure;
  window.Write(0, value, width);
  UnmapPhysicalAddress(window);
  return kPciCfgSuccess;
}

// Reads use 0x08, 0x09 and 0x0A for 1, 2 and 4 bytes, and each write code is 3 higher. For
// example, a 2-byte write uses AX 0xB10C.
uint8_t BiosFunction(int width, bool write) {
  const uint8_t read = width == 1 ? 0x08 : width == 2 ? 0x09 : 0x0A;
  return static_cast<uint8_t>(write ? read + 3 : read);
}

// The register is aligned down to the access width, so 0x0F with width 2 becomes 0x0E.
uint16_t BiosRegister(uint16_t reg, int width) {
  return static_cast<uint16_t>(reg & (width == 1 ? 0xFF : width == 2 ? 0xFE : 0xFC));
}

platform::Registers BiosCall(uint8_t bus, uint8_t devfn, uint16_t reg, int width, bool write, uint32_t value) {
  platform::Registers regs;
  regs.eax = 0xB100u | BiosFunction(width, write);
  regs.ebx = uint32_t{bus} << 8 | devfn;
  regs.edi = BiosRegister(reg, width);
  regs.ecx = value;
  platform::Int86(0x1A, regs);
  return regs;
}

// The value is masked to the width first. An AH equal to kPciCfgFailure then replaces it with all
// ones.
int BiosRead(uint8_t bus, uint8_t devfn, uint16_t reg, int width, uint32_t* result) {
  const platform::Registers regs = BiosCall(bus, devfn, reg, width, false, 0);
  *result = regs.ecx & AllOnes(width);
  if (regs.ah() == kPciCfgFailure) {
    *result = AllOnes(width);
    return kPciCfgFailure;
  }
  return kPciCfgSuccess;
}

int BiosWrite(uint8_t bus, uint8_t devfn, uint16_t reg, int width, uint32_t value) {
  const platform::Registers regs = BiosCall(bus, devfn, reg, width, true, value);
  return regs.ah() == kPciCfgFailure ? kPciCfgFailure : kPciCfgSuccess;
}

// The accesses of one configuration mechanism.
struct Mechanism {
  int id;
  int (*read)(uint8_t bus, uint8_t devfn, uint16_t reg, int width, uint32_t* result);
  int (*write)(uint8_t bus, uint8_t devfn, uint16_t reg, int width, uint32_t value);
};

// A mechanism id that no row matches makes MechanismFor return null, and the access fails.
constexpr Mechanism kMechanisms[] = {
    {PCICFG_MECHANISM1, Mechanism1Read, Mechanism1Write},
    {PCICFG_ECAM, EcamRead, EcamWrite},
    {PCICFG_BIOS, BiosRead, BiosWrite},
};

// The mechanism that serves the register, or null.
const Mechanism* MechanismFor(uint16_t reg, int mechanism) {
  const int id = Resolve(reg, mechanism);
  for (const Mechanism& row : kMechanisms) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

int Read(uint8_t bus, uint8_t devfn, uint16_t reg, int mechanism, int width, uint32_t* result) {
  const Mechanism* row = MechanismFor(reg, mechanism);
  if (row == nullptr) {
    *result = AllOnes(width);
    return kPciCfgFailure;
  }
  return row->read(bus, devfn, reg, width, result);
}

int Write(uint8_t bus, uint8_t devfn, uint16_t reg, int mechanism, int width, uint32_t value) {
  const Mechanism* row = MechanismFor(reg, mechanism);
  return row == nullptr ? kPciCfgFailure : row->write(bus, devfn, reg, width, value);
}

// Compares bytes without regard to case, for length bytes from offset.
bool SignatureIs(const platform::PhysWindow& window, uint32_t offset, const char* signature, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const int have = std::toupper(window.Read8(static_cast<uint32_t>(offset + i)));
    if (have != std::toupper(static_cast<unsigned char>(signature[i]))) return false;
  }
  return true;
}

// The RSDT address of the first valid root pointer in the BIOS area, 0 when
// there is none.
uint32_t FindRsdt(const platform::PhysWindow& bios) {
  // Root pointers sit on 16-byte boundaries from 0xE0000 to 0xFFFF0, so the largest offset,
  // 0x1FFF0, stays inside the 0x20000-byte window.
  for (uint32_t address = kAcpiSearchStart; address <= kAcpiSearchEnd; address += 16) {
    const uint32_t offset = address - kAcpiSearchStart;
    // A word of all ones is skipped before any signature or checksum work.
    if (bios.Read32(offset) == 0xFFFFFFFFu) continue;
    if (!SignatureIs(bios, offset, "RSD PTR ", 8)) continue;
    uint8_t sum = 0;
    for (uint32_t i = 0; i < 20; ++i) sum = static_cast<uint8_t>(sum + bios.Read8(offset + i));
    // The first 20 bytes must sum to 0 modulo 256. The RSDT address is the 32-bit word at offset
    // 16.
    if (sum != 0) continue;
    return bios.Read32(offset + 16);
  }
  return 0;
}

// A table's length field is usable when the table holds at least need bytes
// and lies inside its mapping.
bool LengthFits(const platform::PhysWindow& table, uint32_t need) {
  // The length field is the word at offset 4 of any system table.
  const uint32_t length = table.Read32(4);
  return length >= need && length <= table.size();
}

}  // namespace

// The narrow read keeps Read's status and passes on the truncated value even when the read failed.
int PciCfgRead8(uint8_t bus, uint8_t devfn, uint16_t reg, int mechanism, uint8_t* result) {
  uint32_t value = 0;
  const int status = Read(bus, devfn, reg, mechanism, 1, &value);
  *result = static_cast<uint8_t>(value);
  return status;
}

int PciCfgRead16(uint8_t bus, uint8_t devfn, uint16_t reg, int mechanism, uint16_t* result) {
  uint32_t value = 0;
  const int status = Read(bus, devfn, reg, mechanism, 2, &value);
  *result = static_cast<uint16_t>(value);
  return status;
}

int PciCfgRead32(uint8_t bus, uint8_t devfn, uint16_t reg, int mechanism, uint32_t* result) {
  if (PciCfgSplitDword == 1) {
    // Both halves are read from the register's dword-aligned base. A low half of 0x1234 and a high
    // half of 0xABCD give 0xABCD1234.
    const auto base = static_cast<uint16_t>(reg & 0xFC);
    uint16_t low = 0xFFFF, high = 0xFFFF;
    const int first = PciCfgTable.Read16(bus, devfn, base, mechanism, &low);
    const int second = PciCfgTable.Read16(bus, devfn, static_cast<uint16_t>(base + 2), mechanism, &high);
    *result = uint32_t{high} << 16 | low;
    // If either half fails, the whole result becomes 0xFFFFFFFF, even when the other half read.
    if (first != kPciCfgSuccess || second != kPciCfgSuccess) {
      *result = 0xFFFFFFFFu;
      return kPciCfgFailure;
    }
    return kPciCfgSuccess;
  }
  return Read(bus, devfn, reg, mechanism, 4, result);
}

int PciCfgWrite8(uint8_t bus, uint8_t devfn, uint16_t reg, int mechanism, uint8_t value) {
  return Write(bus, devfn, reg, mechanism, 1, value);
}

int PciCfgWrite16(uint8_t bus, uint8_t devfn, uint16_t reg, int mechanism, uint16_t value) {
  return Write(bus, devfn, reg, mechanism, 2, value);
}

int PciCfgWrite32(uint8_t bus, uint8_t devfn, uint16_t reg, int mechanism, uint32_t value) {
  if (PciCfgSplitDword == 1) {
    const auto base = static_cast<uint16_t>(reg & 0xFC);
    // The low half goes to base and the high half to base + 2, and both writes must succeed for
    // the call to succeed.
    const int first = PciCfgTable.Write16(bus, devfn, base, mechanism, static_cast<uint16_t>(value));
    const int second =
        PciCfgTable.Write16(bus, devfn, static_cast<uint16_t>(base + 2), mechanism, static_cast<uint16_t>(value >> 16));
    return first == kPciCfgSuccess && second == kPciCfgSuccess ? kPciCfgSuccess : kPciCfgFailure;
  }
  return Write(bus, devfn, reg, mechanism, 4, value);
}

const PciCfgEntryPoints PciCfgTable = {PciCfgRead8,  PciCfgRead16,  PciCfgRead32,
                                       PciCfgWrite8, PciCfgWrite16, PciCfgWrite32};

int PciCfgDetectMechanism() {
  PciCfgState& state = State();
  // A mechanism is detected once and then cached until PciCfgReset or PciCfgSetMechanism changes
  // it.
  if (state.mechanism != 0) return state.mechanism;
  // The BIOS reads the dword at bus 0, devfn 0, register 0. If that read is not all ones, the same
  // dword read through the ports must match it for mechanism 1 to be chosen.
  const platform::Registers regs = BiosCall(0, 0, 0, 4, false, 0);
  if (regs.ecx != 0xFFFFFFFFu) {
    // 0x80000000 is Mechanism1Address for bus 0, devfn 0 and register 0.
    platform::Out32(kConfigAddressPort, 0x80000000u);
    if (platform::In32(kConfigDataPort) == regs.ecx) {
      state.mechanism = PCICFG_MECHANISM1;
      return state.mechanism;
    }
  }
  // If an MCFG table is found, ECAM is chosen and PciGetEcamBase(0) records its base now.
  // Otherwise the BIOS is used.
  if (AcpiFindMcfgBase() != 0) {
    PciGetEcamBase(0);
    state.mechanism = PCICFG_ECAM;
  } else {
    state.mechanism = PCICFG_BIOS;
  }
  return state.mechanism;
}

uint32_t PciGetEcamBase(uint32_t base) {
  PciCfgState& state = State();
  // A nonzero argument sets the base and is returned as is, and later zero queries return it
  // without searching ACPI.
  if (base != 0) {
    state.ecam_base = base;
    return state.ecam_base;
  }
  // The ACPI search runs only while no base is known. A failed search stores kDefaultEcamBase and
  // leaves ecam_from_acpi at 0.
  if (state.ecam_base != 0 || state.ecam_from_acpi != 0) return state.ecam_base;
  const uint32_t found = AcpiFindMcfgBase();
  if (found != 0) {
    state.ecam_base = found;
    state.ecam_from_acpi = 1;
  } else {
    state.ecam_base = kDefaultEcamBase;
  }
  return state.ecam_base;
}

uint32_t AcpiFindMcfgBase() {
  std::vector<platform::PhysWindow> mappings;
  const platform::PhysWindow bios = MapPhysicalAddress(kAcpiSearchStart, kAcpiMapSize);
  // Every mapping is kept, including those that failed, so that all of them are unmapped together
  // before returning.
  mappings.push_back(bios);
  uint32_t base = 0;
  const uint32_t rsdt_address = bios ? FindRsdt(bios) : 0;
  if (rsdt_address != 0) {
    const platform::PhysWindow rsdt = MapPhysicalAddress(rsdt_address, kAcpiMapSize);
    mappings.push_back(rsdt);
    if (rsdt && SignatureIs(rsdt, 0, "RSDT", 4) && LengthFits(rsdt, kSdtHeaderSize)) {
      // RSDT entries are 32-bit table addresses after the 36-byte header. For example, a length of
      // 44 gives 2 entries.
      const uint32_t entries = (rsdt.Read32(4) - kSdtHeaderSize) / 4;
      for (uint32_t i = 0; i < entries; ++i) {
        const platform::PhysWindow table = MapPhysicalAddress(rsdt.Read32(kSdtHeaderSize + 4 * i), kAcpiMapSize);
        mappings.push_back(table);
        if (!table || !SignatureIs(table, 0, "MCFG", 4)) continue;
        // An MCFG too short to hold its base word ends the search with 0.
        if (!LengthFits(table, kMcfgBaseOffset + 4)) {
          base = 0;
          break;
        }
        // The loop goes on after a match, so the last MCFG table with a valid length sets the
        // base.
        base = table.Read32(kMcfgBaseOffset);
      }
    }
  }
  for (const platform::PhysWindow& window : mappings) UnmapPhysicalAddress(window);
  return base;
}

int PciEcamFromAcpi() { return State().ecam_from_acpi; }

// A nonzero mechanism set here takes the place of detection, because PciCfgDetectMechanism returns
// the cached value.
void PciCfgSetMechanism(int mechanism) { State().mechanism = mechanism; }

// Restores the zeroed state, so the next access detects the mechanism again and searches for the
// ECAM base again.
void PciCfgReset() { State() = PciCfgState{}; }
