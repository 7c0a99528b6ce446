#pragma once
// One constant row per ROM type of the description table (the romType of a
// type-table entry): the driver operations that write, erase and read a part
// of the type and reach its status register, and the flags the engine checks
// around them. Every engine operation finds the row of its cfg_type, checks
// what the row says and calls the row's operation; a new ROM type is a new
// row. Types past the table read as TYPE_UNKNOWN, a row without operations.

#include <cstdint>

namespace flash {

class COsDepend;
class CGenSPI;
class CQ9Serial;
struct FlashDriverTable;
struct SpiPartDesc;

// What an operation works on: the engine's trace and error fields, the
// drivers bound to it with its choice of SEPROM and SPI driver, the part's
// size, and its SPI descriptor (null when none was identified).
struct RomTarget {
  COsDepend& engine;
  FlashDriverTable& drivers;
  CQ9Serial& serial;
  CGenSPI& spi;
  uint32_t romSize;
  SpiPartDesc* spiPart;
};

// The chip's register program run with the common one while access is open.
enum class TypeInit : uint8_t { kNone, kParallel, kSerial };
// The table that a type entry's sub-table id names.
enum class SubTable : uint8_t { kNone, kI2c, kSwSpi };
// How the part itself is identified once access is open.
enum class PartProbe : uint8_t { kNone, kJedec, kSpiReadId };
// Whether Read needs the ROM window (-noaper makes the TX10 path do without).
enum class RomWindowUse : uint8_t { kRequired, kNotNeeded, kUnlessNoAperture };
// Which SPI driver reaches the part.
enum class SpiRoad : uint8_t { kGpioPins, kTx10Engine };

struct RomType {
  uint32_t type = 0;
  // Writes are refused at once with this trace line: no ROM to write.
  const char* refusal = nullptr;
  // A controller's firmware rather than a ROM: a write takes no size check
  // and no write enable, and a query write answers the firmware version;
  // checksums are the controller's Adler-32.
  bool firmware = false;
  // A serial ROM behind the SEPROM engine, written in pages of pageSize bytes
  // (0: byte by byte) and erased before a write.
  bool serial = false;
  uint32_t pageSize = 0;
  TypeInit init = TypeInit::kNone;
  SubTable subTable = SubTable::kNone;
  // A JEDEC part is identified again before each write or erase.
  PartProbe probe = PartProbe::kNone;
  RomWindowUse readWindow = RomWindowUse::kRequired;
  // The BIOS size, checksums and status register are reached through the
  // SPI driver, never through the ROM window.
  bool spiContents = false;
  SpiRoad spiRoad = SpiRoad::kGpioPins;

  // The operations; a null one is an operation the type does not have.
  // Bytes written, erased, read or matched.
  uint32_t (*write)(const RomTarget&, const uint8_t* data, uint32_t offset, uint32_t length) = nullptr;
  uint32_t (*erase)(const RomTarget&) = nullptr;
  uint32_t (*read)(const RomTarget&, uint8_t* buffer, uint32_t offset, uint32_t length) = nullptr;
  // Compares through the driver; null: the engine compares the ROM window.
  uint32_t (*compare)(const RomTarget&, uint8_t* expected, uint32_t offset, uint32_t length) = nullptr;
  // Retries counted by the last write or erase.
  uint32_t (*retries)(const RomTarget&) = nullptr;
  int (*readStatus)(const RomTarget&) = nullptr;
  // False when the driver refused; keep: the bits whose read-back counts.
  bool (*writeStatus)(const RomTarget&, uint8_t value, uint8_t& keep) = nullptr;
};

// The row of a ROM type.
const RomType& RomTypeOf(uint32_t type);

}  // namespace flash
