#pragma once
// The debug dump of a description table: one line per record in table order,
// ending with "END\n".

#include "flash/table/DescTable.h"
#include "flash/table/TraceSink.h"

namespace flash {

void DumpTable(const DescTable& table, const TraceSink& sink);

}  // namespace flash
