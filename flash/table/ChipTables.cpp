/*
 * Turns a chip's records into the fixed-size structures the engine uses: the programs after an
 * ASIC run, and the id-keyed preserve, I2C and software-SPI groups. SkipDetection walks past the
 * ASIC and detection records to where CollectPrograms reads the init and write programs. Each
 * loader finds its group with DescTable::FindGroup, then reads records until one of another type
 * appears. All reads go through DescTable's bounds-checked accessors, so running off the table
 * reads an END code, which every loop treats as the end of its group. Entries beyond a structure's
 * capacity are dropped without error.
 */
#include "flash/table/ChipTables.h"

#include <algorithm>

namespace flash {

namespace {

// True when the record at pos has the given type; a pos past the table end reads as END.
bool Is(const DescTable& table, size_t pos, RecordType type) {
  return table.Type(pos) == static_cast<uint32_t>(type);
}

// The record kinds SkipDetection steps over: the ASIC header and every detection record kind.
bool IsDetectionOrAsic(uint32_t type) {
  switch (static_cast<RecordType>(type)) {
    case RecordType::ASIC:
    case RecordType::DET_PCIRMW:
    case RecordType::DET_PCICMP:
    case RecordType::DET_REGRMW:
    case RecordType::DET_REGCMP:
    case RecordType::DET_REGSAVE:
    case RecordType::DET_SI2CCFG:
    case RecordType::DET_SI2CW1CMP:
    case RecordType::DET_SI2CW2CMP:
    case RecordType::DET_SI2CW3CMP:
      return true;
    default:
      return false;
  }
}

void AddInit(const DescTable& table, size_t pos, InitProgram& program) {
  // The five record arguments go to reg, andMask, orValue, restoreAnd and restoreOr in that order;
  // saved is set to 0 here.
  if (program.count >= InitProgram::kMaxEntries) return;
  program.entries[program.count++] = {table.Arg(pos, 0), 0, table.Arg(pos, 1), table.Arg(pos, 2),
                                      table.Arg(pos, 3), table.Arg(pos, 4)};
}

void AddWrite(const DescTable& table, size_t pos, WriteProgram& program) {
  if (program.count >= WriteProgram::kMaxEntries) return;
  program.entries[program.count++] = {table.Arg(pos, 0), table.Arg(pos, 1), table.Arg(pos, 2)};
}

// One I2C_WSEQ or I2C_RSEQ record: header byte k, its flags and the offset
// bits it carries.
void AddHeaderByte(const DescTable& table, size_t pos, uint32_t& length, std::array<uint8_t, 16>& header,
                   std::array<int16_t, 16>& start, std::array<int16_t, 16>& stop, std::array<int32_t, 32>& bitmap) {
  // k is the index of this header byte; once kMaxHeader bytes are recorded, further records are
  // ignored and length stays put.
  if (length >= I2cConfig::kMaxHeader) return;
  const uint32_t k = length++;
  uint8_t byte = 0;
  // Argument i describes bit 7 - i, most significant first: 0 leaves it clear, 1 sets it, and a
  // larger descriptor marks an offset bit. For an offset bit, bitmap keeps the bit's position
  // across the whole header, indexed by the descriptor's low five bits. Example: in header byte k
  // = 1, argument 0 holding kI2cAddressBit + 9 stores bitmap[9] = 8*1 + 7 - 0 = 15.
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t descriptor = table.Arg(pos, i);
    if (descriptor == 1) {
      byte |= static_cast<uint8_t>(1u << (7 - i));
    } else if (descriptor > 1) {
      bitmap[descriptor & 0x1F] = static_cast<int32_t>(8 * k + 7 - i);
    }
  }
  header[k] = byte;
  // Arguments 8 and 9 are flags, reduced to 0 or 1.
  stop[k] = table.Arg(pos, 8) != 0;
  start[k] = table.Arg(pos, 9) != 0;
}

}  // namespace

// Also stops at the table end, since pos >= Size ends the loop.
size_t SkipDetection(const DescTable& table, size_t pos) {
  while (pos < table.Size() && IsDetectionOrAsic(table.Type(pos))) pos = table.Next(pos);
  return pos;
}

