/*
 * Prints a description table as text, one line per record, through the caller's sink. DumpTable
 * walks the records from position 0 and hands each one to DumpRecord, which formats its arguments
 * by record kind. Strings come from the pool, ROM types and families are printed by name and pass
 * flags as DET_PASS or DET_FAIL. Every other kind becomes a hex list built by HexLine. The walk
 * stops after printing END, or without an END line at an unknown type code or at the table's end.
 */
#include "flash/table/DescTableDump.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace flash {

namespace {

// ROM type names padded with blanks to 16 characters.
constexpr std::array<const char*, kRomTypeCount> kRomTypeNames = {
    "TYPE_NOROM      ", "TYPE_NOFLASH    ", "TYPE_NOT_SUPPORT", "TYPE_PARALLEL   ", "TYPE_Q9_AT25F   ",
    "TYPE_Q9_STM25P  ", "TYPE_Q9_ISSI    ", "TYPE_Q9_SST     ", "TYPE_KENTOI2C   ", "TYPE_UNKNOWN    ",
    "TYPE_SI2C       ", "TYPE_SII1930    ", "TYPE_SWSPI      ", "TYPE_TX10SPI    ",
};

// The dump's own names for codes 0 and 1; the family keywords for the rest.
constexpr std::array<const char*, kFamilyCount> kFamilyNames = {
    "QEL_GRAPHIC", "QEL_PONTIL ", "qel_tx01",   "qel_tx02", "qel_tx03",
    "qel_tx04",    "qel_kento",   "qel_pontil", "qel_ddc",
};

// An out-of-range code prints as 16 blanks, keeping the column width of the named types;
// FamilyName prints empty text instead.
const char* RomTypeName(uint32_t code) { return code < kRomTypeCount ? kRomTypeNames[code] : "                "; }
const char* FamilyName(uint32_t code) { return code < kFamilyCount ? kFamilyNames[code] : ""; }
// Any flag other than DET_PASS prints as DET_FAIL.
const char* PassName(uint32_t flag) { return flag == DET_PASS ? "DET_PASS" : "DET_FAIL"; }
// Reinterprets the word as signed for %d, so words above 0x7FFFFFFF print as negative numbers.
int Dec(uint32_t word) { return static_cast<int>(word); }

// One line "NAME (a, b, ...)\n" with every argument of the record as "%x"
// or "%X".
void HexLine(const TraceSink& sink, const DescTable& t, size_t pos, const char* name, bool upper) {
  std::string line = std::string(name) + " (";
  // The argument count comes from the record length table, so every argument is printed. Example:
  // a 4-word WRENA record prints 3 numbers.
  const size_t count = RecordWords(t.Type(pos)) - 1;
  for (size_t i = 0; i < count; ++i) {
    // 16 bytes hold the at most 8 hex digits of a 32-bit word plus the NUL.
    char number[16];
    std::snprintf(number, sizeof number, upper ? "%X" : "%x", t.Arg(pos, i));
    // Arguments after the first are separated by ", ".
    line += (i == 0 ? "" : ", ") + std::string(number);
  }
  sink(line + ")\n");
}

void DumpRecord(const TraceSink& sink, const DescTable& t, size_t p) {
  // a reads argument i as a number and s as pool text; an index outside the pool prints as empty
  // text.
  const auto a = [&](size_t i) { return t.Arg(p, i); };
  const auto s = [&](size_t i) { return t.StringArg(p, i); };
  switch (static_cast<RecordType>(t.Type(p))) {
    case RecordType::FORMAT: TracePrintf(sink, "FORMAT (%d)\n", Dec(a(0))); break;
    case RecordType::TYPE_TABLE: TracePrintf(sink, "TYPE_TABLE (%d)\n", Dec(a(0))); break;
    case RecordType::TYPE_TABLE_ENTRY:
      // Strap value, strap mask, flash name, ROM type name, ROM size padded to at least five hex
      // digits, then delay and retry in decimal.
      TracePrintf(sink, "TYPE_TABLE_ENTRY (%x, %x, %s, %s, 0x%05X, %d, %d)\n", a(0), a(1), s(2), RomTypeName(a(3)),
                  a(4), Dec(a(5)), Dec(a(6)));
      break;
    case RecordType::TYPE_TABLE_ENTRY2:
      TracePrintf(sink, "TYPE_TABLE_ENTRY2 (%x, %x, %s, %s, 0x%05X, %d, %d, %d)\n", a(0), a(1), s(2),
                  RomTypeName(a(3)), a(4), Dec(a(5)), Dec(a(6)), Dec(a(7)));
      break;
    case RecordType::ASIC:
      // Name, family name, then a mix of decimal and hex arguments in record order.
      TracePrintf(sink, "ASIC (%s, %s, %d, %X, %d, %X, %X)\n", s(0), FamilyName(a(1)), Dec(a(2)), a(3), Dec(a(4)),
                  a(5), a(6));
      break;
    case RecordType::PINIT: HexLine(sink, t, p, "PINIT", true); break;
    case RecordType::SINIT: HexLine(sink, t, p, "SINIT", true); break;
    case RecordType::CINIT: HexLine(sink, t, p, "CINIT", true); break;
    case RecordType::WRENA: HexLine(sink, t, p, "WRENA", true); break;
    case RecordType::WRDIS: HexLine(sink, t, p, "WRIS", true); break;
    case RecordType::PARALLEL: TracePrintf(sink, "PARALLEL (%X, %s, %X, %X)\n", a(0), s(1), a(2), a(3)); break;
    case RecordType::DET_PCIRMW: HexLine(sink, t, p, "DET_PCIRMW", true); break;
    case RecordType::DET_REGRMW: HexLine(sink, t, p, "DET_REGRMW", true); break;
    case RecordType::DET_PCICMP:
      // The fifth argument is the pass flag, printed by name.
      TracePrintf(sink, "DET_PCICMP (%X, %X, %X, %X, %s)\n", a(0), a(1), a(2), a(3), PassName(a(4)));
      break;
    case RecordType::DET_REGCMP:
      TracePrintf(sink, "DET_REGCMP (%X, %X, %X, %X, %s)\n", a(0), a(1), a(2), a(3), PassName(a(4)));
      break;
    case RecordType::PRESERVE_TABLE: HexLine(sink, t, p, "PRESERVE_TABLE", true); break;
    case RecordType::PRESERVE_BYTE: HexLine(sink, t, p, "PRESERVE_BYTE", true); break;
    case RecordType::DET_REGSAVE: HexLine(sink, t, p, "DET_REGSAVE", true); break;
    case RecordType::DET_SI2CCFG: HexLine(sink, t, p, "DET_SI2CCFG", true); break;
    case RecordType::DET_SI2CW1CMP: HexLine(sink, t, p, "DET_SI2CW1CMP", true); break;
    case RecordType::DET_SI2CW2CMP: HexLine(sink, t, p, "DET_SI2CW2CMP", true); break;
    case RecordType::DET_SI2CW3CMP: HexLine(sink, t, p, "DET_SI2CW3CMP", true); break;
    case RecordType::I2C_TABLE: TracePrintf(sink, "I2C_TABLE (%d)\n", Dec(a(0))); break;
    case RecordType::I2C_INFO: HexLine(sink, t, p, "I2C_INFO", false); break;
    case RecordType::I2C_WSEQ: HexLine(sink, t, p, "I2C_WSEQ", false); break;
    case RecordType::I2C_RSEQ: HexLine(sink, t, p, "I2C_RSEQ", false); break;
    case RecordType::SWSPI_TABLE: HexLine(sink, t, p, "SWSPI_TABLE", false); break;
    case RecordType::SWSPI_REG: HexLine(sink, t, p, "SWSPI_REG", false); break;
    case RecordType::SWSPI_BIT: HexLine(sink, t, p, "SWSPI_BIT", false); break;
    case RecordType::SWSPI_DELAY: HexLine(sink, t, p, "SWSPI_DELAY", false); break;
    case RecordType::SPI_CMD_TABLE: HexLine(sink, t, p, "SPI_CMD_TABLE", false); break;
    case RecordType::SPI_CMD_CODE: HexLine(sink, t, p, "SPI_CMD_CODE", false); break;
    case RecordType::SPI_CMD_ADDR: HexLine(sink, t, p, "SPI_CMD_ADDR", false); break;
    case RecordType::SPI_CMD_DUMMY: HexLine(sink, t, p, "SPI_CMD_DUMMY", false); break;
    case RecordType::SPI_CMD_STATUS: HexLine(sink, t, p, "SPI_CMD_STATUS", false); break;
    case RecordType::SPI_CMD_WP: HexLine(sink, t, p, "SPI_CMD_WP", false); break;
    case RecordType::SPI_TYPEP:
      // The first argument is a pool string; the seven after it print as lowercase hex.
      TracePrintf(sink, "SPI_TYPEP (%s, %x, %x, %x, %x, %x, %x, %x)\n", s(0), a(1), a(2), a(3), a(4), a(5), a(6),
                  a(7));
      break;
    // END prints no line here; DumpTable prints it and stops.
    case RecordType::END: break;
  }
}

}  // namespace

void DumpTable(const DescTable& table, const TraceSink& sink) {
  // An empty sink makes the dump do nothing.
  if (!sink) return;
  // Running off the table without an END record ends the walk with no END line.
  for (size_t pos = 0; pos < table.Size(); pos = table.Next(pos)) {
    const uint32_t type = table.Type(pos);
    if (type == static_cast<uint32_t>(RecordType::END)) {
      TracePrintf(sink, "END\n");
      return;
    }
    // A code above kLastRecordType has length 0, and Next would stay at the same position, so the
    // dump stops here.
    if (type > kLastRecordType) return;
    DumpRecord(sink, table, pos);
  }
}

}  // namespace flash
