#pragma once
// One description table: its record words and its string pool, each of a
// fixed capacity. The built-in table and a parsed "velmoran.rom" are both of
// this form. Positions are word indexes from the start of the table; every
// read is bounds-checked, so a table that is cut short reads as ended.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "flash/table/DescRecord.h"

namespace flash {

// A type-table entry (TYPE_TABLE_ENTRY or TYPE_TABLE_ENTRY2) taken apart.
struct TypeTableEntry {
  uint32_t strapValue = 0;
  uint32_t strapMask = 0;
  const char* flashName = "";
  uint32_t romType = TYPE_UNKNOWN;
  uint32_t romSize = 0;
  uint32_t delayMs = 0;
  uint32_t retry = 0;
  uint32_t subTableId = 0;  // 0 for TYPE_TABLE_ENTRY
};

// A PARALLEL record taken apart.
struct ParallelPart {
  uint16_t jedecId = 0;  // device << 8 | manufacturer
  const char* name = "";
  uint32_t size = 0;
  uint32_t sectorSize = 0;  // 0 = byte programming
};

class DescTable {
 public:
  // The record area and string pool of the engine: 32 KB and 16 KB.
  static constexpr size_t kAreaWords = 8192;
  static constexpr size_t kPoolBytes = 16384;

  DescTable(size_t areaWords = kAreaWords, size_t poolBytes = kPoolBytes);

  // Building. Append refuses (false) a record whose argument count is not the
  // type's, and one that would leave no room for the closing END; Terminate
  // adds that END. AddString copies text with its NUL into the pool and gives
  // its index, or nothing when the pool is full.
  void Clear();
  bool Append(RecordType type, std::initializer_list<uint32_t> args);
  bool Append(uint32_t type, const uint32_t* args, size_t count);
  void Terminate();
  std::optional<uint32_t> AddString(std::string_view text);

  // Reading.
  size_t Size() const { return words_.size(); }
  const std::vector<uint32_t>& Words() const { return words_; }
  uint32_t Type(size_t pos) const { return Word(pos); }
  uint32_t Word(size_t pos) const { return pos < words_.size() ? words_[pos] : 0; }
  // Argument i (from 0) of the record at pos.
  uint32_t Arg(size_t pos, size_t i) const { return Word(pos + 1 + i); }
  // The pool text at index; "" for an index outside the pool.
  const char* String(uint32_t index) const;
  const char* StringArg(size_t pos, size_t i) const { return String(Arg(pos, i)); }
  // Position of the record after the one at pos.
  size_t Next(size_t pos) const { return pos + RecordWords(Type(pos)); }

  // The first record of the type at or after from and before limit; the
  // search ends at END and at an unknown type code.
  std::optional<size_t> FindRecord(uint32_t type, size_t from, size_t limit = kAreaWords) const;
  std::optional<size_t> FindRecord(RecordType type, size_t from = 0, size_t limit = kAreaWords) const {
    return FindRecord(static_cast<uint32_t>(type), from, limit);
  }
  // The first group header of the type (TYPE_TABLE, PRESERVE_TABLE,
  // I2C_TABLE, SWSPI_TABLE, SPI_CMD_TABLE) with the id, searched from the
  // start: the position of the record after the header.
  std::optional<size_t> FindGroup(RecordType header, uint32_t id) const;

  // The type-table entry at pos, when pos holds one.
  std::optional<TypeTableEntry> TypeEntryAt(size_t pos) const;
  // Walks the type-table entries from firstEntry: the first whose masked
  // strap value equals the masked straps.
  std::optional<TypeTableEntry> MatchTypeEntry(size_t firstEntry, uint32_t straps) const;
  // The first PARALLEL record of the table with the JEDEC ID.
  std::optional<ParallelPart> FindParallelPart(uint16_t jedecId) const;

 private:
  size_t areaWords_;
  size_t poolBytes_;
  std::vector<uint32_t> words_;
  std::vector<char> pool_;
};

}  // namespace flash
