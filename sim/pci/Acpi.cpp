/*
 * Lays out the ACPI tables in a RAM region and points the root pointer at them. CheckAcpiTables
 * replays the placement arithmetic of InstallAcpiTables without writing anything, and
 * InstallAcpiTables calls it first, so a layout that overflows is rejected before any memory is
 * added. Tables go one after another from offset 0x100 on 16-byte boundaries (FACP, each MCFG,
 * then APIC) while their addresses are collected. The RSDT at offset 0 then lists those addresses,
 * and last the RSDP in conventional memory points at the RSDT. Each table is sealed with a
 * checksum after its fields are written, and the fault variants are applied only after sealing.
 */
#include "sim/pci/Acpi.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sim {
namespace {

// The RSDT sits at the start of the table memory, the tables after it.
constexpr size_t kFirstTable = 0x100;
constexpr size_t kHeaderLength = 36;
constexpr uint32_t kFacpLength = 116;
constexpr uint32_t kApicLength = 44;

// Rounds up to a multiple of 16: 116 becomes 128, 60 becomes 64 and 44 becomes 48.
size_t Rounded(uint64_t length) { return static_cast<size_t>((length + 15) & ~uint64_t{15}); }

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  // Stores the value little-endian, the byte order ACPI fields use.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put64(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
  Put32(bytes, at, static_cast<uint32_t>(value));
  Put32(bytes, at + 4, static_cast<uint32_t>(value >> 32));
}

uint8_t Sum(const std::vector<uint8_t>& bytes, size_t at, size_t length) {
  uint8_t sum = 0;
  // The sum is taken modulo 256 through uint8_t wraparound.
  for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + bytes[at + i]);
  return sum;
}

// A system description table header; the checksum is set by Seal.
void Header(std::vector<uint8_t>& ram, size_t at, const char* signature, uint32_t length) {
  std::memcpy(&ram[at], signature, 4);
  Put32(ram, at + 4, length);
  ram[at + 8] = 1;
  std::memcpy(&ram[at + 10], "VELSIM", 6);
  std::memcpy(&ram[at + 16], "SIMPC   ", 8);
}

void Seal(std::vector<uint8_t>& ram, size_t at, size_t length) {
  // The checksum byte is zeroed first so its old value does not count in the sum. Storing the
  // negated sum then makes all bytes in the range add to 0 mod 256.
  ram[at + 9] = 0;
  ram[at + 9] = static_cast<uint8_t>(-Sum(ram, at, length));
}

size_t PlaceTable(std::vector<uint8_t>& ram, size_t& next, const char* signature, uint32_t length) {
  const size_t at = next;
  Header(ram, at, signature, length);
  // Advances by the rounded length, so the next table starts 16-byte aligned.
  next += Rounded(length);
  return at;
}

void WriteRsdp(const AcpiConfig& config, std::vector<uint8_t>& conventional, uint32_t rsdt) {
  if (config.rsdp == AcpiConfig::Rsdp::None) return;
  const size_t at = kRsdpAddress;
  // LowerCase only changes the signature, and the checksum below is computed over it, so that
  // checksum is still valid.
  std::memcpy(&conventional[at], config.rsdp == AcpiConfig::Rsdp::LowerCase ? "rsd ptr " : "RSD PTR ", 8);
  std::memcpy(&conventional[at + 9], "VELSIM", 6);
  conventional[at + 15] = 0;  // revision 0: ACPI 1.0, no XSDT
  Put32(conventional, at + 16, rsdt);
  conventional[at + 8] = 0;
  // The ACPI 1.0 checksum covers the first 20 bytes, which include the RSDT address just written.
  conventional[at + 8] = static_cast<uint8_t>(-Sum(conventional, at, 20));
  // Applied after the checksum, so the 20-byte sum is no longer zero.
  if (config.rsdp == AcpiConfig::Rsdp::BadChecksum) conventional[at + 8] ^= 0x5A;
}

}  // namespace

