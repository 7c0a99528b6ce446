#pragma once
// Reading a chip's records from the description table for the engine: the
// init and write-enable programs that close a run of ASIC records, the
// preserve table, and the I2C and software-SPI tables that configure the
// bit-banged drivers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "flash/drivers/CGenI2C.h"
#include "flash/drivers/CGenSPI.h"
#include "flash/table/DescTable.h"

namespace flash {

// A register program run when ROM access opens (PINIT, SINIT, CINIT) and
// undone when it closes.
struct InitProgram {
  struct Entry {
    uint32_t reg = 0;
    uint32_t saved = 0;  // the register's value when the program ran
    uint32_t andMask = 0;
    uint32_t orValue = 0;
    uint32_t restoreAnd = 0;  // 0 = left as programmed on close
    uint32_t restoreOr = 0;
  };
  static constexpr uint32_t kMaxEntries = 32;
  uint32_t count = 0;
  std::array<Entry, kMaxEntries> entries{};
};

// A write-enable or write-disable register program (WRENA, WRDIS).
struct WriteProgram {
  struct Entry {
    uint32_t reg = 0;
    uint32_t andMask = 0;
    uint32_t orValue = 0;
  };
  static constexpr uint32_t kMaxEntries = 32;
  uint32_t count = 0;
  std::array<Entry, kMaxEntries> entries{};
};

// The five programs of a run of ASIC records.
struct ChipPrograms {
  InitProgram pinit;
  InitProgram sinit;
  InitProgram cinit;
  WriteProgram wrena;
  WriteProgram wrdis;
};

// The preserve entries of a chip: ROM offsets and bit masks.
struct PreserveList {
  static constexpr uint32_t kMaxEntries = 32;
  uint32_t count = 0;
  std::array<uint32_t, kMaxEntries> offset{};
  std::array<uint8_t, kMaxEntries> mask{};
};

// The position after the detection records (and any further ASIC records
// with theirs) that start at pos: where the run's init program begins.
size_t SkipDetection(const DescTable& table, size_t pos);

// Collects the init program at pos into programs (emptied first); a record
// beyond the 32nd of its kind is passed over.
void CollectPrograms(const DescTable& table, size_t pos, ChipPrograms& programs);

// Copies the PRESERVE_BYTE records of the preserve table with the id; false
// when the table has none with that id.
bool LoadPreserveTable(const DescTable& table, uint32_t id, PreserveList& list);

// Loads the I2C table with the id into config: the position of its first
// record, or nothing (config untouched) when the table has none.
std::optional<size_t> LoadI2cTable(const DescTable& table, uint32_t id, I2cConfig& config);

// Loads the software-SPI table with the id into pins (cleared first): the
// position of its first record, or nothing (pins untouched).
std::optional<size_t> LoadSwSpiTable(const DescTable& table, uint32_t id, SpiPins& pins);

}  // namespace flash
