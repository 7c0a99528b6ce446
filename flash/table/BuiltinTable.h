#pragma once
// The description table built into the program; active whenever
// "velmoran.rom" is absent or fails to parse. docs/builtin-asics.md
// describes its chip records.

#include "flash/table/DescTable.h"

namespace flash {

// The built-in table, built on first use and constant afterwards.
const DescTable& BuiltinDescTable();

}  // namespace flash