void CheckAcpiTables(const AcpiConfig& config) {
  const size_t others = config.with_other_tables ? 2 : 0;
  // The RSDT at offset 0 may grow until the first table at 0x100. That leaves (256 - 36) / 4 = 55
  // entries, or 53 for MCFG when FACP and APIC take two.
  const size_t room = (kFirstTable - kHeaderLength) / 4 - others;
  if (config.mcfg.size() > room) {
    throw std::length_error("mcfg lists " + std::to_string(config.mcfg.size()) + " tables; at most " +
                            std::to_string(room) + " fit in the RSDT");
  }
  // Mirrors InstallAcpiTables: FACP (116 bytes, 128 once rounded) comes first, so the first MCFG
  // starts at 0x180.
  size_t next = kFirstTable + (config.with_other_tables ? Rounded(kFacpLength) : 0);
  for (size_t i = 0; i < config.mcfg.size(); ++i) {
    const uint64_t length = config.mcfg[i].length;
    // Each MCFG counts as at least 60 bytes for the fit test, while the cursor advances by its
    // rounded declared length, as PlaceTable does.
    if (next + std::max<uint64_t>(length, 60) > kAcpiTablesSize) {
      throw std::length_error("mcfg[" + std::to_string(i) + "].length " + std::to_string(length) +
                              " does not fit the ACPI table memory (" + std::to_string(kAcpiTablesSize) +
                              " bytes)");
    }
    next += Rounded(length);
  }
  // APIC comes last and needs 44 bytes after the final MCFG.
  if (config.with_other_tables && next + kApicLength > kAcpiTablesSize) {
    throw std::length_error("mcfg tables leave no room for the APIC table");
  }
}

void InstallAcpiTables(const AcpiConfig& config, std::vector<uint8_t>& conventional, MemoryMap& memory) {
  CheckAcpiTables(config);
  std::vector<uint8_t>& ram = memory.AddRam(kAcpiTablesBase, kAcpiTablesSize);
  size_t next = kFirstTable;
  std::vector<uint32_t> entries;
  if (config.with_other_tables) {
    const size_t facp = PlaceTable(ram, next, "FACP", kFacpLength);
    Seal(ram, facp, kFacpLength);
    entries.push_back(static_cast<uint32_t>(kAcpiTablesBase + facp));
  }
  for (const McfgTable& table : config.mcfg) {
    const size_t at = PlaceTable(ram, next, "MCFG", table.length);
    // The allocation entry spans bytes 44 to 59, so it is written only when the declared length
    // holds it. Shorter tables carry the header alone.
    if (table.length >= 60) {
      Put64(ram, at + 44, table.base);
      ram[at + 55] = 0xFF;  // end bus
    }
    // The checksum covers at least the 36-byte header, even when the declared length is shorter.
    Seal(ram, at, table.length >= 36 ? table.length : 36);
    entries.push_back(static_cast<uint32_t>(kAcpiTablesBase + at));
  }
  if (config.with_other_tables) {
    const size_t apic = PlaceTable(ram, next, "APIC", kApicLength);
    Seal(ram, apic, kApicLength);
    entries.push_back(static_cast<uint32_t>(kAcpiTablesBase + apic));
  }

  const size_t rsdt = 0;
  // For example, FACP, one MCFG and APIC give 36 + 3 * 4 = 48 bytes.
  const auto length = static_cast<uint32_t>(36 + 4 * entries.size());
  Header(ram, rsdt, "RSDT", length);
  for (size_t i = 0; i < entries.size(); ++i) Put32(ram, rsdt + 36 + 4 * i, entries[i]);
  Seal(ram, rsdt, length);
  // The variants overwrite the sealed RSDT, so the stored checksum is the one computed for the
  // good table.
  switch (config.rsdt) {
    case AcpiConfig::Rsdt::Good:
      break;
    case AcpiConfig::Rsdt::BadSignature:
      std::memcpy(&ram[rsdt], "XSDT", 4);
      break;
    case AcpiConfig::Rsdt::HugeLength:
      Put32(ram, rsdt + 4, 0xFFFFFFF0u);
      break;
    case AcpiConfig::Rsdt::Short:
      Put32(ram, rsdt + 4, 20);
      break;
  }
  WriteRsdp(config, conventional, static_cast<uint32_t>(kAcpiTablesBase + rsdt));
}

}  // namespace sim
