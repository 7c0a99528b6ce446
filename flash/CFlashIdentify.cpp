// The engine's identification: the detection programs of the ASIC records
// choose the chip of a PCI function (SelectDevice), then the straps, the
// chip's type table and the part's own ID give the ROM type, its size and
// its part (DetectType, and OpenAccess through the same steps).

#include <algorithm>
#include <cstdio>
#include <optional>

#include "flash/CFlash.h"
#include "flash/ChipDetector.h"
#include "flash/drivers/CGenI2C.h"
#include "flash/drivers/CGenSPI.h"
#include "flash/drivers/CParallel.h"
#include "flash/drivers/CTX10SPI.h"
#include "hwaccess/VendorIds.h"

namespace flash {

namespace {

// Bus-kind capability IDs and the config offsets of the capability pointer and of the register BAR
// that the -alignreg step moves.
constexpr uint8_t kClassDisplay = 3;
constexpr uint8_t kCapAgp = 0x02;
constexpr uint8_t kCapPcie = 0x10;
constexpr uint8_t kCapabilityPointer = 0x34;
constexpr uint8_t kRegisterBar = 0x18;
constexpr int kMaxCapabilities = 10;
// Index and data registers for the qel_pontil strap read: the strap register number goes to the
// index register, and the value is read back from the data register.
constexpr uint32_t kBridgeIndex = 0xA0;
constexpr uint32_t kBridgeData = 0xA4;
// Up to two ID reads are tried for a parallel part; the loop ends at the first read that names a
// part with a nonzero size.
constexpr uint32_t kJedecAttempts = 2;

}  // namespace

// snprintf truncates to 127 characters and always NUL-terminates, so an over-long table string is
// cut rather than overrunning the fixed buffer.
void CFlash::CopyName(char (&to)[kNameSize], const char* from) { std::snprintf(to, kNameSize, "%s", from); }

bool CFlash::FamilyExcluded(uint32_t family) const {
  // Only the first count codes are searched, capped at 32. The default list holds just qel_ddc, so
  // that family is skipped unless the list is changed.
  const uint32_t count = std::min(m_ExcludedFamilies.count, kMaxExcludedFamilies);
  return std::find(m_ExcludedFamilies.codes.begin(), m_ExcludedFamilies.codes.begin() + count, family) !=
         m_ExcludedFamilies.codes.begin() + count;
}

int CFlash::SelectDevice(uint8_t bus, uint8_t devfn, uint8_t instance) {
  // Access, any moved BAR and every chip program of the previous selection are dropped first, so a
  // failed select leaves no stale programs or preserve list behind.
  CloseAccess();
  RestoreAlignedBar();
  device_selected = 0;
  preserve_count = 0;
  pinit_prog.count = sinit_prog.count = cinit_prog.count = 0;
  wrena_prog.count = wrdis_prog.count = 0;
  FlashDriverTable& drivers = BoundDrivers();
  drivers.tx10spi->soft_spi = m_bSoftSPI;
  drivers.tx10spi->no_aperture = m_bNoAperture;
  DebugPrint(1, "CFlash::SelectDevice(%02X,%02X,%02X)\n", bus, devfn, instance);

  const uint16_t vendor = ReadPCI16(bus, devfn, 0);
  // Only the Qel vendor ID is accepted, or the Vask ID when m_bVaskVendor is 1. A refused vendor
  // returns 0 before bus_num or dev_fn change.
  if (vendor != hwaccess::QelVendorId && !(m_bVaskVendor == 1 && vendor == hwaccess::VaskVendorId)) {
    DebugPrint(1, "non-Qel device\n");
    last_error = FLASH_ERR_GENERAL;
    status_ok = 0;
    return 0;
  }
  bus_num = bus;
  dev_fn = devfn;
  device_id = ReadPCI16(bus, devfn, 2);
  if (m_bAlignReg == 1 && bus != 0) AlignRegisterBar();

  if (OpenDevice(bus, devfn, 1, m_bRemap, m_bNoPCI, m_bNoAGP, m_bNoPCIE, m_bPCIOnly, m_bPCI, m_bAGP, m_bPCIE) !=
      1) {
    status_ok = 0;
    return 0;
  }

  const auto stop = Identify(instance);
  // A qel_kento match is refused for any instance other than 0, even though detection found it.
  if (!stop || (asic_family == qel_kento && instance != 0)) {
    DebugPrint(1, "no information found for device ID %04X\n", device_id);
    return RefuseDevice(FLASH_ERR_GENERAL);
  }
  // The stop position is where the matching detection program ended; the chip's other programs and
  // tables are read from there.
  return PrepareChip(*stop);
}

std::optional<size_t> CFlash::Identify(uint8_t instance) {
  const DescTable& table = Table();
  ChipDetector detector(*this, *BoundDrivers().geni2c);
  uint32_t passCount = 0;
  // Each ASIC record's fields are copied into the engine before its detection program runs, so the
  // program and the trace see that record's values. passCount carries over from one record to the
  // next.
  for (auto pos = table.FindRecord(RecordType::ASIC); pos; pos = table.FindRecord(RecordType::ASIC, *pos)) {
    CopyName(asic_name, table.StringArg(*pos, 0));
    asic_family = table.Arg(*pos, 1);
    asic_type_table = table.Arg(*pos, 2);
    strap_reg = table.Arg(*pos, 3);
    strap_shift = table.Arg(*pos, 4);
    strap_mask = table.Arg(*pos, 5);
    asic_preserve_table = table.Arg(*pos, 6);
    asic_record = *pos;
    const size_t program = table.Next(*pos);
    if (FamilyExcluded(asic_family)) {
      *pos = program;
      continue;
    }
    DebugPrint(1, "  check for %s ", asic_name);
    *pos = detector.Run(program, asic_family, instance, passCount);
    // The detector marks a match by setting device_selected, and the search stops at the first
    // match.
    if (device_selected == 1) return pos;
  }
  return std::nullopt;
}

int CFlash::PrepareChip(size_t stop) {
  const DescTable& table = Table();
  ChipPrograms programs;
  // Programs are collected only after the detection program is skipped, so a detection step is
  // never taken as an init or write-enable program.
  CollectPrograms(table, SkipDetection(table, stop), programs);
  pinit_prog = programs.pinit;
  sinit_prog = programs.sinit;
  cinit_prog = programs.cinit;
  wrena_prog = programs.wrena;
  wrdis_prog = programs.wrdis;

  type_table = kNoRecord;
  sub_table = kNoRecord;
  DebugPrint(1, "  search for type table(%x)\n", asic_type_table);
  const auto entries = table.FindGroup(RecordType::TYPE_TABLE, asic_type_table);
  // A chip without a type table is refused; the device is closed and last_error stays as the
  // lookup set it.
  if (!entries) return RefuseDevice(last_error);
  type_table = *entries;

  // A preserve-table ID of 0 means none, and preserve_count then stays at the 0 that SelectDevice
  // set.
  if (asic_preserve_table != 0) {
    DebugPrint(1, "  search for preserve table(%x)\n", asic_preserve_table);
    PreserveList list;
    if (!LoadPreserveTable(table, asic_preserve_table, list)) return RefuseDevice(last_error);
    preserve_count = list.count;
    preserve_offset = list.offset;
    preserve_mask = list.mask;
  }
  device_selected = 1;
  status_ok = 1;
  return 1;
}

int CFlash::RefuseDevice(int32_t error) {
  // An open flag of 0 makes OpenDevice close the device, which restores the BARs and command
  // register it changed.
  OpenDevice(bus_num, dev_fn, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  device_selected = 0;
  last_error = error;
  status_ok = 0;
  return 0;
}

void CFlash::AlignRegisterBar() {
  // Only display-class functions are touched: the top byte of config dword 8 is the class code.
  if ((ReadPCI32(bus_num, dev_fn, 8) >> 24) != kClassDisplay) return;
  uint8_t cap = ReadPCI8(bus_num, dev_fn, kCapabilityPointer);
  // The capability walk is bounded at 10 entries, so a looping list cannot hang it. The walk ends
  // at the first AGP or PCIe capability whether or not the BAR is moved.
  for (int i = 0; i < kMaxCapabilities && cap != 0; ++i) {
    const uint8_t id = ReadPCI8(bus_num, dev_fn, cap);
    if (id == kCapAgp || id == kCapPcie) {
      const uint32_t bar = ReadPCI32(bus_num, dev_fn, kRegisterBar);
      // A memory, non-prefetchable BAR with any of bits 16-18 set has them cleared and bit 19
      // toggled. For example, 0xE0030000 becomes 0xE0080000, and the old value is kept so
      // RestoreAlignedBar can put it back.
      if ((bar & 0x70000) != 0 && (bar & 0x9) == 0) {
        WritePCI32(bus_num, dev_fn, kRegisterBar, (bar & ~0x70000u) ^ 0x80000u);
        aligned_bar = {true, bus_num, dev_fn, bar};
      }
      return;
    }
    cap = ReadPCI8(bus_num, dev_fn, static_cast<uint8_t>(cap + 1));
  }
}

void CFlash::RestoreAlignedBar() {
  if (!aligned_bar.moved) return;
  WritePCI32(aligned_bar.bus, aligned_bar.devfn, kRegisterBar, aligned_bar.value);
  aligned_bar.moved = false;
}

void CFlash::ResetIdentification() {
  type_detected = 0;
  parallel_id = 0;
  parallel_attempt = 0;
  rom_size = 0;
  sec_size = 0;
  erase_size = 0;
  erase_required = 0;
  spi_part_name[0] = '\0';
  spi_part = nullptr;
}

void CFlash::ReadStraps() {
  uint32_t value;
  if (asic_family == qel_pontil) {
    WriteReg(kBridgeIndex, strap_reg);
    value = ReadReg(kBridgeData);
  } else {
    value = ReadReg(strap_reg);
  }
  // A shift of 32 or more gives 0 rather than an undefined shift. For example, value 0x1234 with
  // shift 4 and mask 0xF gives straps 0x3.
  straps = strap_shift < 32 ? (value >> strap_shift) & strap_mask : 0;
}

uint32_t CFlash::MatchTypeTable() {
  // The type and name are reset to unknown first, so a failed lookup leaves them that way. The 0
  // it returns then means no sub-table.
  cfg_type = TYPE_UNKNOWN;
  CopyName(flash_name, "unknown");
  if (type_table == kNoRecord) return 0;
  DebugPrint(1, "  looking up type table");
  const auto entry = Table().MatchTypeEntry(type_table, straps);
  if (entry) {
    DebugPrint(1, " match");
    CopyName(flash_name, entry->flashName);
    cfg_type = entry->romType;
    rom_size = entry->romSize;
    delay_ms = entry->delayMs;
    retry = entry->retry;
    type_detected = 1;
  }
  DebugPrint(1, "\n");
  return entry ? entry->subTableId : 0;
}

void CFlash::SetSerialGeometry() {
  sec_size = Row().pageSize;
  erase_size = 0;
  erase_required = 1;
}

void CFlash::SetupSubTable(uint32_t subTableId) {
  if (subTableId == 0) return;
  const SubTable kind = Row().subTable;
  std::optional<size_t> first;
  if (kind == SubTable::kI2c) {
    first = LoadI2cTable(Table(), subTableId, *BoundDrivers().geni2c);
  } else if (kind == SubTable::kSwSpi) {
    CGenSPI& spi = SpiDriver();
    first = LoadSwSpiTable(Table(), subTableId, spi);
    // Loading a software-SPI table clears the driver's part, so a part from an earlier table is
    // not used with the new pins.
    if (first) spi.part = nullptr;
  }
  if (first) sub_table = *first;
}

void CFlash::IdentifyPart() {
  const PartProbe probe = Row().probe;
  if (probe == PartProbe::kJedec) IdentifyParallelPart();
  if (probe == PartProbe::kSpiReadId) IdentifySpiPart();
}

void CFlash::IdentifySpiPart() {
  CGenSPI& spi = SpiDriver();
  const uint32_t index = spi.Identify(spi_parts.data(), spi_part_count);
  // An index of count or more means no part answered; the name then falls back to the type-table
  // name, and the type-table ROM size stays.
  if (index >= spi_part_count) {
    CopyName(spi_part_name, flash_name);
    return;
  }
  spi_part = &spi_parts[index];
  CopyName(spi_part_name, spi_part->name.c_str());
  rom_size = spi_part->size;
  sec_size = spi_part->pageSize;
  // A part with a chip-erase command is erased whole, so erase_size becomes its full size. Without
  // one, erase_size is 0.
  const bool chipErase = spi_part->commands[kSpiChipErase].opcode != 0;
  erase_size = chipErase ? rom_size : 0;
  erase_required = chipErase ? 1 : 0;
}

void CFlash::IdentifyParallelPart() {
  rom_size = 0;
  sec_size = 0;
  erase_required = 1;
  CParallel& parallel = *BoundDrivers().parallel;
  for (uint32_t attempt = 0; attempt < kJedecAttempts && rom_size == 0; ++attempt) {
    parallel_attempt = attempt;
    parallel.attempt = attempt;
    parallel.delay_ms = delay_ms;
    parallel_id = parallel.ReadID();
    const auto part = Table().FindParallelPart(parallel_id);
    if (!part) continue;
    rom_size = part->size;
    sec_size = part->sectorSize;
    // A part with a sector size is erased by sector and needs no whole-chip erase. A sector size
    // of 0 keeps erase_required at 1.
    if (sec_size != 0) {
      erase_size = sec_size;
      erase_required = 0;
    }
  }
}

int CFlash::DetectType() {
  DebugPrint(1, "CFlash::DetectType() begins\n");
  uint32_t subTableId = 0;
  if (access_open != 1) {
    // When access is closed, OpenAccess is relied on for the straps and type lookup. The sub-table
    // ID then stays 0, so SetupSubTable below does nothing.
    if (!OpenAccess()) return 0;
  } else {
    ResetIdentification();
    sub_table = kNoRecord;
    ReadStraps();
    subTableId = MatchTypeTable();
  }
  const RomType& row = Row();
  IdentifyPart();
  // On serial rows the row's page size replaces whatever the part probe set, and erase becomes
  // required with erase_size 0.
  if (row.serial) SetSerialGeometry();
  if (row.subTable == SubTable::kI2c) SetupSubTable(subTableId);
  DebugPrint(1, "CFlash::DetectType() ends\n");
  status_ok = 1;
  return 1;
}


}  // namespace flash
