/*
 * Builds SPI part descriptors from a description table. Each SPI_TYPEP record gives a name, sizes,
 * ID bytes and a key. The SPI_CMD_TABLE group found by that key supplies the per-command opcodes,
 * address and dummy byte counts, the status argument pairs and the protection argument pairs.
 */
#include "flash/table/SpiPartList.h"

#include <cstdint>

namespace flash {

namespace {

// Table arguments are 32-bit words, and only the low byte is kept, e.g. 0x1C2 becomes 0xC2.
uint8_t Low8(uint32_t word) { return static_cast<uint8_t>(word & 0xFF); }

}  // namespace

void SpiPartList::BuildSpiPartTable(const DescTable& table) {
  parts_.clear();
  // Next(*pos) resumes the search after the current record; after kMaxParts parts any further
  // SPI_TYPEP records are not read.
  for (auto pos = table.FindRecord(RecordType::SPI_TYPEP); pos && parts_.size() < kMaxParts;
       pos = table.FindRecord(RecordType::SPI_TYPEP, table.Next(*pos))) {
    SpiPartDesc part;
    part.name = table.StringArg(*pos, 0);
    part.size = table.Arg(*pos, 1);
    part.pageSize = table.Arg(*pos, 2);
    part.sectorSize = table.Arg(*pos, 3);
    part.manufacturerId = Low8(table.Arg(*pos, 5));
    part.deviceId1 = Low8(table.Arg(*pos, 6));
    part.deviceId2 = Low8(table.Arg(*pos, 7));

    const auto group = table.FindGroup(RecordType::SPI_CMD_TABLE, table.Arg(*pos, 4));
    // Returning rather than skipping keeps the parts already pushed but leaves every later record
    // unexamined.
    if (!group) return;
    ReadCommandGroup(table, *group, part);
    parts_.push_back(std::move(part));
  }
}

// Walks consecutive records from the group's first one until a record of any other type. A later
// record of the same type overwrites the fields an earlier one set.
void SpiPartList::ReadCommandGroup(const DescTable& table, size_t pos, SpiPartDesc& part) {
  for (;; pos = table.Next(pos)) {
    switch (static_cast<RecordType>(table.Type(pos))) {
      case RecordType::SPI_CMD_CODE:
        // Argument i of the row belongs to command i.
        for (size_t i = 0; i < kSpiCommandCount; ++i) part.commands[i].opcode = Low8(table.Arg(pos, i));
        break;
      case RecordType::SPI_CMD_ADDR:
        for (size_t i = 0; i < kSpiCommandCount; ++i) part.commands[i].addressBytes = Low8(table.Arg(pos, i));
        break;
      case RecordType::SPI_CMD_DUMMY:
        for (size_t i = 0; i < kSpiCommandCount; ++i) part.commands[i].dummyBytes = Low8(table.Arg(pos, i));
        break;
      case RecordType::SPI_CMD_STATUS:
        // Arguments 0 and 1 form the busy pair, 2 and 3 the write-enable-latch pair.
        part.busy = {Low8(table.Arg(pos, 0)), Low8(table.Arg(pos, 1))};
        part.writeEnableLatch = {Low8(table.Arg(pos, 2)), Low8(table.Arg(pos, 3))};
        break;
      case RecordType::SPI_CMD_WP:
        for (size_t i = 0; i < kSpiProtectCount; ++i) {
          // Entry i takes arguments 2i and 2i+1, e.g. entry 1 uses arguments 2 and 3.
          part.protection[i] = {Low8(table.Arg(pos, 2 * i)), Low8(table.Arg(pos, 2 * i + 1))};
        }
        break;
      default:
        return;
    }
  }
}

}  // namespace flash
