#pragma once
// The texts of a power-state table: the names of a state's classification
// and of its caps and settings, in the form of a state's description
// ("BOOT_STATE, 3DPERFORMANCE_STATE") or of the table dump (" BOOT_STATE
// 3DPERFORMANCE_STATE"), and the field-by-field dump of a whole table. The
// dump reads clock-info entries in the discrete layout, also for the
// integrated-chip table; its headings keep the number bases that the lines
// before them leave on the stream.

#include <cstdint>
#include <ostream>
#include <string>

#include "devlib/controls/powerstate/CKinetraTable.h"

namespace devlib {

enum class KinetraTextForm { kDescription, kDump };

std::string KinetraClassificationText(uint16_t classification, KinetraTextForm form);
std::string KinetraCapsText(uint32_t caps, KinetraTextForm form);

// Writes the dump to os ("ERROR in kinetra table!!" without table bytes).
std::ostream& DumpKinetraTable(std::ostream& os, CKinetraTable& table);

}  // namespace devlib
