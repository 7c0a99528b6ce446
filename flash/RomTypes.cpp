/*
 * Holds one constant RomType row per ROM type, indexed by the type number, and RomTypeOf returns
 * the row for a type. Each row's operations are small adapters that forward to the driver the
 * RomTarget names, passing the fixed verify or compare flag the type needs. Read adapters copy the
 * target's ROM size into the driver first. Status writers report through keep which status bits a
 * read-back should check. SerialRow and SpiRow fill the fields that the serial rows share and that
 * the SPI rows share.
 */
#include "flash/RomTypes.h"

#include <iterator>

#include "flash/COsDepend.h"
#include "flash/DriverTable.h"
#include "flash/drivers/CGenI2C.h"
#include "flash/drivers/CGenSPI.h"
#include "flash/drivers/CKentoI2C.h"
#include "flash/drivers/CParallel.h"
#include "flash/drivers/CQ9Serial.h"
#include "flash/drivers/CSiI1930.h"
#include "flash/drivers/FlashErrors.h"
#include "flash/drivers/SpiPartDesc.h"
#include "flash/table/DescRecord.h"

namespace flash {
namespace {

// Status bits every serial part of the tables holds: the write-disable bit
// (SRWD, WPEN or BPL) and the two block-protect bits BP0 and BP1. Bits 4-6
// exist on some parts only and read 0 on the others, so a write of them
// cannot be checked.
constexpr uint8_t kSerialStatusKeep = 0x8C;
// Page size of the AT25F and STM25P rows; the SST row passes 0 and is written byte by byte.
constexpr uint32_t kSerialPageSize = 128;

// The status bits an SPI part's protection uses: those its table names.
uint8_t SpiStatusKeep(const SpiPartDesc& part) {
  // Example: protection masks 0x0C, 0x1C and 0x80 with busy mask 0x01 and latch mask 0x02 give
  // 0x9C. Busy and latch bits are dropped, so the read-back check ignores bits the part changes
  // while it works. When no protection mask is left, the common serial set 0x8C stands in.
  uint8_t keep = 0;
  for (const SpiMaskValue& protection : part.protection) keep |= protection.mask;
  keep &= static_cast<uint8_t>(~(part.busy.mask | part.writeEnableLatch.mask));
  return keep != 0 ? keep : kSerialStatusKeep;
}

// ---- parallel flash in the ROM window

uint32_t WriteParallel(const RomTarget& t, const uint8_t* data, uint32_t offset, uint32_t length) {
  return t.drivers.parallel->Write(data, offset, length);
}
uint32_t EraseParallel(const RomTarget& t) { return t.drivers.parallel->BulkErase(); }
uint32_t ReadParallel(const RomTarget& t, uint8_t* buffer, uint32_t offset, uint32_t length) {
  // The parallel driver is process-wide, so it takes this target's ROM size before each read; the
  // SEPROM read below does the same.
  t.drivers.parallel->rom_size = t.romSize;
  return t.drivers.parallel->Read(buffer, offset, length);
}
uint32_t ParallelRetries(const RomTarget& t) { return t.drivers.parallel->retry_count; }

// ---- serial ROM behind the SEPROM engine

uint32_t WriteAt25f(const RomTarget& t, const uint8_t* data, uint32_t offset, uint32_t length) {
  return t.serial.WriteAT25F(data, offset, length);
}
uint32_t WriteStm25p(const RomTarget& t, const uint8_t* data, uint32_t offset, uint32_t length) {
  return t.serial.WriteSTM25P(data, offset, length);
}
uint32_t WriteSst(const RomTarget& t, const uint8_t* data, uint32_t offset, uint32_t length) {
  return t.serial.WriteSST(data, offset, length);
}
uint32_t EraseAt25f(const RomTarget& t) { return t.serial.BulkEraseAT25F(); }
uint32_t EraseStm25p(const RomTarget& t) { return t.serial.BulkEraseSTM25P(); }
uint32_t EraseSst(const RomTarget& t) { return t.serial.BulkEraseSST(); }
uint32_t ReadSerial(const RomTarget& t, uint8_t* buffer, uint32_t offset, uint32_t length) {
  t.serial.rom_size = t.romSize;
  return t.serial.Read(buffer, offset, length);
}
uint32_t SerialAttempts(const RomTarget& t) { return t.serial.attempts; }
int ReadSerialStatus(const RomTarget& t) { return t.serial.ReadStatusRegister(); }
// keep is set only when the driver accepts the write; on refusal it is left as the caller passed
// it.
bool WriteSerialStatus(const RomTarget& t, uint8_t value, uint8_t& keep) {
  if (!t.serial.WriteStatusRegister(value)) return false;
  keep = kSerialStatusKeep;
  return true;
}

// Used by the ISSI row: any write is refused with a trace line and FLASH_ERR_UNSUPPORTED,
// reporting 0 bytes written.
uint32_t WriteNotImplemented(const RomTarget& t, const uint8_t*, uint32_t, uint32_t) {
  t.engine.DebugPrint(1, "not implemented\n");
  t.engine.last_error = FLASH_ERR_UNSUPPORTED;
  return 0;
}

// ---- I2C EEPROMs and the SiI1930 controller

uint32_t WriteKento(const RomTarget& t, const uint8_t* data, uint32_t, uint32_t length) {
  // The Kento EEPROM is written and read whole from its start: the offset is ignored, and a read
  // counts all length bytes or none.
  return t.drivers.kento->WriteEEPROM(data, length);
}
uint32_t ReadKento(const RomTarget& t, uint8_t* buffer, uint32_t, uint32_t length) {
  return t.drivers.kento->ReadEEPROM(buffer, length) ? length : 0;
}
uint32_t WriteI2c(const RomTarget& t, const uint8_t* data, uint32_t offset, uint32_t length) {
  // The generic I2C write always verifies, while reads pass compare 0 so they fill the buffer.
  return t.drivers.geni2c->Write(data, offset, length, 1);
}
uint32_t ReadI2c(const RomTarget& t, uint8_t* buffer, uint32_t offset, uint32_t length) {
  return t.drivers.geni2c->Read(buffer, offset, length, 0);
}
uint32_t WriteFirmware(const RomTarget& t, const uint8_t* data, uint32_t offset, uint32_t length) {
  return t.drivers.sii1930->Write(data, offset, length);
}
uint32_t ReadFirmware(const RomTarget& t, uint8_t* buffer, uint32_t offset, uint32_t length) {
  return t.drivers.sii1930->Read(buffer, offset, length, 0);
}
// Compare mode: expected holds the bytes the firmware should hold, and the result counts those
// that matched.
uint32_t CompareFirmware(const RomTarget& t, uint8_t* expected, uint32_t offset, uint32_t length) {
  return t.drivers.sii1930->Read(expected, offset, length, 1);
}

// ---- SPI flash on GPIO pins or the TX10 engine

uint32_t ProgramSpi(const RomTarget& t, const uint8_t* data, uint32_t offset, uint32_t length) {
  // SPI programs always verify each page by reading it back.
  return t.spi.Program(data, offset, length, 1);
}
uint32_t EraseSpi(const RomTarget& t) {
  // The driver's chip erase waits on and verifies part->size bytes, so the descriptor takes the
  // target's ROM size first.
  if (t.spiPart) t.spiPart->size = t.romSize;
  return t.spi.ChipErase(1);
}
uint32_t ReadSpi(const RomTarget& t, uint8_t* buffer, uint32_t offset, uint32_t length) {
  return t.spi.Read(buffer, offset, length, 0);
}
uint32_t CompareSpi(const RomTarget& t, uint8_t* expected, uint32_t offset, uint32_t length) {
  return t.spi.Read(expected, offset, length, 1);
}
int ReadSpiStatus(const RomTarget& t) { return t.spi.ReadStatusRegister(); }
// Without an identified part the write is refused. Otherwise the driver's write cannot report
// failure, so it counts as done, with keep taken from the part's protection masks.
bool WriteSpiStatus(const RomTarget& t, uint8_t value, uint8_t& keep) {
  if (!t.spiPart) return false;
  t.spi.WriteStatusRegister(value);
  keep = SpiStatusKeep(*t.spiPart);
  return true;
}

// A serial ROM behind the SEPROM engine, with its page size and its own
// write and erase.
constexpr RomType SerialRow(uint32_t type, uint32_t pageSize, decltype(RomType::write) write,
                            decltype(RomType::erase) erase) {
  // The SEPROM rows share the read, attempt count and status operations; only the page size and
  // the write and erase differ.
  return {.type = type,
          .serial = true,
          .pageSize = pageSize,
          .init = TypeInit::kSerial,
          .write = write,
          .erase = erase,
          .read = ReadSerial,
          .retries = SerialAttempts,
          .readStatus = ReadSerialStatus,
          .writeStatus = WriteSerialStatus};
}

// SPI flash identified by its IDs and reached through the SPI driver on the
// given road.
constexpr RomType SpiRow(uint32_t type, RomWindowUse readWindow, SpiRoad road) {
  // SPI rows find their part in the software-SPI sub-table by read-ID. They differ only in whether
  // Read needs the window and which driver carries the bytes.
  return {.type = type,
          .subTable = SubTable::kSwSpi,
          .probe = PartProbe::kSpiReadId,
          .readWindow = readWindow,
          .spiContents = true,
          .spiRoad = road,
          .write = ProgramSpi,
          .erase = EraseSpi,
          .read = ReadSpi,
          .compare = CompareSpi,
          .readStatus = ReadSpiStatus,
          .writeStatus = WriteSpiStatus};
}

// Row n must describe ROM type n. The first three rows carry only a refusal, and TYPE_UNKNOWN has
// no operation at all. Rows such as Kento or ISSI leave erase null, meaning the type has no erase.
constexpr RomType kRomTypes[] = {
    {.type = TYPE_NOROM, .refusal = "board configured to no rom\n"},
    {.type = TYPE_NOFLASH, .refusal = "board configured to no flash\n"},
    {.type = TYPE_NOT_SUPPORT, .refusal = "no support for this flash type\n"},
    {.type = TYPE_PARALLEL,
     .init = TypeInit::kParallel,
     .probe = PartProbe::kJedec,
     .write = WriteParallel,
     .erase = EraseParallel,
     .read = ReadParallel,
     .retries = ParallelRetries},
    SerialRow(TYPE_Q9_AT25F, kSerialPageSize, WriteAt25f, EraseAt25f),
    SerialRow(TYPE_Q9_STM25P, kSerialPageSize, WriteStm25p, EraseStm25p),
    {.type = TYPE_Q9_ISSI, .init = TypeInit::kSerial, .write = WriteNotImplemented},
    SerialRow(TYPE_Q9_SST, 0, WriteSst, EraseSst),
    {.type = TYPE_KENTOI2C, .write = WriteKento, .read = ReadKento},
    {.type = TYPE_UNKNOWN},
    {.type = TYPE_SI2C,
     .subTable = SubTable::kI2c,
     .readWindow = RomWindowUse::kNotNeeded,
     .write = WriteI2c,
     .read = ReadI2c},
    {.type = TYPE_SII1930,
     .firmware = true,
     .subTable = SubTable::kI2c,
     .readWindow = RomWindowUse::kNotNeeded,
     .write = WriteFirmware,
     .read = ReadFirmware,
     .compare = CompareFirmware},
    SpiRow(TYPE_SWSPI, RomWindowUse::kNotNeeded, SpiRoad::kGpioPins),
    SpiRow(TYPE_TX10SPI, RomWindowUse::kUnlessNoAperture, SpiRoad::kTx10Engine),
};

// Checked at compile time, so a row out of place fails the build rather than handing a type
// another type's operations.
constexpr bool RowsInTypeOrder() {
  for (uint32_t i = 0; i < std::size(kRomTypes); ++i) {
    if (kRomTypes[i].type != i) return false;
  }
  return true;
}
static_assert(RowsInTypeOrder(), "the row of ROM type n is row n");

}  // namespace

// With 14 rows, types 0 through 13 index directly; any larger value gets the TYPE_UNKNOWN row,
// which has no operations.
const RomType& RomTypeOf(uint32_t type) {
  return type < std::size(kRomTypes) ? kRomTypes[type] : kRomTypes[TYPE_UNKNOWN];
}

}  // namespace flash
