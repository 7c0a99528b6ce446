/*
 * Turns a power-state table into text: names for the classification and capability bits of a
 * non-clock entry, and a full dump of the header, the states, the entries those states reference
 * and the values CKinetraTable derived. Each dump read of the table bytes goes through
 * KinetraBytes, bounded by the table size, so a field beyond the copy prints as 0. Both name
 * functions have two forms: the dump form sets a space beside each name, while the other joins the
 * names with commas.
 */
#include "devlib/controls/powerstate/KinetraTableText.h"

#include <algorithm>
#include <ios>

#include "devlib/core/HexManipulator.h"

namespace devlib {
namespace {

using namespace kinetra;

// Names of classification bits 3 to 11.
constexpr const char* kClassBitNames[] = {
    "BOOT_STATE",   "THERMAL_STATE",       "LIMITEDPOWERSOURCE_STATE", "REST_STATE", "FORCED_STATE",
    "3DPERFORMANCE_STATE", "TORVEXTEMPLATE_STATE", "VXC_STATE",        "3DLOW_STATE",
};
// Name i belongs to bit 3 + i: BOOT_STATE is bit 3, 3DLOW_STATE bit 11.
constexpr uint32_t kFirstNamedBit = 3;

const char* ClassName(uint16_t classification) {
  // Only masked values 1, 3 and 5 have a name; any other gives an empty string.
  switch (classification & kClassMask) {
    case 1: return "BATTERY_MODE";
    case 3: return "BALANCED_MODE";
    case 5: return "PERFORMANCE_MODE";
    default: return "";
  }
}

}  // namespace

std::string KinetraClassificationText(uint16_t classification, KinetraTextForm form) {
  std::string text = ClassName(classification);
  for (uint32_t i = 0; i < std::size(kClassBitNames); ++i) {
    if (!(classification & (1u << (kFirstNamedBit + i)))) continue;
    // The dump form puts a space before every name: with an empty class name, bits 3 and 6 give "
    // BOOT_STATE REST_STATE", the list form "BOOT_STATE, REST_STATE".
    if (form == KinetraTextForm::kDump) {
      text += " ";
    } else if (!text.empty()) {
      text += ", ";
    }
    text += kClassBitNames[i];
  }
  return text;
}

std::string KinetraCapsText(uint32_t caps, KinetraTextForm form) {
  const bool dump = form == KinetraTextForm::kDump;
  std::string text;
  // The dump form puts a space after each name, the list form a comma between names.
  const auto item = [&](const std::string& name) {
    if (dump) {
      text += name + " ";
    } else {
      text += (text.empty() ? "" : ", ") + name;
    }
  };
  if (caps & 0x1) item("INTERNAL_DISPLAY_ONLY");
  if (caps & 0x2) item("SUPPORTS_VIDEO_PLAYBACK");
  // Link width is bits 3-7 plus 1: caps 0x7C gives "PCIE_LINK_WIDTH = x16", without the x in dump
  // form.
  if (caps & 0x4) item((dump ? "PCIE_LINK_WIDTH = " : "PCIE_LINK_WIDTH = x") + std::to_string(((caps >> 3) & 0x1F) + 1));
  // The refresh code, bits 8-11, is listed only when nonzero.
  if ((caps >> 8) & 0xF) item("LIMITED_REFRESH_CODE = " + std::to_string((caps >> 8) & 0xF));
  if (caps & 0x1000) item("DISABLE_3D_LOAD_BALANCING");
  if (caps & 0x2000) item("SLEEP_FOR_TIMESTAMPS");
  return text;
}

// The index lines of the dump keep whatever base the line before them left
// on the stream, as the headings after the first hexadecimal value show.
std::ostream& DumpKinetraTable(std::ostream& os, CKinetraTable& table) {
  // A table without data prints one error line and nothing else.
  if (table.GetTableData() == nullptr) {
    os << "ERROR in kinetra table!!" << std::endl;
    return os;
  }
  // Offsets read from the table itself stay bounded by the table's size.
  const KinetraBytes h(table.GetTableData(), table.GetTableSize());
  os << "               == Kinetra Table ==" << std::endl << std::endl;
  os << "                   [HEADER]" << std::endl;
  os << "     size of table          = " << std::dec << h.Word(0) << std::endl;
  os << "     Table format revision  = " << std::dec << h.Byte(kFormatRevision) << std::endl;
  os << "     Table content revision = " << std::dec << h.Byte(kContentRevision) << std::endl << std::endl;

  os << "                     [BODY]" << std::endl;
  os << "              Data Revision = " << std::dec << h.Byte(kDataRevision) << std::endl;
  os << "           Number of States = " << std::dec << h.Byte(kNumStates) << std::endl;
  os << "           State Entry Size = " << std::dec << h.Byte(kStateEntrySize) << std::endl;
  os << "            Clock Info Size = " << std::dec << h.Byte(kClockInfoSize) << std::endl;
  os << "             Non Clock Size = " << std::dec << h.Byte(kNonClockSize) << std::endl;
  os << "         State Array Offset = " << std::dec << h.Word(kStateArray) << std::endl;
  os << "    Clock Info Array Offset = " << std::dec << h.Word(kClockInfoArray) << std::endl;
  os << "Non Clock Info Array Offset = " << std::dec << h.Word(kNonClockArray) << std::endl;
  os << "              Platform Caps = 0x" << HexManipulator << h.Dword(kPlatformCaps) << std::endl;
  os << "     Boot Clock Info Offset = " << std::dec << h.Word(kBootClockInfo) << std::endl;
  os << " Boot Non Clock Info Offset = " << std::dec << h.Word(kBootNonClock) << std::endl;

  os << std::endl << "       [THERMAL CONTROLLER]" << std::endl;
  os << "                I2C address = 0x" << LogHex2 << h.Byte(kThermalAddress) << std::endl;
  os << "                   I2C Line = 0x" << LogHex2 << h.Byte(kThermalLine) << std::endl;
  os << "                       Type = 0x" << LogHex2 << h.Byte(kThermalType) << std::endl;
  os << "                      Flags = 0x" << LogHex2 << h.Byte(kThermalFlags) << std::endl;

  const uint32_t entrySize = h.Byte(kStateEntrySize);
  uint32_t lastNonClock = 0;
  uint32_t lastClock = 0;
  for (uint32_t s = 0; s < h.Byte(kNumStates); ++s) {
    // Each state entry is entrySize bytes: byte 0 its non-clock index, the remaining entrySize - 1
    // bytes its clock-info indexes.
    const uint32_t state = h.Word(kStateArray) + s * entrySize;
    os << std::endl << "                   [STATE " << std::dec << s << " ]" << std::endl;
    os << "      Non Clock Info Offset = " << std::dec << h.Byte(state) << std::endl;
    // The largest indexes seen set how many entries follow: states using clock entries 0, 2 and 5
    // lead to entries 0 through 5.
    lastNonClock = std::max(lastNonClock, h.Byte(state));
    for (uint32_t j = 0; j + 1 < entrySize; ++j) {
      os << "       Clock Info Offset[" << std::dec << j << "] = " << std::dec << h.Byte(state + 1 + j) << std::endl;
      lastClock = std::max(lastClock, h.Byte(state + 1 + j));
    }
  }

  // Entry 0 is printed even with no states, since the bound starts at 0 and the loop is inclusive.
  for (uint32_t i = 0; i <= lastNonClock; ++i) {
    // Non-clock layout: classification word at 0, minimum temperature at 2, maximum at 3, caps
    // dword at 4.
    const uint32_t entry = h.Word(kNonClockArray) + i * h.Byte(kNonClockSize);
    const auto classification = static_cast<uint16_t>(h.Word(entry));
    const uint32_t caps = h.Dword(entry + 4);
    os << std::endl << "         [NON CLOCK ARRAY " << i << " ]" << std::endl;
    os << "             Classification = 0x" << LogHex4 << classification << " {"
       << KinetraClassificationText(classification, KinetraTextForm::kDump) << "}" << std::endl;
    os << "            Max Temperature = " << std::dec << h.Byte(entry + 3) << std::endl;
    os << "            Min Temperature = " << std::dec << h.Byte(entry + 2) << std::endl;
    os << "          Caps and Settings = 0x" << HexManipulator << caps << " {"
       << KinetraCapsText(caps, KinetraTextForm::kDump) << "}" << std::endl;
  }

  for (uint32_t i = 0; i <= lastClock; ++i) {
    // Clock layout: engine clock in bytes 0-2, memory in 3-5, VDDC word at 6, flags dword at 12;
    // each clock's low word and high byte are also printed alone.
    const uint64_t entry = h.Word(kClockInfoArray) + uint64_t{i} * h.Byte(kClockInfoSize);
    os << std::endl << "             [CLOCK ARRAY " << i << " ]" << std::endl;
    os << "               Engine Clock = " << std::dec << h.Clock(entry) << std::endl;
    os << "               Memory Clock = " << std::dec << h.Clock(entry + 3) << std::endl;
    os << "          Engine Clock High = 0x" << LogHex2 << h.Byte(entry + 2) << std::endl;
    os << "          Memory Clock High = 0x" << LogHex2 << h.Byte(entry + 5) << std::endl;
    os << "           Engine Clock Low = 0x" << LogHex4 << h.Word(entry) << std::endl;
    os << "           Memory Clock Low = 0x" << LogHex4 << h.Word(entry + 3) << std::endl;
    os << "                       VDDC = " << std::dec << h.Word(entry + 6) << std::endl;
    os << "                      Flags = " << HexManipulator << h.Dword(entry + 12) << std::endl;
  }

  os << std::endl << "            [KTLIB OBJECT]" << std::endl;
  // This block comes from CKinetraTable: clocks divided by 100 and voltages by 1000, so 60000
  // prints 600 and 1150 prints 1.15.
  os << "          3D clock supported = " << (table.Has3DState() ? 1 : 0) << std::endl;
  os << "   Number of 3D clock states = " << table.GetNum3DStates() << std::endl;
  os << "             3D engine clock = " << std::dec << table.Get3DEngineClock() / 100.0 << std::endl;
  os << "             3D memory clock = " << std::dec << table.Get3DMemoryClock() / 100.0 << std::endl;
  os << "                     3D VDDC = " << std::dec << table.Get3DVDDC() / 1000.0 << std::endl;
  os << "             2D engine clock = " << std::dec << table.Get2DEngineClock() / 100.0 << std::endl;
  os << "             2D memory clock = " << std::dec << table.Get2DMemoryClock() / 100.0 << std::endl;
  os << "                     2D VDDC = " << std::dec << table.Get2DVDDC() / 1000.0 << std::endl << std::endl;
  return os;
}

}  // namespace devlib
