#pragma once
// The ACPI tables the firmware leaves in memory: the root pointer (RSDP) in
// the BIOS area 0xE0000-0xFFFFF, the RSDT, and MCFG tables. Variants model
// firmware faults: a bad root pointer checksum, a lower-case signature, no
// root pointer, a broken RSDT, MCFG tables cut short.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/bus/MemoryMap.h"

namespace sim {

struct McfgTable {
  uint64_t base = 0;
  uint32_t length = 60;  // a table with one allocation; less cuts it short
};

struct AcpiConfig {
  enum class Rsdp { Good, BadChecksum, LowerCase, None };
  enum class Rsdt { Good, BadSignature, HugeLength, Short };
  Rsdp rsdp = Rsdp::Good;
  Rsdt rsdt = Rsdt::Good;
  std::vector<McfgTable> mcfg;
  // Other tables listed before and after the MCFG tables.
  bool with_other_tables = true;
};

// Where the tables live.
constexpr uint64_t kRsdpAddress = 0xF6A20;
constexpr uint64_t kAcpiTablesBase = 0x7FFE0000;
constexpr uint64_t kAcpiTablesSize = 0x20000;

// Throws std::length_error, naming the field ("mcfg[2].length ..."), when
// the tables do not fit the table memory or the RSDT's room for entries.
void CheckAcpiTables(const AcpiConfig& config);

// Writes the tables (after CheckAcpiTables): the root pointer into conventional memory (which must
// cover 0xE0000-0xFFFFF) and the rest into a RAM region it adds at
// kAcpiTablesBase.
void InstallAcpiTables(const AcpiConfig& config, std::vector<uint8_t>& conventional, MemoryMap& memory);

}  // namespace sim
