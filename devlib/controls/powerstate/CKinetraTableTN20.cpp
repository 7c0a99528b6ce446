/*
 * Builds the TN20 power-state table on CKinetraTable with the integrated clock layout, and
 * supplies the one override that prints a clock-info entry. The entry's low and high engine
 * clocks, memory clock, VDDC and flags are written raw to the verbose stream, then scaled into a
 * single summary line.
 */
#include "devlib/controls/powerstate/CKinetraTableTN20.h"

#include <ios>

#include "devlib/core/HexManipulator.h"

namespace devlib {
namespace {

// Byte offsets within a 20-byte clock-info entry. The header gives them as low engine clock 0,
// high engine clock 3, memory clock 6, VDDC 10 and flags 16.
constexpr CKinetraTable::ClockLayout kIntegratedLayout = {0, 3, 6, 10, 16};

}  // namespace

CKinetraTableTN20::CKinetraTableTN20(const uint8_t* table, uint32_t length)
    : CKinetraTable(table, length, kIntegratedLayout, "CKinetraTableTN20") {}

void CKinetraTableTN20::DescribeClocks(std::ostream& summary, std::ostream& verbose, uint32_t position,
                                       uint32_t index, uint32_t entry) const {
  // Each value is read once so that the verbose and summary outputs agree.
  const uint32_t low = ReadClock(entry, layout().engineLow);
  const uint32_t high = ReadClock(entry, layout().engineHigh);
  const uint32_t memory = ReadClock(entry, layout().memory);
  const uint32_t vddc = ReadWord(entry, layout().vddc);
  verbose << "          clock state entry = " << std::dec << position << std::endl;
  verbose << "          Clock Info Offset = " << std::dec << index << std::endl;
  verbose << "           Low Engine Clock = " << std::dec << low << std::endl;
  verbose << "          High Engine Clock = " << std::dec << high << std::endl;
  verbose << "               Memory Clock = " << std::dec << memory << std::endl;
  verbose << "                       VDDC = " << std::dec << vddc << std::endl;
  verbose << "                      Flags = " << HexManipulator << ReadDword(entry, layout().flags) << std::endl;
  // Integer division truncates the clocks. A low clock of 20050 prints as 200, and a VDDC of 1100
  // prints as 1.1 Volts.
  summary << "    STATE = " << std::dec << position << " : LOW ENG = " << low / 100 << ", HIGH ENG = " << high / 100
          << " Mhz, MEM = " << memory / 100 << " Mhz, VDDC = " << vddc / 1000.0 << " Volts" << std::endl;
}

}  // namespace devlib
