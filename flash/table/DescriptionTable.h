#pragma once
// The engine's description table: the built-in table, the record area and
// string pool of a parsed "velmoran.rom", the choice between them, and the
// SPI part list built from the active one. The engine (CFlash) owns one and
// makes every lookup through Active().

#include <cstdint>
#include <cstdio>
#include <memory>

#include "flash/table/DescTable.h"
#include "flash/table/SpiPartList.h"
#include "flash/table/TraceSink.h"

namespace flash {

class DescriptionTable {
 public:
  // sink receives the level-1 debug lines (token trace, dump, parse error).
  explicit DescriptionTable(TraceSink sink = {});

  // Chooses the active table once: with a file, the parsed table when the
  // file parses, else the built-in table; without one, the built-in table.
  // The chosen table is dumped and the SPI part list built from it. Lines
  // reach the sink only when debugLevel is 1 or more. A parse error leaves
  // "error in line %d" in the debug log and nothing else.
  void Load(FILE* file, uint32_t debugLevel);

  const DescTable& Active() const;
  bool TableParsed() const { return tableParsed_; }
  // File line of the last parse error, 0 when there was none.
  int ErrorLine() const { return errorLine_; }

  void BuildSpiPartTable() { spiParts_.BuildSpiPartTable(Active()); }
  const SpiPartList& SpiParts() const { return spiParts_; }

  // The delimiters the table text is read with.
  static constexpr const char* kDelimiters = "(),";

 private:
  TraceSink sink_;
  std::unique_ptr<DescTable> parsed_;
  bool tableParsed_ = false;
  int errorLine_ = 0;
  SpiPartList spiParts_;
};

}  // namespace flash
