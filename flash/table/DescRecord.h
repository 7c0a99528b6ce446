#pragma once
// The record form of the description table, shared by the built-in table and
// a parsed "velmoran.rom": a run of 32-bit words, a record type code followed
// by a fixed number of argument words, ended by an END record. String
// arguments are indexes into the table's string pool. This header holds the
// codes (record types, ROM types, chip families) and the record lengths.

#include <array>
#include <cstddef>
#include <cstdint>

namespace flash {

enum class RecordType : uint32_t {
  END = 0,
  FORMAT = 1,
  TYPE_TABLE = 2,
  TYPE_TABLE_ENTRY = 3,
  ASIC = 4,
  PINIT = 5,
  SINIT = 6,
  CINIT = 7,
  WRENA = 8,
  WRDIS = 9,
  PARALLEL = 10,
  DET_PCIRMW = 11,
  DET_PCICMP = 12,
  DET_REGRMW = 13,
  DET_REGCMP = 14,
  PRESERVE_TABLE = 15,
  PRESERVE_BYTE = 16,
  DET_REGSAVE = 17,
  DET_SI2CCFG = 18,
  DET_SI2CW1CMP = 19,
  DET_SI2CW2CMP = 20,
  DET_SI2CW3CMP = 21,
  I2C_TABLE = 22,
  I2C_INFO = 23,
  I2C_WSEQ = 24,
  I2C_RSEQ = 25,
  TYPE_TABLE_ENTRY2 = 26,
  SWSPI_TABLE = 27,
  SWSPI_REG = 28,
  SWSPI_BIT = 29,
  SWSPI_DELAY = 30,
  SPI_CMD_TABLE = 31,
  SPI_CMD_CODE = 32,
  SPI_CMD_ADDR = 33,
  SPI_CMD_DUMMY = 34,
  SPI_CMD_STATUS = 35,
  SPI_CMD_WP = 36,
  SPI_TYPEP = 37,
};

constexpr uint32_t kLastRecordType = 37;

// Record length in words, type word included, by type code.
constexpr std::array<uint32_t, kLastRecordType + 1> kRecordWords = {
    1, 2, 2, 8, 8, 6, 6, 6, 4, 4,   // END .. WRDIS
    5, 5, 6, 5, 6, 2, 3, 4, 9, 6,   // PARALLEL .. DET_SI2CW1CMP
    7, 8, 2, 6, 11, 11, 9, 2, 5, 9,  // DET_SI2CW2CMP .. SWSPI_BIT
    2, 2, 11, 11, 11, 5, 9, 9,       // SWSPI_DELAY .. SPI_TYPEP
};

// Length of a record of the given type code in words; 0 for an unknown code.
constexpr uint32_t RecordWords(uint32_t type) {
  return type <= kLastRecordType ? kRecordWords[type] : 0;
}
constexpr uint32_t RecordWords(RecordType type) { return RecordWords(static_cast<uint32_t>(type)); }

// ROM part kinds; the key from a type-table entry to the ROM-part driver.
enum ROM_TYPE : uint32_t {
  TYPE_NOROM = 0,
  TYPE_NOFLASH = 1,
  TYPE_NOT_SUPPORT = 2,
  TYPE_PARALLEL = 3,
  TYPE_Q9_AT25F = 4,
  TYPE_Q9_STM25P = 5,
  TYPE_Q9_ISSI = 6,
  TYPE_Q9_SST = 7,
  TYPE_KENTOI2C = 8,
  TYPE_UNKNOWN = 9,
  TYPE_SI2C = 10,
  TYPE_SII1930 = 11,
  TYPE_SWSPI = 12,
  TYPE_TX10SPI = 13,
};
constexpr uint32_t kRomTypeCount = 14;

// Chip families of the ASIC records.
enum ASIC_FAMILY : uint32_t {
  qel_vantapro = 0,
  qel_vanta128 = 1,
  qel_tx01 = 2,
  qel_tx02 = 3,
  qel_tx03 = 4,
  qel_tx04 = 5,
  qel_kento = 6,
  qel_pontil = 7,
  qel_ddc = 8,
};
constexpr uint32_t kFamilyCount = 9;

// Pass flag of the compare records.
constexpr uint32_t DET_FAIL = 0;
constexpr uint32_t DET_PASS = 1;

// Added to an I2C header bit descriptor ("i2cad" in the text) to place a bit
// of the ROM offset there; the bit number is the descriptor & 0x1F.
constexpr uint32_t kI2cAddressBit = 0x2000000;

}  // namespace flash
