/*
 * Builds the built-in description table as a fixed sequence of records, appended through a Writer
 * that aborts the process if the table refuses a record or a string. Build emits the format
 * record, then the software-SPI, I2C, type and preserve tables, then the chip records with their
 * detection and init programs, then the SPI command tables, SPI parts and parallel parts, and
 * finally terminates the table. Names go into the table's string pool, and records hold their
 * indices. BuiltinDescTable builds the single instance on its first call and returns it from then
 * on.
 */
#include "flash/table/BuiltinTable.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "hwaccess/VendorIds.h"

namespace flash {

namespace {

// Serves both as an all-bits mask and as the fourth value of init records, where Cinit puts it and
// CinitKept puts 0.
constexpr uint32_t kAll = 0xFFFFFFFF;
constexpr uint32_t kDeviceId = 2;  // configuration word of the device ID
constexpr uint32_t kVendorId = 0;

// Appends records to the table; the built-in data always fits, so a refusal
// is a fault in this file.
class Writer {
 public:
  // Holds only a reference, so the table must outlive the Writer; in Build both stay in scope
  // until Terminate.
  explicit Writer(DescTable& table) : t_(table) {}

  void Put(RecordType type, std::initializer_list<uint32_t> args) {
    // Append reports a refusal with a falsy result; aborting here means BuiltinDescTable can never
    // return a half-built table.
    if (!t_.Append(type, args)) std::abort();
  }
  uint32_t Str(const char* text) {
    // AddString yields an optional index into the table's string pool; records store this index,
    // not the text.
    const auto index = t_.AddString(text);
    if (!index) std::abort();
    return *index;
  }

  void Entry(uint32_t value, uint32_t mask, const char* name, uint32_t type, uint32_t size) {
    // Str runs while the initializer list is built, so the name is pooled before the entry record
    // is appended.
    Put(RecordType::TYPE_TABLE_ENTRY, {value, mask, Str(name), type, size, 1, 1});
  }
  void Entry2(uint32_t value, uint32_t mask, const char* name, uint32_t type, uint32_t size, uint32_t sub) {
    // Entry2 appends the same values as Entry, plus sub as an eighth value. In TypeTables, sub
    // equals the id of the I2C table whose device the chips probe: 2 for the device at 0x72, 1 for
    // 0xA0/0xA1 and 3 for 0xA2/0xA3.
    Put(RecordType::TYPE_TABLE_ENTRY2, {value, mask, Str(name), type, size, 1, 1, sub});
  }
  void Asic(const char* name, uint32_t family, uint32_t typeTable, uint32_t strapReg, uint32_t strapShift,
            uint32_t strapMask, uint32_t preserve = 0) {
    // preserve is 0 or a PRESERVE_TABLE id (1 or 2 below). strapShift and strapMask pick the strap
    // bits: Seprom passes shift 0x14 and mask 0xF, bits 20-23 of 0xE4, and 0xF is also the widest
    // mask in type table 3. Likewise 0x1 goes with table 1, 0x7 with table 2 and 0x3 with table 5.
    Put(RecordType::ASIC, {Str(name), family, typeTable, strapReg, strapShift, strapMask, preserve});
  }
  void PciCmp(uint32_t offset, uint32_t mask, uint32_t low, uint32_t high, uint32_t pass) {
    // A detection test on the PCI configuration word at offset: the masked word is checked against
    // low to high inclusive, and pass decides whether a match passes or rejects the chip.
    Put(RecordType::DET_PCICMP, {offset, mask, low, high, pass});
  }
  void RegCmp(uint32_t offset, uint32_t mask, uint32_t low, uint32_t high, uint32_t pass) {
    Put(RecordType::DET_REGCMP, {offset, mask, low, high, pass});
  }
  void RegRmw(uint32_t offset, uint32_t andMask, uint32_t orValue) {
    // Rewrites a register during detection as (value & andMask) | orValue. An andMask of 0
    // therefore writes orValue outright, as PontilRun's index writes do.
    Put(RecordType::DET_REGRMW, {offset, andMask, orValue, 0});
  }
  // Passes a device ID that equals id under mask.
  void PassId(uint32_t mask, uint32_t id) { PciCmp(kDeviceId, mask, id, id, DET_PASS); }
  // PassId(0xFFE0, 0x6700) ignores bits 0-4 and so passes 0x6700-0x671F. PassIds instead compares
  // the whole ID with a range: PassIds(0x5157, 0x5158) passes exactly those two IDs.
  void PassIds(uint32_t low, uint32_t high) { PciCmp(kDeviceId, 0xFFFF, low, high, DET_PASS); }
  void FailIds(uint32_t low, uint32_t high) { PciCmp(kDeviceId, 0xFFFF, low, high, DET_FAIL); }
  // Rejects a chip whose register reads value under mask.
  void FailReg(uint32_t offset, uint32_t mask, uint32_t value) { RegCmp(offset, mask, value, value, DET_FAIL); }
  // The register-side counterpart of PassId: the register must read value under mask.
  void PassReg(uint32_t offset, uint32_t mask, uint32_t value) { RegCmp(offset, mask, value, value, DET_PASS); }
  // Init-program entry that is undone on close.
  void Cinit(uint32_t reg, uint32_t andMask, uint32_t orValue) {
    // Fields: register, AND mask, OR value, then the fourth value that separates undone entries
    // (kAll) from kept ones (0, see CinitKept).
    Put(RecordType::CINIT, {reg, andMask, orValue, kAll, 0});
  }
  // Init-program entry that close leaves in place.
  void CinitKept(uint32_t reg, uint32_t andMask, uint32_t orValue) {
    Put(RecordType::CINIT, {reg, andMask, orValue, 0, 0});
  }

