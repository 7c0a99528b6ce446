// The "velmoran.rom" parser: arbitrary text through the description table's
// load (parse, dump at debug level 1, SPI part list), then every lookup the
// engine makes on the table it chose.

#include <cstdint>
#include <string_view>

#include "flash/table/DescriptionTable.h"
#include "support/InputStream.h"

namespace {

bool IsGroupHeader(uint32_t type) {
  using flash::RecordType;
  for (const RecordType header : {RecordType::TYPE_TABLE, RecordType::PRESERVE_TABLE, RecordType::I2C_TABLE,
                                  RecordType::SWSPI_TABLE, RecordType::SPI_CMD_TABLE}) {
    if (type == static_cast<uint32_t>(header)) return true;
  }
  return false;
}

// The lookups the engine makes, each for the groups, type entries and parts
// the table holds.
void LookUpEverything(const flash::DescTable& table) {
  using flash::RecordType;
  for (uint32_t type = 0; type <= flash::kLastRecordType; ++type) table.FindRecord(type, 0);
  for (size_t pos = 0; pos < table.Size(); pos = table.Next(pos)) {
    const uint32_t type = table.Type(pos);
    if (type == static_cast<uint32_t>(RecordType::END) || flash::RecordWords(type) == 0) break;
    table.StringArg(pos, 0);
    if (IsGroupHeader(type)) table.FindGroup(static_cast<RecordType>(type), table.Arg(pos, 0));
    if (const auto entry = table.TypeEntryAt(pos)) table.MatchTypeEntry(pos, entry->strapValue);
    if (type == static_cast<uint32_t>(RecordType::PARALLEL)) {
      table.FindParallelPart(static_cast<uint16_t>(table.Arg(pos, 0)));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmoran_fuzz::InputStream input(data, size);
  flash::DescriptionTable table([](std::string_view) {});
  table.Load(input.get(), 1);
  if (table.TableParsed()) LookUpEverything(table.Active());
  return 0;
}