void CollectPrograms(const DescTable& table, size_t pos, ChipPrograms& programs) {
  // Every count restarts at 0, so a position with no program records yields five empty programs.
  programs = {};
  for (; pos < table.Size(); pos = table.Next(pos)) {
    switch (static_cast<RecordType>(table.Type(pos))) {
      case RecordType::PINIT:
        AddInit(table, pos, programs.pinit);
        break;
      case RecordType::SINIT:
        AddInit(table, pos, programs.sinit);
        break;
      case RecordType::CINIT:
        AddInit(table, pos, programs.cinit);
        break;
      case RecordType::WRENA:
        AddWrite(table, pos, programs.wrena);
        break;
      case RecordType::WRDIS:
        AddWrite(table, pos, programs.wrdis);
        break;
      // The first record of any other kind, END included, ends the programs.
      default:
        return;
    }
  }
}

bool LoadPreserveTable(const DescTable& table, uint32_t id, PreserveList& list) {
  const auto first = table.FindGroup(RecordType::PRESERVE_TABLE, id);
  if (!first) return false;
  // Only count is reset; slots past the new count keep their earlier contents.
  list.count = 0;
  // Reading stops at the first record that is not PRESERVE_BYTE or after kMaxEntries. A header
  // followed directly by another record still returns true with count 0.
  for (size_t pos = *first; Is(table, pos, RecordType::PRESERVE_BYTE) && list.count < PreserveList::kMaxEntries;
       pos = table.Next(pos)) {
    list.offset[list.count] = table.Arg(pos, 0);
    list.mask[list.count] = static_cast<uint8_t>(table.Arg(pos, 1));
    ++list.count;
  }
  return true;
}

std::optional<size_t> LoadI2cTable(const DescTable& table, uint32_t id, I2cConfig& config) {
  const auto first = table.FindGroup(RecordType::I2C_TABLE, id);
  if (!first) return std::nullopt;
  // Header lengths restart at 0 and both bitmaps are filled with -1, so an offset bit no sequence
  // record names stays -1. The alignment, page and delay fields keep their old values unless an
  // I2C_INFO record is present.
  config.wr_hdr_len = 0;
  config.rd_hdr_len = 0;
  config.wr_bitmap.fill(-1);
  config.rd_bitmap.fill(-1);
  // The loop has no condition: it ends at the first record that is not I2C_INFO, I2C_WSEQ or
  // I2C_RSEQ, and a position past the table reads as END.
  for (size_t pos = *first;; pos = table.Next(pos)) {
    switch (static_cast<RecordType>(table.Type(pos))) {
      case RecordType::I2C_INFO:
        // The driver divides by the alignments and page sizes: 0 counts as 1.
        config.write_align = std::max(table.Arg(pos, 0), 1u);
        config.write_page = std::max(table.Arg(pos, 1), 1u);
        config.read_align = std::max(table.Arg(pos, 2), 1u);
        config.read_page = std::max(table.Arg(pos, 3), 1u);
        config.bit_delay = table.Arg(pos, 4);
        break;
      case RecordType::I2C_WSEQ:
        AddHeaderByte(table, pos, config.wr_hdr_len, config.wr_hdr, config.wr_start, config.wr_stop,
                      config.wr_bitmap);
        break;
      case RecordType::I2C_RSEQ:
        AddHeaderByte(table, pos, config.rd_hdr_len, config.rd_hdr, config.rd_start, config.rd_stop,
                      config.rd_bitmap);
        break;
      default:
        return first;
    }
  }
}

std::optional<size_t> LoadSwSpiTable(const DescTable& table, uint32_t id, SpiPins& pins) {
  const auto first = table.FindGroup(RecordType::SWSPI_TABLE, id);
  if (!first) return std::nullopt;
  pins.cs = pins.clk = pins.dout = pins.din = SpiPin{};
  // The SWSPI records list their values in this pin order: chip select, clock, data out, data in.
  SpiPin* const order[] = {&pins.cs, &pins.clk, &pins.dout, &pins.din};
  for (size_t pos = *first;; pos = table.Next(pos)) {
    switch (static_cast<RecordType>(table.Type(pos))) {
      case RecordType::SWSPI_REG:
        for (size_t i = 0; i < 4; ++i) order[i]->reg = table.Arg(pos, i);
        break;
      case RecordType::SWSPI_BIT:
        for (size_t i = 0; i < 4; ++i) {
          // SWSPI_BIT holds one pair per pin, the bit number and then the invert value; arguments
          // 2 and 3 therefore belong to clk.
          order[i]->bit = table.Arg(pos, 2 * i);
          order[i]->invert = static_cast<int16_t>(table.Arg(pos, 2 * i + 1));
        }
        break;
      case RecordType::SWSPI_DELAY:
        pins.bit_delay = table.Arg(pos, 0);
        break;
      default:
        return first;
    }
  }
}

}  // namespace flash
