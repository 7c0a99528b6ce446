/*
 * Chooses and loads the description table. The given file is parsed into the owned table through a
 * tokenizer set to the table delimiters. The built-in table is used when there is no file or the
 * parse fails. The SPI part list is then rebuilt from whichever table Active() answers.
 */
#include "flash/table/DescriptionTable.h"

#include <utility>

#include "flash/table/BuiltinTable.h"
#include "flash/table/DescTableDump.h"
#include "flash/table/DescTableParser.h"
#include "hwaccess/Tokenizer.h"

namespace flash {

DescriptionTable::DescriptionTable(TraceSink sink)
    : sink_(std::move(sink)), parsed_(std::make_unique<DescTable>()) {}

const DescTable& DescriptionTable::Active() const { return tableParsed_ ? *parsed_ : BuiltinDescTable(); }

void DescriptionTable::Load(FILE* file, uint32_t debugLevel) {
  // Below level 1 an empty sink is passed on, so the token trace, the dump and the error line are
  // all dropped.
  const TraceSink trace = debugLevel >= 1 ? sink_ : TraceSink{};
  tableParsed_ = false;
  errorLine_ = 0;
  if (file) {
    hwaccess::Tokenizer tokenizer;
    tokenizer.SetDelimiters(kDelimiters);
    tokenizer.SetTrace(trace);
    DescTableParser parser(tokenizer, *parsed_);
    tableParsed_ = parser.Parse(file);
    if (!tableParsed_) {
      errorLine_ = parser.ErrorLine();
      // Rows parsed before the failing line are discarded; with tableParsed_ false, Active()
      // already answers the built-in table.
      parsed_->Clear();
      TracePrintf(trace, "error in line %d", errorLine_);
    }
  }
  // After a parse error the fallback table is not dumped, so the error line is the only debug
  // output.
  if (!file || tableParsed_) DumpTable(Active(), trace);
  BuildSpiPartTable();
}

}  // namespace flash