 private:
  // Non-owning; every record goes straight into the caller's table.
  DescTable& t_;
};

// ---------------------------------------------------------------------------
// Tables given in full.

void SoftwareSpiTable(Writer& w) {
  // Software-SPI table 1: three of the four register slots name 0x179C, and the fourth names
  // 0x17A4.
  w.Put(RecordType::SWSPI_TABLE, {1});
  w.Put(RecordType::SWSPI_REG, {0x179C, 0x179C, 0x179C, 0x17A4});
  // Pins 10, 9 and 8 are the bits that SpiInit handles with its 0xFFFFF8FF masks, which clear
  // exactly bits 8-10 (0x700).
  w.Put(RecordType::SWSPI_BIT, {19, 0, 10, 0, 9, 0, 8, 0});
  w.Put(RecordType::SWSPI_DELAY, {0});
}

// Header bytes: the device address, then ROM offset bits 7-0; a read repeats
// the address, sends the offset followed by a start, then the read address.
void I2cTable(Writer& w, uint32_t id, std::initializer_list<uint32_t> info, uint32_t address) {
  // Splits a byte into eight bit values, most significant first, then a 0 and the start flag; 0xA0
  // gives 1,0,1,0,0,0,0,0.
  const auto header = [&](RecordType type, uint32_t byte, uint32_t start) {
    w.Put(type, {(byte >> 7) & 1, (byte >> 6) & 1, (byte >> 5) & 1, (byte >> 4) & 1, (byte >> 3) & 1,
                 (byte >> 2) & 1, (byte >> 1) & 1, byte & 1, 0, start});
  };
  const auto offset = [&](RecordType type, uint32_t start) {
    // Instead of fixed bits, kI2cAddressBit + n stands for bit n of the ROM offset, sent from bit
    // 7 down to bit 0.
    const uint32_t a = kI2cAddressBit;
    w.Put(type, {a + 7, a + 6, a + 5, a + 4, a + 3, a + 2, a + 1, a + 0, 0, start});
  };
  w.Put(RecordType::I2C_TABLE, {id});
  // Reads exactly five values from info, which every caller here passes; a shorter list would be
  // read past its end.
  const auto i = info.begin();
  w.Put(RecordType::I2C_INFO, {i[0], i[1], i[2], i[3], i[4]});
  header(RecordType::I2C_WSEQ, address, 0);
  offset(RecordType::I2C_WSEQ, 0);
  // The read sequence sets the start flag only after the offset bits, then sends the address with
  // bit 0 set: 0xA0 becomes 0xA1, the address that DdcRun probes.
  header(RecordType::I2C_RSEQ, address, 0);
  offset(RecordType::I2C_RSEQ, 1);
  header(RecordType::I2C_RSEQ, address | 1, 0);
}

// The DDC EEPROMs (tables 1 and 3) take 8-byte pages, the page buffer of
// every 24C01 and 24C02; a larger write would wrap inside the page. Each page
// is read back at its own offset, so reads start on any page.
void I2cTables(Writer& w) {
  I2cTable(w, 1, {0x100, 0x8, 0x8, 0x100, 0x50}, 0xA0);
  // Table 2 serves the device at 0x72, the address that SiiRun probes; its five info values differ
  // from the DDC tables'.
  I2cTable(w, 2, {0x1, 0x100, 0x1, 0x100, 0x100}, 0x72);
  I2cTable(w, 3, {0x100, 0x8, 0x8, 0x100, 0x50}, 0xA2);
}

void TypeTables(Writer& w) {
  // Each entry pairs a value with a mask over the chip's strap bits. In table 3, value 0 under
  // mask 0x8 covers straps with bit 3 clear, while value 0xB under 0xF covers strap 0xB alone.
  w.Put(RecordType::TYPE_TABLE, {1});
  w.Entry(0x0, 0x1, "No flash", TYPE_NOFLASH, 0x0);
  w.Entry(0x1, 0x1, "Parallel", TYPE_PARALLEL, 0x0);
  w.Put(RecordType::TYPE_TABLE, {2});
  w.Entry(0x0, 0x4, "No ROM", TYPE_NOROM, 0x0);
  w.Entry(0x4, 0x7, "Parallel", TYPE_PARALLEL, 0x0);
  w.Entry(0x5, 0x7, "AT25F1024/C", TYPE_Q9_AT25F, 0x20000);
  w.Entry(0x6, 0x7, "M25P10/C", TYPE_Q9_STM25P, 0x20000);
  w.Entry(0x7, 0x7, "NX25F001B/C", TYPE_Q9_ISSI, 0x20000);
  w.Put(RecordType::TYPE_TABLE, {3});
  w.Entry(0x0, 0x8, "No ROM", TYPE_NOROM, 0x0);
  w.Entry(0x8, 0xF, "Parallel/VID", TYPE_PARALLEL, 0x0);
  w.Entry(0x9, 0xF, "AT25F1024/C", TYPE_Q9_AT25F, 0x20000);
  w.Entry(0xA, 0xF, "AT45DB011/C", TYPE_NOT_SUPPORT, 0x0);
  w.Entry(0xB, 0xF, "M25P10/C", TYPE_Q9_STM25P, 0x20000);
  w.Entry(0xC, 0xF, "M25P05/C", TYPE_Q9_STM25P, 0x10000);
  w.Entry(0xD, 0xF, "SST45LF010/C", TYPE_NOT_SUPPORT, 0x0);
  w.Entry(0xE, 0xF, "SST25VFxxx/C", TYPE_Q9_SST, 0x10000);
  w.Entry(0xF, 0xF, "NX25F001B/C", TYPE_Q9_ISSI, 0x20000);
  w.Put(RecordType::TYPE_TABLE, {4});
  // Tables 4 and 6-13 hold a single entry with mask 0, which covers every strap value; their chips
  // accordingly pass strap register 0 and mask 0.
  w.Entry(0x0, 0x0, "I2C EEPROM", TYPE_KENTOI2C, 0x80);
  w.Put(RecordType::TYPE_TABLE, {5});
  w.Entry(0x0, 0x3, "No ROM", TYPE_NOROM, 0x0);
  w.Entry(0x1, 0x3, "AT25F1024/C", TYPE_Q9_AT25F, 0x20000);
  w.Entry(0x2, 0x3, "M25P05/C", TYPE_Q9_STM25P, 0x10000);
  w.Entry(0x3, 0x3, "M25P10/C", TYPE_Q9_STM25P, 0x20000);
  w.Put(RecordType::TYPE_TABLE, {6});
  w.Entry2(0x0, 0x0, "SiI 1930", TYPE_SII1930, 0x4000, 2);
  w.Put(RecordType::TYPE_TABLE, {7});
  w.Entry2(0x0, 0x0, "DDC/1", TYPE_SI2C, 0x100, 1);
  w.Put(RecordType::TYPE_TABLE, {8});
  w.Entry2(0x0, 0x0, "DDC/2", TYPE_SI2C, 0x100, 1);
  w.Put(RecordType::TYPE_TABLE, {9});
  w.Entry2(0x0, 0x0, "DDC/3", TYPE_SI2C, 0x100, 1);
  w.Put(RecordType::TYPE_TABLE, {10});
  w.Entry2(0x0, 0x0, "P&D/1", TYPE_SI2C, 0x100, 3);
  w.Put(RecordType::TYPE_TABLE, {11});
  w.Entry2(0x0, 0x0, "P&D/2", TYPE_SI2C, 0x100, 3);
  w.Put(RecordType::TYPE_TABLE, {12});
  w.Entry2(0x0, 0x0, "P&D/3", TYPE_SI2C, 0x100, 3);
  w.Put(RecordType::TYPE_TABLE, {13});
  w.Entry2(0x0, 0x0, "Unknown SPI", TYPE_TX10SPI, 0x10000, 1);
}

void PreserveTables(Writer& w) {
  w.Put(RecordType::PRESERVE_TABLE, {1});
  // Each table lists ROM bytes 0x7A and 0x7B with a mask each. Table 1 (masks 0x03, 0xF0) is used
  // by #64 and #67, and table 2 (masks 0x01, 0x30) by #61.
  w.Put(RecordType::PRESERVE_BYTE, {0x7A, 0x03});
  w.Put(RecordType::PRESERVE_BYTE, {0x7B, 0xF0});
  w.Put(RecordType::PRESERVE_TABLE, {2});
  w.Put(RecordType::PRESERVE_BYTE, {0x7A, 0x01});
  w.Put(RecordType::PRESERVE_BYTE, {0x7B, 0x30});
}

void SpiCommandTable(Writer& w, uint32_t id, uint32_t readId, uint32_t readIdDummy, uint32_t chipErase,
                     uint32_t sectorErase, uint32_t enableWriteStatus) {
  w.Put(RecordType::SPI_CMD_TABLE, {id});
  // Values follow SpiCommandIndex: read ID, chip erase and sector erase, then the shared 0x06,
  // 0x04, 0x05 and 0x01, then enableWriteStatus (0 = not needed), read 0x03 and program 0x02.
  w.Put(RecordType::SPI_CMD_CODE, {readId, chipErase, sectorErase, 0x06, 0x04, 0x05, 0x01, enableWriteStatus, 0x03, 0x02});
  // Only read and program take address bytes, three each.
  w.Put(RecordType::SPI_CMD_ADDR, {0, 0, 0, 0, 0, 0, 0, 0, 3, 3});
  // Only read ID may take dummy bytes: 3 in tables 2, 3 and 5.
  w.Put(RecordType::SPI_CMD_DUMMY, {readIdDummy, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Busy and write-enable-latch mask/value pairs: bit 0 and bit 1 set, the same bits as
  // seprom::kWip and seprom::kWel.
  w.Put(RecordType::SPI_CMD_STATUS, {0x01, 0x01, 0x02, 0x02});
  // Pairs in SpiProtectIndex order. Partial means bits 2-3 read 0x04 and full means both are set
  // (kBlockProtect). Status means bit 7 is set, and none means bits 7, 3 and 2 are all clear under
  // 0x8C.
  w.Put(RecordType::SPI_CMD_WP, {0x0C, 0x04, 0x0C, 0x0C, 0x80, 0x80, 0x8C, 0x00});
}

void SpiCommandTables(Writer& w) {
  // Tables 1-4 differ only in read ID, its dummy bytes and chip erase. Table 5 also changes sector
  // erase to 0x52 and needs 0x50 before a status write; the parts using it program byte by byte
  // (page 1).
  SpiCommandTable(w, 1, 0x9F, 0, 0xC7, 0xD8, 0);
  SpiCommandTable(w, 2, 0x90, 3, 0xC7, 0xD8, 0);
  SpiCommandTable(w, 3, 0xAB, 3, 0xC7, 0xD8, 0);
  SpiCommandTable(w, 4, 0x15, 0, 0x62, 0xD8, 0);
  SpiCommandTable(w, 5, 0x90, 3, 0x60, 0x52, 0x50);
}

void SpiParts(Writer& w) {
  struct Part {
    const char* name;
    uint32_t size, page, sector, table, manufacturer, device1, device2;
  };
  // Fields: size, page and sector in bytes, command table id, then three ID bytes. Two parts with
  // the same manufacturer byte 0x1F use table 1, while the others with that byte use table 4.
  static constexpr Part kParts[] = {
      {"M25P05", 0x10000, 0x100, 0x8000, 1, 0x20, 0x20, 0x10},
      {"M25P10", 0x20000, 0x100, 0x8000, 1, 0x20, 0x20, 0x11},
      {"M25P20", 0x40000, 0x100, 0x8000, 1, 0x20, 0x20, 0x12},
      {"M25P40", 0x80000, 0x100, 0x8000, 1, 0x20, 0x20, 0x13},
      {"S25FL001", 0x20000, 0x100, 0x10000, 1, 0x01, 0x02, 0x10},
      {"S25FL002", 0x40000, 0x100, 0x10000, 1, 0x01, 0x02, 0x11},
      {"S25FL004", 0x80000, 0x100, 0x10000, 1, 0x01, 0x02, 0x12},
      {"MX25L512", 0x10000, 0x100, 0x10000, 1, 0xC2, 0x20, 0x10},
      {"MX25L1005", 0x20000, 0x100, 0x10000, 1, 0xC2, 0x20, 0x11},
      {"MX25L2005", 0x40000, 0x100, 0x10000, 1, 0xC2, 0x20, 0x12},
      {"W25X10", 0x20000, 0x100, 0x10000, 1, 0xEF, 0x30, 0x10},
      {"W25X20", 0x40000, 0x100, 0x10000, 1, 0xEF, 0x30, 0x11},
      {"W25X40", 0x80000, 0x100, 0x10000, 1, 0xEF, 0x30, 0x12},
      {"W25X80", 0x100000, 0x100, 0x10000, 1, 0xEF, 0x30, 0x13},
      {"W25P10", 0x20000, 0x100, 0x10000, 2, 0xEF, 0x10, 0x00},
      {"W25P20", 0x40000, 0x100, 0x10000, 2, 0xEF, 0x11, 0x00},
      {"W25P40", 0x80000, 0x100, 0x10000, 2, 0xEF, 0x12, 0x00},
      {"SST25VF512", 0x10000, 0x1, 0x8000, 5, 0xBF, 0x48, 0x00},
      {"SST25VF010", 0x20000, 0x1, 0x8000, 5, 0xBF, 0x49, 0x00},
      {"SST25VF020", 0x40000, 0x1, 0x8000, 5, 0xBF, 0x43, 0x00},
      {"SST25VF040", 0x80000, 0x1, 0x8000, 5, 0xBF, 0x44, 0x00},
      {"PM25LV512", 0x10000, 0x100, 0x8000, 3, 0x9D, 0x7B, 0x7F},
      {"PM25LV010", 0x20000, 0x100, 0x8000, 3, 0x9D, 0x7C, 0x7F},
      {"M25P05/c", 0x10000, 0x100, 0x8000, 3, 0x05, 0x05, 0x05},
      {"M25P10/c", 0x20000, 0x100, 0x8000, 3, 0x10, 0x10, 0x10},
      {"M25P20/c", 0x40000, 0x100, 0x8000, 3, 0x11, 0x11, 0x11},
      {"M25P40/c", 0x80000, 0x100, 0x8000, 3, 0x12, 0x12, 0x12},
      {"AT25F512", 0x10000, 0x80, 0x8000, 4, 0x1F, 0x65, 0x65},
      {"AT25F512B", 0x10000, 0x80, 0x8000, 1, 0x1F, 0x65, 0x00},
      {"AT25F1024", 0x20000, 0x80, 0x8000, 4, 0x1F, 0x60, 0x60},
      {"AT25F2048", 0x40000, 0x80, 0x8000, 4, 0x1F, 0x63, 0x63},
      {"AT25F4096", 0x80000, 0x80, 0x8000, 4, 0x1F, 0x64, 0x64},
      {"AT25S010N", 0x20000, 0x80, 0x8000, 1, 0x1F, 0x66, 0x01},
  };
  for (const Part& p : kParts) {
    // As in Entry, the name is pooled before the part record is appended.
    w.Put(RecordType::SPI_TYPEP,
          {w.Str(p.name), p.size, p.page, p.sector, p.table, p.manufacturer, p.device1, p.device2});
  }
}

void ParallelParts(Writer& w) {
  struct Part {
    uint32_t jedecId;
    const char* name;
    uint32_t size, sector;
  };
  // Several names appear under two JEDEC IDs (ZN29F002B, MX29F001, V29C51001T, V29C51000T), so a
  // name does not identify one record.
  static constexpr Part kParts[] = {
      {0xDC1F, "AT29C256", 0x8000, 0x40},     {0xBC1F, "AT29LV256", 0x8000, 0x40},
      {0x5D1F, "AT29C512", 0x10000, 0x80},    {0x3D1F, "AT29LV512", 0x10000, 0x80},
      {0xD51F, "AT29C010A", 0x20000, 0x80},   {0x351F, "AT29LV010A", 0x20000, 0x80},
      {0xDA1F, "AT29C020", 0x40000, 0x100},   {0xBA1F, "AT29LV020", 0x40000, 0x100},
      {0xA41F, "AT29C040A", 0x80000, 0x100},  {0xC41F, "AT29LV040A", 0x80000, 0x100},
      {0x171F, "AT49LV010", 0x20000, 0x0},    {0x051F, "AT49F001N", 0x20000, 0x0},
      {0x041F, "AT49F001T", 0x20000, 0x0},    {0x031F, "AT49F512", 0x10000, 0x0},
      {0x2001, "ZN29F010AT", 0x20000, 0x0},   {0xB001, "ZN29F002B", 0x40000, 0x0},
      {0x3401, "ZN29F002B", 0x40000, 0x0},    {0x5DBF, "29EE512", 0x10000, 0x80},
      {0x3DBF, "29LE512", 0x10000, 0x80},     {0x07BF, "29EE010", 0x20000, 0x80},
      {0x08BF, "29LE010", 0x20000, 0x80},     {0xB4BF, "SST39SF512", 0x10000, 0x0},
      {0xB5BF, "SST39SF010", 0x20000, 0x0},   {0xD4BF, "SST39VF512", 0x10000, 0x0},
      {0xD5BF, "SST39VF010", 0x20000, 0x0},   {0x17C2, "MX29F512", 0x10000, 0x0},
      {0x18C2, "MX29F001", 0x20000, 0x0},     {0x19C2, "MX29F001", 0x20000, 0x0},
      {0x6040, "V29LC51001", 0x20000, 0x0},   {0x0140, "V29C51001T", 0x20000, 0x0},
      {0xA140, "V29C51001T", 0x20000, 0x0},   {0x0040, "V29C51000T", 0x10000, 0x0},
      {0xA040, "V29C51000T", 0x10000, 0x0},   {0x2040, "V29LC51000", 0x10000, 0x0},
      {0xC1DA, "W29EE011", 0x20000, 0x80},    {0xC8DA, "W29EE512", 0x10000, 0x80},
      {0x1B9D, "Pm39LV512R", 0x10000, 0x0},   {0x1C9D, "Pm39LV010R", 0x20000, 0x0},
      {0x1E9D, "Pm29LV104RT", 0x80000, 0x0},  {0x2E9D, "Pm29LV104RB", 0x80000, 0x0},
      {0xA137, "AmicA29001", 0x20000, 0x0},   {0x4C37, "AmicA290011", 0x20000, 0x0},
      {0x2320, "M29W010B", 0x20000, 0x0},
  };
  // The record order differs from the struct: ID, name index, size, sector.
  for (const Part& p : kParts) w.Put(RecordType::PARALLEL, {p.jedecId, w.Str(p.name), p.size, p.sector});
}

// ---------------------------------------------------------------------------
// Chip records, in runs: each run of ASIC records with their detection
// programs is closed by the init program the run shares. Record numbers
// (#n, counted from 1) and every register value are in docs/builtin-asics.md.

constexpr uint32_t kStrapReg = 0xE4;
constexpr uint32_t kBitTestReg = 0x541C;  // tells the two chips of a pair apart

// Straps of the type-table-13 chips: none (the one entry matches anyway).
void Tx04Spi(Writer& w, const char* name) { w.Asic(name, qel_tx04, 13, 0, 0, 0); }

// A pair of chips with one device-ID range, told apart by one bit of the
// test register: the first is rejected when it is set, the second when it is
// clear.
void Pair(Writer& w, const char* first, const char* second, uint32_t bit, uint32_t mask, uint32_t id) {
  // Trace with bit 0x100 and id 0x6700: a chip with bit 8 set is rejected by the first record and
  // tried against the second, which passes IDs 0x6700-0x671F.
  Tx04Spi(w, first);
  // The masked bit must lie in bit..bit, so this test fails exactly when the bit is set; the
  // second record's 0..0 fails when it is clear.
  w.RegCmp(kBitTestReg, bit, bit, bit, DET_FAIL);
  w.PassId(mask, id);
  Tx04Spi(w, second);
  w.RegCmp(kBitTestReg, bit, 0, 0, DET_FAIL);
  w.PassId(mask, id);
}

// Chips with an unprogrammed device ID (below 0x10) are told by register
// signatures.
constexpr uint32_t kSigA = 0x55E4, kSigAValue = 0x600100;
constexpr uint32_t kSigB = 0xBE4, kSigBValue = 0x42710;
constexpr uint32_t kSigC = 0x20FC, kSigCValue = 0x40801014;
// Signature D is compared under 0xF0FFFFF0, which ignores bits 24-27 and 0-3; A, B and C are
// compared in full.
constexpr uint32_t kSigD = 0x1600, kSigDMask = 0xF0FFFFF0, kSigDValue = 0x10030300;

// Failing 0x10-0xFFFF leaves only device IDs 0x0000-0x000F.
void RejectProgrammedIds(Writer& w) { w.PciCmp(kDeviceId, 0xFFFF, 0x10, 0xFFFF, DET_FAIL); }

// A pair of register-test chips: signature A (#15, #16) or B without A
// (#25, #26), told apart by bit 8 of the test register.
void SignaturePair(Writer& w, const char* first, const char* second, bool signatureB) {
  // half 0 names the first chip and fails with bit 8 set; half 1 names the second and fails with
  // bit 8 clear. Both halves repeat the same signature tests.
  for (int half = 0; half < 2; ++half) {
    Tx04Spi(w, half == 0 ? first : second);
    RejectProgrammedIds(w);
    w.RegCmp(kBitTestReg, 0x100, half == 0 ? 0x100 : 0, half == 0 ? 0x100 : 0, DET_FAIL);
    if (signatureB) {
      w.FailReg(kSigA, kAll, kSigAValue);
      w.PassReg(kSigB, kAll, kSigBValue);
    } else {
      w.PassReg(kSigA, kAll, kSigAValue);
    }
  }
}

// Init program of the type-table-13 chips: ROM pad mode in the top nibble of
// 0x1600, the software-SPI pins (bits 8-10) as GPIO outputs and input, and
// the display engines' enable bits cleared; all undone on close.
void SpiInit(Writer& w) {
  // 0x0FFFFFFF keeps bits 0-27 and puts 0x2 into the top nibble.
  w.Cinit(0x1600, 0x0FFFFFFF, 0x20000000);
  // Each mask clears bits 8-10. 0x1798 then sets all three (0x700), 0x179C leaves them clear, and
  // 0x17A0 sets bits 9 and 10 (0x600) but leaves bit 8 clear.
  w.Cinit(0x1798, 0xFFFFF8FF, 0x00000700);
  w.Cinit(0x179C, 0xFFFFF8FF, 0x00000000);
  w.Cinit(0x17A0, 0xFFFFF8FF, 0x00000600);
  // Clears bit 0 in each of the five registers 0x618 and 0x718-0x724.
  w.Cinit(0x618, 0xFFFFFFFE, 0);
  w.Cinit(0x718, 0xFFFFFFFE, 0);
  w.Cinit(0x71C, 0xFFFFFFFE, 0);
  w.Cinit(0x720, 0xFFFFFFFE, 0);
  w.Cinit(0x724, 0xFFFFFFFE, 0);
}

// Init program of the chips with SEPROM straps (type tables 1 to 3): ROM
// pads for a parallel part, the SEPROM clock for a serial part, the bus
// control sequence, the display outputs off; write enable through 0x4C and
// the index/data pair.
void SepromInit(Writer& w, uint32_t sepromClock) {
  // PINIT and SINIT carry the same four fields as Cinit. 0xFFE0FFFF clears bits 16-20 of 0x190,
  // and 0x50000 then sets bits 16 and 18.
  w.Put(RecordType::PINIT, {0x190, 0xFFE0FFFF, 0x50000, kAll, 0});
  // 0x1C0 is seprom::kControl1; the mask keeps its low 24 bits and the clock fills the top byte
  // (0x2000000 fast, 0x1000000 slow).
  w.Put(RecordType::SINIT, {0x1C0, 0x00FFFFFF, sepromClock, kAll, 0});
  // Register 0x8 gets bit 8 as an undone entry and bits 8-9 (0x300) as a kept one. Register 0xC
  // gets bit 0 undone, then a kept entry clears bits 0-1 and sets bit 1.
  w.Cinit(0x8, 0xFFFFFFFF, 0x100);
  w.CinitKept(0x8, 0xFFFFFFFF, 0x300);
  w.Cinit(0xC, 0xFFFFFFFE, 0x1);
  w.CinitKept(0xC, 0xFFFFFFFC, 0x2);
  // Seven registers, 0x198 to 0x1B0 in steps of 4, each with bit 0 cleared.
  for (uint32_t reg = 0x198; reg <= 0x1B0; reg += 4) w.Cinit(reg, 0xFFFFFFFE, 0);
  w.Cinit(0xC40, 0xFFFFFFEF, 0);
  // Sets bit 1 of 0x4C, then writes index 0x30 outright (andMask 0), then sets bit 7 of data
  // register 0xA4. The index comes first because 0xA4 acts on whatever 0xA0 selects.
  w.Put(RecordType::WRENA, {0x4C, kAll, 0x2});
  w.Put(RecordType::WRENA, {0xA0, 0, 0x30});
  w.Put(RecordType::WRENA, {0xA4, kAll, 0x80});
  // Undoes WRENA in reverse order, but writes index 0x30 again first so that clearing bit 7 of
  // 0xA4 reaches the same slot.
  w.Put(RecordType::WRDIS, {0xA0, 0, 0x30});
  w.Put(RecordType::WRDIS, {0xA4, 0xFFFFFF7F, 0});
  w.Put(RecordType::WRDIS, {0x4C, 0xFFFFFFFD, 0});
}
// The runs from #71 on use the slow clock, and every earlier SEPROM run uses the fast one.
constexpr uint32_t kSepromClockFast = 0x2000000;
constexpr uint32_t kSepromClockSlow = 0x1000000;

// GPIO group used as I2C lines: base (enable), base + 4, base + 8 (output,
// clock bit 0 and data bit 8, driven inverted), base + 0xC (input).
void PrepareI2cGroup(Writer& w, uint32_t base) {
  // The group's base register is saved before anything in the group is rewritten.
  w.Put(RecordType::DET_REGSAVE, {base, kAll, 0});
  // Output and base + 4 are zeroed before base gets bits 0 and 8 (0x101), the clock and data bits.
  w.RegRmw(base + 8, 0, 0);
  w.RegRmw(base + 4, 0, 0);
  w.RegRmw(base, kAll, 0x101);
  // Names base + 8 twice and base + 0xC twice, once for each line, for the I2C probe that each
  // caller appends right after.
  w.Put(RecordType::DET_SI2CCFG, {base + 8, 0x100, base + 8, 0x108, base + 0xC, 0, base + 0xC, 8});
}
void I2cGroupInit(Writer& w, uint32_t base) {
  // Repeats the detection setup as an init program: bits 0 and 8 of base set and undone on close,
  // base + 4 and base + 8 cleared.
  w.Cinit(base, kAll, 0x101);
  w.Cinit(base + 4, 0, 0);
  w.Cinit(base + 8, 0, 0);
}

void KentoRuns(Writer& w) {
  // Four kept entries plus bit 0 of 0x8 as an undone one. It is called after #1 and again after
  // #2-#4, closing two runs.
  const auto kentoInit = [&w] {
    w.CinitKept(0x804, 0xFFFFFFF0, 0x1);
    w.CinitKept(0x810, 0, 0x00000040);
    w.CinitKept(0x8C0, 0xFFFF0000, 0x0100);
    w.CinitKept(0x8D0, 0, 0);
    w.Cinit(0x8, 0xFFFFFFFF, 0x1);
  };
  w.Asic("Qel Kento AC", qel_kento, 4, 0, 0, 0);  // #1
  // Passes 0xAC00-0xAC1F. The 0xFFFE masks below pass two IDs each, e.g. 0x4D10 and 0x4D11.
  w.PassId(0xFFE0, 0xAC00);
  kentoInit();
  w.Asic("Qel Kento 4D10", qel_kento, 4, 0, 0, 0);  // #2
  w.PassId(0xFFFE, 0x4D10);
  w.Asic("Qel Kento 4D50", qel_kento, 4, 0, 0, 0);  // #3
  w.PassId(0xFFFE, 0x4D50);
  w.Asic("Qel Kento 4D52", qel_kento, 4, 0, 0, 0);  // #4
  w.PassId(0xFFFE, 0x4D52);
  kentoInit();
}

void PontilRun(Writer& w) {
  // Selects index 0 and requires its data byte to be exactly 0x5A, since 0x00-0x59 and 0x5B-0xFF
  // both fail. It then selects index 0x70 and clears bit 1 of its data.
  const auto bridgeProbe = [&w] {
    w.RegRmw(0xA0, 0, 0);  // index 0
    w.RegCmp(0xA4, 0xFF, 0x00, 0x59, DET_FAIL);
    w.RegCmp(0xA4, 0xFF, 0x5B, 0xFF, DET_FAIL);
    w.RegRmw(0xA0, 0, 0x70);  // index 0x70
    w.RegRmw(0xA4, 0xFFFFFFFD, 0);
  };
  w.Asic("Qel Pontil bridge", qel_pontil, 5, 0xC0, 0xB, 0x3);  // #5
  bridgeProbe();
  // #5 takes vendor-ID matches other than device 0x7A7A; #6 takes 0x7A7A alone.
  w.PciCmp(kDeviceId, 0xFFFF, 0x7A7A, 0x7A7A, DET_FAIL);
  w.PciCmp(kVendorId, 0xFFFF, hwaccess::QelVendorId, hwaccess::QelVendorId, DET_PASS);
  w.Asic("Qel Pontil 7A7A", qel_pontil, 5, 0xC0, 0xB, 0x3);  // #6
  bridgeProbe();
  w.PciCmp(kDeviceId, 0xFFFF, 0x7A7A, 0x7A7A, DET_PASS);
  w.Cinit(0xA0, kAll, 0);  // keeps the index register as it was
}

void Tx04SpiRuns(Writer& w) {
  // These four pairs and the signature pair form one run closed by a single SpiInit.
  Pair(w, "Qel TX04 6700", "Qel TX04 6700 B", 0x100, 0xFFE0, 0x6700);  // #7, #8
  Pair(w, "Qel TX04 6720", "Qel TX04 6720 B", 0x100, 0xFFE0, 0x6720);  // #9, #10
  Pair(w, "Qel TX04 6740", "Qel TX04 6740 B", 0x100, 0xFFE0, 0x6740);  // #11, #12
  Pair(w, "Qel TX04 6760", "Qel TX04 6760 B", 0x100, 0xFFE0, 0x6760);  // #13, #14
  SignaturePair(w, "Qel TX04 eng. A", "Qel TX04 eng. A B", false);    // #15, #16
  SpiInit(w);

  Pair(w, "Qel TX04 6880", "Qel TX04 6880 B", 0x100, 0xFFE0, 0x6880);  // #17, #18
  Pair(w, "Qel TX04 68A0", "Qel TX04 68A0 B", 0x100, 0xFFE0, 0x68A0);  // #19, #20
  Pair(w, "Qel TX04 68C0", "Qel TX04 68C0 B", 0x100, 0xFFE0, 0x68C0);  // #21, #22
  Pair(w, "Qel TX04 68E0", "Qel TX04 68E0 B", 0x100, 0xFFE0, 0x68E0);  // #23, #24
  SignaturePair(w, "Qel TX04 eng. B", "Qel TX04 eng. B B", true);     // #25, #26
  SpiInit(w);

  Tx04Spi(w, "Qel TX04 9480");  // #27
  w.PassId(0xFFE0, 0x9480);
  Tx04Spi(w, "Qel TX04 94A0");  // #28
  w.PassId(0xFFE0, 0x94A0);
  SpiInit(w);

  // These pairs split on bit 13 (0x2000), and the 9500 pair further down splits on bit 16
  // (0x10000).
  Pair(w, "Qel TX04 9440", "Qel TX04 9440 B", 0x2000, 0xFFE0, 0x9440);  // #29, #30
  Pair(w, "Qel TX04 9460", "Qel TX04 9460 B", 0x2000, 0xFFE0, 0x9460);  // #31, #32
  SpiInit(w);

  Tx04Spi(w, "Qel TX04 9540");  // #33
  // 0xFFC0 passes 64 IDs, here 0x9540-0x957F.
  w.PassId(0xFFC0, 0x9540);
  Tx04Spi(w, "Qel TX04 eng. C");  // #34: signature C without D
  // #34 and #35 both rule out signatures A and B, then each rules out the other's signature and
  // passes on its own.
  RejectProgrammedIds(w);
  w.FailReg(kSigA, kAll, kSigAValue);
  w.FailReg(kSigB, kAll, kSigBValue);
  w.FailReg(kSigD, kSigDMask, kSigDValue);
  w.PassReg(kSigC, kAll, kSigCValue);
  Tx04Spi(w, "Qel TX04 eng. D");  // #35: signature D without C
  RejectProgrammedIds(w);
  w.FailReg(kSigA, kAll, kSigAValue);
  w.FailReg(kSigB, kAll, kSigBValue);
  w.FailReg(kSigC, kAll, kSigCValue);
  w.PassReg(kSigD, kSigDMask, kSigDValue);
  SpiInit(w);

  Tx04Spi(w, "Qel TX04 9400");  // #36
  w.PassId(0xFFC0, 0x9400);
  Tx04Spi(w, "Qel TX04 eng. CD");  // #37: signatures C and D together
  RejectProgrammedIds(w);
  w.FailReg(kSigA, kAll, kSigAValue);
  w.FailReg(kSigB, kAll, kSigBValue);
  // The two ranges reject every value of register C except kSigCValue exactly, so #37 needs both C
  // and D.
  w.RegCmp(kSigC, kAll, 0, kSigCValue - 1, DET_FAIL);
  w.RegCmp(kSigC, kAll, kSigCValue + 1, kAll, DET_FAIL);
  w.PassReg(kSigD, kSigDMask, kSigDValue);
  SpiInit(w);

  Pair(w, "Qel TX04 9500", "Qel TX04 9500 B", 0x10000, 0xFFC0, 0x9500);  // #38, #39
  SpiInit(w);

  Tx04Spi(w, "Qel TX04 9580");  // #40
  // 0xFFF0 passes 16 IDs each: 0x9580-0x958F and 0x9590-0x959F.
  w.PassId(0xFFF0, 0x9580);
  Tx04Spi(w, "Qel TX04 9590");  // #41
  w.PassId(0xFFF0, 0x9590);
  Tx04Spi(w, "Qel TX04 95C0");  // #42
  w.PassId(0xFFC0, 0x95C0);
  SpiInit(w);

  Tx04Spi(w, "Qel TX04 94C0");  // #43
  w.PassId(0xFFC0, 0x94C0);
  Tx04Spi(w, "Qel TX04 eng. E");  // #44: no signature, test bit 16 set
  RejectProgrammedIds(w);
  w.FailReg(kSigA, kAll, kSigAValue);
  w.FailReg(kSigB, kAll, kSigBValue);
  w.FailReg(kSigC, kAll, kSigCValue);
  w.FailReg(kSigD, kSigDMask, kSigDValue);
  // Passes when bit 16 is set; #53 below rejects that case, so the two records split chips with no
  // signature on this bit.
  w.PassReg(kBitTestReg, 0x10000, 0x10000);
  SpiInit(w);
}

// Family-5 chips with SEPROM straps in bits 4-7 of the strap register.
void Tx04Seprom(Writer& w, const char* name) { w.Asic(name, qel_tx04, 3, kStrapReg, 0x4, 0xF); }

void Tx04SepromRuns(Writer& w) {
  Tx04Seprom(w, "Qel TX04 7100");  // #45
  // Passes 0x7100-0x711F; the 0xFFC0 masks below cover 64 IDs each.
  w.PassId(0xFFE0, 0x7100);
  Tx04Seprom(w, "Qel TX04 71C0");  // #46
  w.PassId(0xFFC0, 0x71C0);
  Tx04Seprom(w, "Qel TX04 7140");  // #47
  w.PassId(0xFFC0, 0x7140);
  Tx04Seprom(w, "Qel TX04 7180");  // #48
  w.PassId(0xFFE0, 0x7180);
  SepromInit(w, kSepromClockFast);

  Tx04Seprom(w, "Qel TX04 7200");  // #49
  w.PassId(0xFFC0, 0x7200);
  Tx04Seprom(w, "Qel TX04 7240");  // #50
  w.PassId(0xFFF0, 0x7240);
  Tx04Seprom(w, "Qel TX04 7280");  // #51
  w.PassId(0xFFF0, 0x7280);
  Tx04Seprom(w, "Qel TX04 7290");  // #52
  w.PassId(0xFFF0, 0x7290);
  SepromInit(w, kSepromClockFast);

  Tx04Seprom(w, "Qel TX04 eng. F");  // #53: no signature, test bit 16 clear
  RejectProgrammedIds(w);
  w.FailReg(kSigA, kAll, kSigAValue);
  w.FailReg(kSigB, kAll, kSigBValue);
  w.FailReg(kSigC, kAll, kSigCValue);
  w.FailReg(kSigD, kSigDMask, kSigDValue);
  w.FailReg(kBitTestReg, 0x10000, 0x10000);
  // Passes only 0x0000-0x000F, the same IDs that RejectProgrammedIds leaves.
  w.PassId(0xFFF0, 0x0000);
  SepromInit(w, kSepromClockFast);
}

// Only the chips of 0x7100-0x72FF and 0x9400-0x95FF carry the I2C GPIO
// groups that the probes use.
void RejectChipsWithoutI2cPins(Writer& w) {
  // The three ranges cover all of 0x0000-0xFFFF except 0x7100-0x72FF and 0x9400-0x95FF.
  w.FailIds(0x0000, 0x70FF);
  w.FailIds(0x7300, 0x93FF);
  w.FailIds(0x9600, 0xFFFF);
}

void SiiRun(Writer& w) {
  w.Asic("Qel TX04 + SiI 1930", qel_tx04, 6, 0, 0, 0);  // #54
  RejectChipsWithoutI2cPins(w);
  // Probes group 0x7E60 at device address 0x72, the address of I2C table 2.
  PrepareI2cGroup(w, 0x7E60);
  w.Put(RecordType::DET_SI2CW1CMP, {0x72, 0, 0, 0, DET_PASS});
  I2cGroupInit(w, 0x7E60);
}

void DdcRun(Writer& w) {
  struct Ddc {
    const char* name;
    uint32_t typeTable, group, address;
  };
  static constexpr Ddc kDdc[] = {
      {"DDC EEPROM line 1", 7, 0x7E40, 0xA1},  {"DDC EEPROM line 2", 8, 0x7E50, 0xA1},
      {"DDC EEPROM line 3", 9, 0x7E60, 0xA1},  {"P&D EEPROM line 1", 10, 0x7E40, 0xA3},
      {"P&D EEPROM line 2", 11, 0x7E50, 0xA3}, {"P&D EEPROM line 3", 12, 0x7E60, 0xA3},
  };
  // Emits six records, one per line and per address: 0xA1 is 0xA0 | 1, the read address of I2C
  // table 1, and 0xA3 is that of table 3.
  for (const Ddc& d : kDdc) {  // #55 to #60
    w.Asic(d.name, qel_ddc, d.typeTable, 0, 0, 0);
    RejectChipsWithoutI2cPins(w);
    // Excludes 0x9440-0x947F, exactly the IDs passed by the pairs #29-#32.
    w.FailIds(0x9440, 0x947F);
    w.FailIds(0x9500, 0x94FF);  // low above high: never matches
    PrepareI2cGroup(w, d.group);
    w.Put(RecordType::DET_SI2CW1CMP, {d.address, 0, 0, 0, DET_PASS});
  }
  // All six records share one init program, which sets up all three groups.
  I2cGroupInit(w, 0x7E40);
  I2cGroupInit(w, 0x7E50);
  I2cGroupInit(w, 0x7E60);
}

// Chips with SEPROM straps in bits 20-23 of the strap register.
void Seprom(Writer& w, const char* name, uint32_t family, uint32_t preserve = 0) {
  // Straps are bits 20-23 of 0xE4 (shift 0x14), where Tx04Seprom uses bits 4-7.
  w.Asic(name, family, 3, kStrapReg, 0x14, 0xF, preserve);
}

void OlderChipRuns(Writer& w) {
  Seprom(w, "Qel TX04 5640", qel_tx04, 2);  // #61
  // Mask 0xF7E0 ignores bits 11 and 0-4, so 0x5E40 & 0xF7E0 = 0x5640 also matches. The two fails
  // leave only masked 0x5640, and register 0xF02 must then carry the same value.
  w.PciCmp(kDeviceId, 0xF7E0, 0x0000, 0x563F, DET_FAIL);
  w.PciCmp(kDeviceId, 0xF7E0, 0x5641, 0xFFFF, DET_FAIL);
  w.PassReg(0xF02, 0xF7E0, 0x5640);  // bits 16-31 of 0xF00
  SepromInit(w, kSepromClockFast);

  Seprom(w, "Qel TX03 5460", qel_tx03);  // #62
  // 0xFFF8 passes eight IDs, 0x5460-0x5467.
  w.PassId(0xFFF8, 0x5460);
  Seprom(w, "Qel TX03 5B60", qel_tx03);  // #63
  w.PassId(0xFFF8, 0x5B60);
  SepromInit(w, kSepromClockFast);

  Seprom(w, "Qel TX04 5540", qel_tx04, 1);  // #64
  w.PassId(0xF7E0, 0x5540);
  SepromInit(w, kSepromClockFast);

  Seprom(w, "Qel TX03 3E50", qel_tx03);  // #65
  // 0xFFD8 ignores bits 5 and 0-2, so 0x3E70 passes as well as 0x3E50.
  w.PassId(0xFFD8, 0x3E50);
  Seprom(w, "Qel TX03 3150", qel_tx03);  // #66
  w.PassId(0xFFD8, 0x3150);
  SepromInit(w, kSepromClockFast);

  Seprom(w, "Qel TX04 4A40", qel_tx04, 1);  // #67
  // 0xFEE0 ignores bits 8 and 0-4, so 0x4B40 passes as well.
  w.PassId(0xFEE0, 0x4A40);
  SepromInit(w, kSepromClockFast);

  Seprom(w, "Qel TX03 4E50", qel_tx03);  // #68
  w.PassId(0xFFF8, 0x4E50);
  Seprom(w, "Qel TX03 4150", qel_tx03);  // #69
  w.PassId(0xFFF8, 0x4150);
  Seprom(w, "Qel TX03 4140", qel_tx03);  // #70
  w.PassId(0xFFF0, 0x4140);
  w.PassId(0xFFF0, 0x4E40);
  SepromInit(w, kSepromClockFast);

  Seprom(w, "Qel TX02 5960", qel_tx02);  // #71
  w.PassId(0xFFF8, 0x5960);
  Seprom(w, "Qel TX02 5C60", qel_tx02);  // #72
  w.PassId(0xFFF8, 0x5C60);
  Seprom(w, "Qel TX02 4964", qel_tx02);  // #73
  w.PassId(0xFFFC, 0x4964);
  Seprom(w, "Qel TX02 4C64", qel_tx02);  // #74
  w.PassId(0xFFFC, 0x4C64);
  Seprom(w, "Qel TX02 5157", qel_tx02);  // #75
  w.PassIds(0x5157, 0x5158);
  Seprom(w, "Qel TX02 4C57", qel_tx02);  // #76
  w.PassIds(0x4C57, 0x4C58);
  SepromInit(w, kSepromClockSlow);

  // These chips use type table 2 at strap bits 20-22 (mask 0x7).
  const auto tx01 = [&w](const char* name) { w.Asic(name, qel_tx01, 2, kStrapReg, 0x14, 0x7); };
  tx01("Qel TX01 5159");  // #77
  w.PassIds(0x5159, 0x515A);
  tx01("Qel TX01 4C59");  // #78
  w.PassIds(0x4C59, 0x4C5A);
  tx01("Qel TX01 5969");  // #79
  w.PassIds(0x5969, 0x5969);
  tx01("Qel TX01 515E");  // #80
  w.PassIds(0x515E, 0x515E);
  tx01("Qel TX01 515D");  // #81
  w.PassIds(0x515D, 0x515D);
  SepromInit(w, kSepromClockSlow);

  Seprom(w, "Qel TX02 5148", qel_tx02);  // #82
  // Rejects a chip whose configuration word 0x1E reads 0. Register 0xF02 under 0xFFF8 must then
  // equal 0x5148, since both neighbouring ranges fail, and the device ID must match too.
  w.PciCmp(0x1E, 0xFFFF, 0, 0, DET_FAIL);
  w.RegCmp(0xF02, 0xFFF8, 0x0000, 0x5147, DET_FAIL);
  w.RegCmp(0xF02, 0xFFF8, 0x5149, 0xFFFF, DET_FAIL);
  w.PassId(0xFFF8, 0x5148);
  tx01("Qel TX01 5144");  // #83
  w.PassId(0xFFFC, 0x5144);
  SepromInit(w, kSepromClockSlow);

  // Bit 10 of 0xE4 (shift 0xA, mask 0x1) selects one of type table 1's two entries.
  const auto vanta128 = [&w](const char* name) { w.Asic(name, qel_vanta128, 1, kStrapReg, 0xA, 0x1); };
  vanta128("Qel Vanta 128 5240");  // #84
  w.PassId(0xFFF0, 0x5240);
  vanta128("Qel Vanta 128 5340");  // #85
  w.PassId(0xFFF0, 0x5340);
  vanta128("Qel Vanta 128 5040");  // #86
  // The range 0x5040-0x5050 under 0xFFF0 holds two masked values, so IDs 0x5040-0x505F pass.
  w.PciCmp(kDeviceId, 0xFFF0, 0x5040, 0x5050, DET_PASS);
  vanta128("Qel Vanta 128 5440");  // #87
  w.PciCmp(kDeviceId, 0xFFF0, 0x5440, 0x5450, DET_PASS);
  SepromInit(w, kSepromClockSlow);

  w.Asic("Qel Vanta Pro 4C4D", qel_vantapro, 0, 0, 0, 0);  // #88
  w.PassIds(0x4C4D, 0x4C4D);
  w.PassIds(0x4C52, 0x4C52);
  w.Asic("Qel Vanta Pro 474C", qel_vantapro, 0, 0, 0, 0);  // #89
  w.PassId(0xFFFC, 0x474C);
  w.PassId(0xFFFE, 0x4752);
  SepromInit(w, kSepromClockSlow);
}

void AsicRecords(Writer& w) {
  // The #n numbers in the comments follow this order: #1-#4, #5-#6, #7-#44, #45-#53, #54, #55-#60,
  // #61-#89.
  KentoRuns(w);
  PontilRun(w);
  Tx04SpiRuns(w);
  Tx04SepromRuns(w);
  SiiRun(w);
  DdcRun(w);
  OlderChipRuns(w);
}

std::unique_ptr<DescTable> Build() {
  auto table = std::make_unique<DescTable>();
  Writer w(*table);
  // The format record comes first, ahead of every table.
  w.Put(RecordType::FORMAT, {100});
  SoftwareSpiTable(w);
  I2cTables(w);
  TypeTables(w);
  PreserveTables(w);
  AsicRecords(w);
  SpiCommandTables(w);
  SpiParts(w);
  ParallelParts(w);
  // Called once, after every record is in.
  table->Terminate();
  return table;
}

}  // namespace

const DescTable& BuiltinDescTable() {
  // Built on the first call; C++ runs this initializer once even with concurrent first callers,
  // and the table then lives until exit. A refused record aborts the process instead of throwing.
  static const std::unique_ptr<DescTable> table = Build();
  return *table;
}

}  // namespace flash
