/*
 * Identifies the chip and its ROM part, writing every result into the engine's fields, where later
 * steps read them. FindChip walks the ASIC records, loads each record's settings into the engine,
 * skips excluded families and runs ChipDetector on the program after each record. TakeChipTables
 * uses the stop position to gather the chip's init and write-enable programs, its type table and
 * its preserve table. MatchStraps reads the strap bits, picks the matching type entry and returns
 * its sub-table id for LoadSubTable. IdentifyPart then probes the JEDEC or SPI part. Reset clears
 * the part results.
 */
#include "flash/Identification.h"

#include <algorithm>

#include "flash/CFlash.h"
#include "flash/ChipDetector.h"
#include "flash/drivers/CGenI2C.h"
#include "flash/drivers/CGenSPI.h"
#include "flash/drivers/CParallel.h"

namespace flash {

namespace {

constexpr uint32_t kBridgeIndex = 0xA0;
constexpr uint32_t kBridgeData = 0xA4;
// The two JEDEC tries are attempt 0 (straight wiring) and attempt 1 (alternative wiring).
constexpr uint32_t kJedecAttempts = 2;

}  // namespace

bool Identification::FamilyExcluded(uint32_t family) const {
  const auto& excluded = flash_.m_ExcludedFamilies;
  // The count is capped at the array's capacity, so a larger stored count never reads past codes.
  const uint32_t count = std::min(excluded.count, CFlash::kMaxExcludedFamilies);
  return std::find(excluded.codes.begin(), excluded.codes.begin() + count, family) != excluded.codes.begin() + count;
}

std::optional<size_t> Identification::FindChip(uint8_t instance) {
  const DescTable& table = flash_.Table();
  ChipDetector detector(flash_, *flash_.BoundDrivers().geni2c);
  uint32_t passCount = 0;
  for (auto pos = table.FindRecord(RecordType::ASIC); pos; pos = table.FindRecord(RecordType::ASIC, *pos)) {
    CFlash::CopyName(flash_.asic_name, table.StringArg(*pos, 0));
    flash_.asic_family = table.Arg(*pos, 1);
    flash_.asic_type_table = table.Arg(*pos, 2);
    flash_.strap_reg = table.Arg(*pos, 3);
    flash_.strap_shift = table.Arg(*pos, 4);
    flash_.strap_mask = table.Arg(*pos, 5);
    flash_.asic_preserve_table = table.Arg(*pos, 6);
    flash_.asic_record = *pos;
    // The detection program starts at the record after the ASIC record. An excluded family resumes
    // the search from there without running it.
    const size_t program = table.Next(*pos);
    if (FamilyExcluded(flash_.asic_family)) {
      *pos = program;
      continue;
    }
    flash_.DebugPrint(1, "  check for %s ", flash_.asic_name);
    *pos = detector.Run(program, flash_.asic_family, instance, passCount);
    // The result is where detection stopped, which TakeChipTables takes as its stop position.
    if (flash_.device_selected == 1) return pos;
  }
  return std::nullopt;
}

bool Identification::TakeChipTables(size_t stop) {
  const DescTable& table = flash_.Table();
  ChipPrograms programs;
  CollectPrograms(table, SkipDetection(table, stop), programs);
  flash_.pinit_prog = programs.pinit;
  flash_.sinit_prog = programs.sinit;
  flash_.cinit_prog = programs.cinit;
  flash_.wrena_prog = programs.wrena;
  flash_.wrdis_prog = programs.wrdis;

  // Both are reset first, so when the lookup fails MatchStraps finds kNoRecord and returns 0.
  flash_.type_table = CFlash::kNoRecord;
  flash_.sub_table = CFlash::kNoRecord;
  flash_.DebugPrint(1, "  search for type table(%x)\n", flash_.asic_type_table);
  const auto entries = table.FindGroup(RecordType::TYPE_TABLE, flash_.asic_type_table);
  if (!entries) return false;
  flash_.type_table = *entries;

  // A preserve table id of 0 means no preserve table, and the preserve fields keep their values.
  if (flash_.asic_preserve_table != 0) {
    flash_.DebugPrint(1, "  search for preserve table(%x)\n", flash_.asic_preserve_table);
    PreserveList list;
    if (!LoadPreserveTable(table, flash_.asic_preserve_table, list)) return false;
    flash_.preserve_count = list.count;
    flash_.preserve_offset = list.offset;
    flash_.preserve_mask = list.mask;
  }
  return true;
}

void Identification::Reset() {
  flash_.type_detected = 0;
  flash_.parallel_id = 0;
  flash_.parallel_attempt = 0;
  flash_.rom_size = 0;
  flash_.sec_size = 0;
  flash_.erase_size = 0;
  flash_.erase_required = 0;
  flash_.spi_part_name[0] = '\0';
  flash_.spi_part = nullptr;
}

uint32_t Identification::MatchStraps() {
  uint32_t value;
  if (flash_.asic_family == qel_pontil) {
    // A Pontil chip reads its straps indirectly: the strap register number goes to index 0xA0, and
    // the value comes back from 0xA4.
    flash_.WriteReg(kBridgeIndex, flash_.strap_reg);
    value = flash_.ReadReg(kBridgeData);
  } else {
    value = flash_.ReadReg(flash_.strap_reg);
  }
  // A shift of 32 or more gives straps 0 instead of an undefined shift. Example: value 0x3400,
  // shift 8, mask 0x3F gives 0x34.
  flash_.straps = flash_.strap_shift < 32 ? (value >> flash_.strap_shift) & flash_.strap_mask : 0;

  // The defaults are set before the lookup, so straps that match no entry leave the type unknown
  // and the name "unknown".
  flash_.cfg_type = TYPE_UNKNOWN;
  CFlash::CopyName(flash_.flash_name, "unknown");
  if (flash_.type_table == CFlash::kNoRecord) return 0;
  flash_.DebugPrint(1, "  looking up type table");
  const auto entry = flash_.Table().MatchTypeEntry(flash_.type_table, flash_.straps);
  if (entry) {
    flash_.DebugPrint(1, " match");
    CFlash::CopyName(flash_.flash_name, entry->flashName);
    flash_.cfg_type = entry->romType;
    flash_.rom_size = entry->romSize;
    flash_.delay_ms = entry->delayMs;
    flash_.retry = entry->retry;
    flash_.type_detected = 1;
  }
  flash_.DebugPrint(1, "\n");
  return entry ? entry->subTableId : 0;
}

void Identification::SetSerialGeometry() {
  flash_.sec_size = flash_.Row().pageSize;
  flash_.erase_size = 0;
  flash_.erase_required = 1;
}

void Identification::LoadSubTable(uint32_t subTableId) {
  // An id of 0 means no sub-table, and sub_table stays as it was.
  if (subTableId == 0) return;
  const SubTable kind = flash_.Row().subTable;
  std::optional<size_t> first;
  if (kind == SubTable::kI2c) {
    first = LoadI2cTable(flash_.Table(), subTableId, *flash_.BoundDrivers().geni2c);
  } else if (kind == SubTable::kSwSpi) {
    CGenSPI& spi = flash_.SpiDriver();
    first = LoadSwSpiTable(flash_.Table(), subTableId, spi);
    if (first) spi.part = nullptr;
  }
  if (first) flash_.sub_table = *first;
}

void Identification::IdentifyPart() {
  const PartProbe probe = flash_.Row().probe;
  if (probe == PartProbe::kJedec) IdentifyParallelPart();
  if (probe == PartProbe::kSpiReadId) IdentifySpiPart();
}

void Identification::IdentifySpiPart() {
  CGenSPI& spi = flash_.SpiDriver();
  const uint32_t index = spi.Identify(flash_.spi_parts.data(), flash_.spi_part_count);
  // An index at or past the part count means no part matched. The name then falls back to the
  // flash type name, and the sizes are left untouched.
  if (index >= flash_.spi_part_count) {
    CFlash::CopyName(flash_.spi_part_name, flash_.flash_name);
    return;
  }
  flash_.spi_part = &flash_.spi_parts[index];
  CFlash::CopyName(flash_.spi_part_name, flash_.spi_part->name.c_str());
  flash_.rom_size = flash_.spi_part->size;
  flash_.sec_size = flash_.spi_part->pageSize;
  // A part with a chip-erase opcode is erased whole before writing. Without one, erase_size is 0
  // and no erase is required.
  const bool chipErase = flash_.spi_part->commands[kSpiChipErase].opcode != 0;
  flash_.erase_size = chipErase ? flash_.rom_size : 0;
  flash_.erase_required = chipErase ? 1 : 0;
}

void Identification::IdentifyParallelPart() {
  flash_.rom_size = 0;
  flash_.sec_size = 0;
  flash_.erase_required = 1;
  CParallel& parallel = *flash_.BoundDrivers().parallel;
  // The loop stops at the first try that finds a part with a nonzero size. A matched part of size
  // 0 gets tried again.
  for (uint32_t attempt = 0; attempt < kJedecAttempts && flash_.rom_size == 0; ++attempt) {
    flash_.parallel_attempt = attempt;
    parallel.attempt = attempt;
    parallel.delay_ms = flash_.delay_ms;
    flash_.parallel_id = parallel.ReadID();
    const auto part = flash_.Table().FindParallelPart(flash_.parallel_id);
    if (!part) continue;
    flash_.rom_size = part->size;
    flash_.sec_size = part->sectorSize;
    // Sectored parts are erased per sector with no separate erase. Sector size 0 keeps
    // erase_required at 1 and leaves erase_size as it was.
    if (flash_.sec_size != 0) {
      flash_.erase_size = flash_.sec_size;
      flash_.erase_required = 0;
    }
  }
}

}  // namespace flash
