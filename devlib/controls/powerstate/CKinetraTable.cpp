/*
 * Keeps and edits a private copy of the power-state table. KinetraCopyLength tells a caller how
 * many bytes to copy. Import checks the revisions and the bounds, classifies the states, and
 * records one KinetraStateEntry for each clock-info index of each state. Every later accessor goes
 * through EntryHolds against the stored copy. ForAll and ForEntries walk the recorded entries for
 * the bulk and per-state getters and setters. FindState and DescribeState read the state and
 * non-clock arrays straight from the copy.
 */
#include "devlib/controls/powerstate/CKinetraTable.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ios>
#include <sstream>

#include "devlib/controls/powerstate/KinetraTableText.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/core/HexManipulator.h"

namespace devlib {
namespace {

using namespace kinetra;

// With this layout engineLow and engineHigh are the same offset, so both engine writes land on the
// same three bytes.
constexpr CKinetraTable::ClockLayout kDiscreteLayout = {0, 0, 3, 6, 12};

// Ends the log line and flushes it after every traced value.
void EndTrace() {
  LogStream() << std::endl;
  FlushLog();
}

// The rows of FindState: a state matches a name when its classification and
// caps pass the test.
struct StateName {
  const char* name;
  bool (*matches)(uint16_t classification, uint32_t caps);
};
bool IsPerformance(uint16_t c) { return (c & kClassMask) == kClassPerformance; }
// FindState takes the first row whose name equals the upper-cased input. BAT and BAL compare the
// class field with 1 and 3. PERFINT and PERFDUAL split performance states on the internal-display
// caps bit.
constexpr StateName kStateNames[] = {
    {"BOOT", [](uint16_t c, uint32_t) { return (c & kClassBoot) != 0; }},
    {"PERF", [](uint16_t c, uint32_t) { return IsPerformance(c); }},
    {"PERFINT", [](uint16_t c, uint32_t k) { return IsPerformance(c) && (k & kCapsInternalDisplayOnly) != 0; }},
    {"PERFDUAL", [](uint16_t c, uint32_t k) { return IsPerformance(c) && (k & kCapsInternalDisplayOnly) == 0; }},
    {"BAT", [](uint16_t c, uint32_t) { return (c & kClassMask) == 1; }},
    {"BAL", [](uint16_t c, uint32_t) { return (c & kClassMask) == 3; }},
    {"VXC", [](uint16_t c, uint32_t) { return (c & kClassVXC) != 0; }},
    {"3D", [](uint16_t c, uint32_t) { return (c & kClass3DPerformance) != 0; }},
};

}  // namespace

// A buffer shorter than the header is returned whole. Otherwise the size starts from the counts,
// for example 2 states of size 3, 12-byte clock info x 4 and 16-byte non-clock entries give 37 + 8
// + 48 + 192 = 285. It then grows to the end of every entry the states name.
uint32_t KinetraCopyLength(const uint8_t* table, uint32_t available, uint32_t clockInfoEntries) {
  const KinetraBytes t(table, available);
  if (!t.Holds(0, kHeaderSize)) return available;
  const uint32_t entrySize = t.Byte(kStateEntrySize);
  const uint32_t clockSize = t.Byte(kClockInfoSize);
  const uint32_t nonClockSize = t.Byte(kNonClockSize);
  uint64_t length = kHeaderSize + t.Byte(kNumStates) * (entrySize + 1) + clockSize * clockInfoEntries + nonClockSize * 12;
  const auto reach = [&](uint64_t end) { length = std::max(length, end); };
  for (uint32_t i = 0; i < t.Byte(kNumStates); ++i) {
    const uint64_t state = t.Word(kStateArray) + uint64_t{i} * entrySize;
    reach(state + entrySize);
    reach(t.Word(kNonClockArray) + uint64_t{t.Byte(state)} * nonClockSize + nonClockSize);
    for (uint32_t j = 1; j < entrySize; ++j) reach(t.Word(kClockInfoArray) + uint64_t{t.Byte(state + j)} * clockSize + clockSize);
  }
  // An offset of 0 counts as "no boot entry", so it does not extend the length.
  if (t.Word(kBootClockInfo) != 0) reach(uint64_t{t.Word(kBootClockInfo)} + clockSize);
  if (t.Word(kBootNonClock) != 0) reach(uint64_t{t.Word(kBootNonClock)} + nonClockSize);
  return static_cast<uint32_t>(std::min<uint64_t>(length, available));
}

CKinetraTable::CKinetraTable(const uint8_t* table, uint32_t length)
    : CKinetraTable(table, length, kDiscreteLayout, "CKinetraTable") {}

// The import's failure result of 0 becomes the thrown string.
CKinetraTable::CKinetraTable(const uint8_t* table, uint32_t length, const ClockLayout& layout, const char* name)
    : layout_(layout), name_(name) {
  if (ImportKinetraTable(table, length) == 0) throw std::string("Error while importing kinetra table!");
}

// 64-bit offsets keep the sums from wrapping, so an index that points past the copy is refused
// rather than folded back inside. Boot offsets are not checked here.
bool CKinetraTable::StatesInside(const uint8_t* table, uint32_t length) const {
  const KinetraBytes t(table, length);
  const uint32_t entrySize = t.Byte(kStateEntrySize);
  const uint32_t clockSize = t.Byte(kClockInfoSize);
  const uint32_t nonClockSize = t.Byte(kNonClockSize);
  for (uint32_t i = 0; i < t.Byte(kNumStates); ++i) {
    const uint64_t state = t.Word(kStateArray) + uint64_t{i} * entrySize;
    if (!t.Holds(state, entrySize)) return false;
    if (!t.Holds(t.Word(kNonClockArray) + uint64_t{t.Byte(state)} * nonClockSize, nonClockSize)) return false;
    for (uint32_t j = 1; j < entrySize; ++j) {
      if (!t.Holds(t.Word(kClockInfoArray) + uint64_t{t.Byte(state + j)} * clockSize, clockSize)) return false;
    }
  }
  return true;
}

// Clears the copy and the entry list first, so a refused import leaves GetTableData null and
// IsImported false.
int CKinetraTable::ImportKinetraTable(const uint8_t* table, uint32_t length) {
  imported_ = false;
  std::ostream& log = LogStream();
  log << "ImportKinetraTable : PTR = 0x" << std::hex << reinterpret_cast<uintptr_t>(table);
  EndTrace();
  table_.clear();
  num3DStates_ = 0;
  entries_.clear();
  if (table == nullptr || length < kHeaderSize) return 0;
  const KinetraBytes t(table, length);
  // All three clock offsets start at the header's boot entry until a 3D or 2D state replaces them.
  clockOffset3D_ = clockOffset2D_ = clockOffsetBoot_ = t.Word(kBootClockInfo);
  log << "Table Format Rev = " << t.Byte(kFormatRevision);
  EndTrace();
  log << "Table Content Rev = " << t.Byte(kContentRevision);
  EndTrace();
  // Only format revision 4 with content revision 1 is accepted.
  if (t.Byte(kFormatRevision) != 4 || t.Byte(kContentRevision) != 1) return 0;
  const uint32_t entrySize = t.Byte(kStateEntrySize);
  // An entry size of 0 is refused because the clock-index count below is entrySize - 1.
  if (entrySize == 0 || !StatesInside(table, length)) return 0;
  clockStateIndices_ = static_cast<uint16_t>(entrySize - 1);
  log << "ktlib_header->ucStateEntrySize = " << entrySize;
  EndTrace();
  log << "m_nClockStateIndices = " << clockStateIndices_;
  EndTrace();

  const uint32_t clockArray = t.Word(kClockInfoArray);
  const uint32_t clockSize = t.Byte(kClockInfoSize);
  for (uint16_t i = 0; i < t.Byte(kNumStates); ++i) {
    const uint32_t state = t.Word(kStateArray) + uint32_t{i} * entrySize;
    // The classification is the first word of the state's non-clock entry.
    const uint16_t c =
        static_cast<uint16_t>(t.Word(t.Word(kNonClockArray) + t.Byte(state) * t.Byte(kNonClockSize)));
    const uint32_t firstClock = clockArray + clockSize * t.Byte(state + 1);
    // The 3D test comes first, so a class-5 state with the 3D bit counts only as 3D. Later states
    // overwrite earlier ones, so the last of each kind wins, while num3DStates_ counts them all.
    if (c & kClass3DPerformance) {
      has3D_ = true;
      clockOffset3D_ = firstClock;
      ++num3DStates_;
      clockState3D_ = i;
    } else if ((c & kClassMask) == kClassPerformance) {
      clockOffset2D_ = firstClock;
      clockState2D_ = i;
    } else if (c & kClassBoot) {
      clockStateBoot_ = i;
    }
    // Makes one entry per clock-info index, so each (state, position) pair appears exactly once.
    for (uint16_t j = 0; j + 1u < entrySize; ++j) {
      const KinetraStateEntry entry{static_cast<uint8_t>((c & kClassBoot) ? 1 : 0), c, i, j,
                                    clockArray + clockSize * t.Byte(state + 1 + j)};
      entries_.push_back(entry);
      log << "j = " << j;
      EndTrace();
      log << "entry.bootstate        = " << uint32_t{entry.bootstate};
      EndTrace();
      log << "entry.stateindex       = " << i;
      EndTrace();
      log << "entry.clockarrayindex  = " << j;
      EndTrace();
      log << "entry.clockarrayoffset = " << entry.clockarrayoffset;
      EndTrace();
    }
  }
  log << "m_n3DClockState   = " << std::dec << clockState3D_;
  EndTrace();
  log << "m_n2DClockState   = " << std::dec << clockState2D_;
  EndTrace();
  log << "m_nBootClockState = " << std::dec << clockStateBoot_;
  EndTrace();
  // The copy is stored only after parsing succeeds.
  table_.assign(table, table + length);
  imported_ = true;
  return 1;
}

// When the buffer is too small, *size is left as given. Otherwise it becomes the copy's size.
int CKinetraTable::ExportKinetraTable(uint8_t* buffer, uint32_t* size) {
  if (*size < GetTableSize()) {
    LogStream() << "CKinetraTable::ExportKinetraTable - buffer size too small = " << std::dec << *size;
    EndTrace();
    return 0;
  }
  std::copy(table_.begin(), table_.end(), buffer);
  *size = GetTableSize();
  return 1;
}

// Both the whole clock-info entry and the field must lie inside the copy. For example, with
// 16-byte entries at 200 and VDDC at 6, bytes 200-215 and 206-207 are checked.
bool CKinetraTable::EntryHolds(uint32_t entry, uint32_t field, uint32_t width) const {
  const KinetraBytes bytes = Bytes();
  return bytes.Holds(entry, bytes.Byte(kClockInfoSize)) && bytes.Holds(uint64_t{entry} + field, width);
}

uint32_t CKinetraTable::ReadClock(uint32_t entry, uint32_t field) const {
  return EntryHolds(entry, field, 3) ? Bytes().Clock(uint64_t{entry} + field) : 0;
}

uint32_t CKinetraTable::ReadWord(uint32_t entry, uint32_t field) const {
  return EntryHolds(entry, field, 2) ? Bytes().Word(uint64_t{entry} + field) : 0;
}

uint32_t CKinetraTable::ReadDword(uint32_t entry, uint32_t field) const {
  return EntryHolds(entry, field, 4) ? Bytes().Dword(uint64_t{entry} + field) : 0;
}

// Writes through a view limited to the copy's size, and answers 0 when EntryHolds fails.
int CKinetraTable::WriteClock(uint32_t entry, uint32_t field, uint32_t clock) {
  if (!EntryHolds(entry, field, 3)) return 0;
  KinetraWritableBytes(table_.data(), GetTableSize()).PutClock(uint64_t{entry} + field, clock);
  return 1;
}

int CKinetraTable::WriteWord(uint32_t entry, uint32_t field, uint32_t value) {
  if (!EntryHolds(entry, field, 2)) return 0;
  KinetraWritableBytes(table_.data(), GetTableSize()).PutWord(uint64_t{entry} + field, value);
  return 1;
}

// All six 2D and 3D setters write only the state's first clock-info entry, at the offset recorded
// during import.
int CKinetraTable::Set3DEngineClock(uint32_t clock) {
  return Has3DState() ? WriteClock(clockOffset3D_, layout_.engineHigh, clock) : 0;
}
int CKinetraTable::Set3DMemoryClock(uint32_t clock) {
  return Has3DState() ? WriteClock(clockOffset3D_, layout_.memory, clock) : 0;
}
int CKinetraTable::Set3DVDDC(uint16_t vddc) { return Has3DState() ? WriteWord(clockOffset3D_, layout_.vddc, vddc) : 0; }
int CKinetraTable::Set2DEngineClock(uint32_t clock) {
  return Has3DState() ? WriteClock(clockOffset2D_, layout_.engineLow, clock) : 0;
}
int CKinetraTable::Set2DMemoryClock(uint32_t clock) {
  return Has3DState() ? WriteClock(clockOffset2D_, layout_.memory, clock) : 0;
}
int CKinetraTable::Set2DVDDC(uint16_t vddc) { return Has3DState() ? WriteWord(clockOffset2D_, layout_.vddc, vddc) : 0; }

uint32_t CKinetraTable::Get3DEngineClock() { return Has3DState() ? ReadClock(clockOffset3D_, layout_.engineHigh) : 0; }
uint32_t CKinetraTable::Get3DMemoryClock() { return Has3DState() ? ReadClock(clockOffset3D_, layout_.memory) : 0; }
uint32_t CKinetraTable::Get3DVDDC() { return Has3DState() ? ReadWord(clockOffset3D_, layout_.vddc) : 0; }
uint32_t CKinetraTable::Get2DEngineClock() { return Has3DState() ? ReadClock(clockOffset2D_, layout_.engineLow) : 0; }
uint32_t CKinetraTable::Get2DMemoryClock() { return Has3DState() ? ReadClock(clockOffset2D_, layout_.memory) : 0; }
uint32_t CKinetraTable::Get2DVDDC() { return Has3DState() ? ReadWord(clockOffset2D_, layout_.vddc) : 0; }

// Boot values use the engineHigh field, and the boot offset is the header's raw value.
uint32_t CKinetraTable::GetBootEngineClock() {
  return Has3DState() || Has2DState() ? ReadClock(clockOffsetBoot_, layout_.engineHigh) : 0;
}
uint32_t CKinetraTable::GetBootMemoryClock() {
  return Has3DState() || Has2DState() ? ReadClock(clockOffsetBoot_, layout_.memory) : 0;
}
uint32_t CKinetraTable::GetBootVDDC() {
  return Has3DState() || Has2DState() ? ReadWord(clockOffsetBoot_, layout_.vddc) : 0;
}

// For example, an array at 100 with 12-byte entries gives 124 for n = 2.
uint32_t CKinetraTable::ClockInfoOffset(uint32_t n) const {
  const KinetraBytes bytes = Bytes();
  return bytes.Word(kClockInfoArray) + n * bytes.Byte(kClockInfoSize);
}

uint32_t CKinetraTable::GetClockInfoEngineClock(uint16_t n) {
  return n < Bytes().Byte(kNumStates) ? ReadClock(ClockInfoOffset(n), layout_.engineLow) : 0;
}
uint32_t CKinetraTable::GetClockInfoMemoryClock(uint16_t n) {
  return n < Bytes().Byte(kNumStates) ? ReadClock(ClockInfoOffset(n), layout_.memory) : 0;
}
uint32_t CKinetraTable::GetClockInfoVDDC(uint16_t n) {
  return n < Bytes().Byte(kNumStates) ? ReadWord(ClockInfoOffset(n), layout_.vddc) : 0;
}

// Prefixes traces with the name passed in at construction, so a subclass's traces carry its own
// name.
std::string CKinetraTable::Trace(const char* operation) const { return std::string(name_) + "::" + operation; }

// A null operation turns the per-entry trace off.
template <typename Fn>
void CKinetraTable::ForAll(int includeBoot, const char* operation, Fn&& fn) {
  for (const KinetraStateEntry& entry : entries_) {
    if (entry.bootstate == 1 && includeBoot == 0) continue;
    if (operation != nullptr) {
      LogStream() << Trace(operation) << "() ulClockArrayOffset = " << std::dec << entry.clockarrayoffset;
      EndTrace();
    }
    fn(entry.clockarrayoffset);
  }
}

// Answers 1 even when writes were refused because an entry lay outside the copy.
int CKinetraTable::SetEngineClockAll(uint32_t clock, int includeBoot) {
  ForAll(includeBoot, "SetEngineClockAll", [&](uint32_t entry) {
    WriteClock(entry, layout_.engineLow, clock);
    WriteClock(entry, layout_.engineHigh, clock);
  });
  return 1;
}

int CKinetraTable::SetMemoryClockAll(uint32_t clock, int includeBoot) {
  ForAll(includeBoot, "SetMemoryClockAll", [&](uint32_t entry) { WriteClock(entry, layout_.memory, clock); });
  return 1;
}

int CKinetraTable::SetVDDCAll(uint16_t vddc, int includeBoot) {
  ForAll(includeBoot, nullptr, [&](uint32_t entry) { WriteWord(entry, layout_.vddc, vddc); });
  return 1;
}

// Since import makes one entry per pair, fn runs at most once. The result tells "no such state or
// position" apart from a refused write.
template <typename Fn>
bool CKinetraTable::ForEntries(uint32_t state, uint16_t clockIndex, const char* operation, Fn&& fn) {
  bool matched = false;
  for (const KinetraStateEntry& entry : entries_) {
    if (entry.stateindex != state || entry.clockarrayindex != clockIndex) continue;
    LogStream() << Trace(operation) << "() mode = " << std::dec << state << ", state = " << clockIndex
                << ", ulClockArrayOffset = " << entry.clockarrayoffset;
    EndTrace();
    fn(entry.clockarrayoffset);
    matched = true;
  }
  return matched;
}

// Stays 0 when nothing matches or the entry lies outside the copy.
uint32_t CKinetraTable::GetEngineClock(uint32_t state, uint16_t clockIndex) {
  uint32_t value = 0;
  ForEntries(state, clockIndex, "GetEngineClock", [&](uint32_t entry) { value = ReadClock(entry, layout_.engineLow); });
  return value;
}

uint32_t CKinetraTable::GetMemoryClock(uint32_t state, uint16_t clockIndex) {
  uint32_t value = 0;
  ForEntries(state, clockIndex, "GetMemoryClock", [&](uint32_t entry) { value = ReadClock(entry, layout_.memory); });
  return value;
}

// Traced as GetEngineClock, as the engine-clock getter is.
uint32_t CKinetraTable::GetVDDC(uint32_t state, uint16_t clockIndex) {
  uint32_t value = 0;
  ForEntries(state, clockIndex, "GetEngineClock", [&](uint32_t entry) { value = ReadWord(entry, layout_.vddc); });
  return value;
}

// Traced as GetEngineClock, as the engine-clock getter is.
int CKinetraTable::SetEngineClock(uint32_t state, uint16_t clockIndex, uint32_t clock) {
  // The bitwise & calls both writes, and any refused write turns written to 0.
  int written = 1;
  const bool matched = ForEntries(state, clockIndex, "GetEngineClock", [&](uint32_t entry) {
    written &= WriteClock(entry, layout_.engineLow, clock) & WriteClock(entry, layout_.engineHigh, clock);
  });
  return matched ? written : 0;
}

int CKinetraTable::SetMemoryClock(uint32_t state, uint16_t clockIndex, uint32_t clock) {
  int written = 1;
  const bool matched = ForEntries(state, clockIndex, "SetMemoryClock",
                                  [&](uint32_t entry) { written &= WriteClock(entry, layout_.memory, clock); });
  return matched ? written : 0;
}

int CKinetraTable::SetVDDC(uint32_t state, uint16_t clockIndex, uint16_t vddc) {
  int written = 1;
  const bool matched = ForEntries(state, clockIndex, "SetVDDC",
                                  [&](uint32_t entry) { written &= WriteWord(entry, layout_.vddc, vddc); });
  return matched ? written : 0;
}

// Entries outside the copy read 0 and so never raise the maximum. The result is cut to 16 bits.
uint16_t CKinetraTable::GetMaxVDDC(int includeBoot) {
  uint32_t highest = 0;
  ForAll(includeBoot, nullptr, [&](uint32_t entry) { highest = std::max(highest, ReadWord(entry, layout_.vddc)); });
  LogStream() << Trace("GetMaxVDDC") << "() max_vddc = " << std::dec << highest;
  EndTrace();
  return static_cast<uint16_t>(highest);
}

// Boot states are included. Values already in the list are kept, and new ones are added only if
// missing, using a linear search.
size_t CKinetraTable::GetVDDCList(std::vector<uint32_t>& list) {
  for (const KinetraStateEntry& entry : entries_) {
    const uint32_t vddc = ReadWord(entry.clockarrayoffset, layout_.vddc);
    if (std::find(list.begin(), list.end(), vddc) == list.end()) list.push_back(vddc);
  }
  for (uint32_t vddc : list) {
    LogStream() << Trace("GetVDDCList") << "() : VDDC = " << std::dec << vddc;
    EndTrace();
  }
  return list.size();
}

// Matching ignores case. The caps word is the dword 4 bytes into the non-clock entry, and the
// lowest matching state index is returned.
int CKinetraTable::FindState(const char* name, int32_t* index) {
  if (GetTableData() == nullptr || name == nullptr || index == nullptr) return StatusFail;
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  const auto row = std::find_if(std::begin(kStateNames), std::end(kStateNames),
                                [&](const StateName& candidate) { return upper == candidate.name; });
  if (row == std::end(kStateNames)) return StatusFail;
  const KinetraBytes t = Bytes();
  for (uint32_t i = 0; i < t.Byte(kNumStates); ++i) {
    const uint32_t state = t.Word(kStateArray) + i * t.Byte(kStateEntrySize);
    const uint32_t nonClock = t.Word(kNonClockArray) + t.Byte(state) * t.Byte(kNonClockSize);
    if (row->matches(static_cast<uint16_t>(t.Word(nonClock)), t.Dword(nonClock + 4))) {
      *index = static_cast<int32_t>(i);
      return StatusOk;
    }
  }
  return StatusFail;
}

// The summary turns 10 kHz units into MHz and millivolts into volts, so 60000 becomes 600 Mhz and
// 1100 becomes 1.1 Volts.
void CKinetraTable::DescribeClocks(std::ostream& summary, std::ostream& verbose, uint32_t position, uint32_t index,
                                   uint32_t entry) const {
  const uint32_t engine = ReadClock(entry, layout_.engineLow);
  const uint32_t memory = ReadClock(entry, layout_.memory);
  const uint32_t vddc = ReadWord(entry, layout_.vddc);
  verbose << "          clock state entry = " << std::dec << position << std::endl;
  verbose << "          Clock Info Offset = " << std::dec << index << std::endl;
  verbose << "               Engine Clock = " << std::dec << engine << std::endl;
  verbose << "               Memory Clock = " << std::dec << memory << std::endl;
  verbose << "                       VDDC = " << std::dec << vddc << std::endl;
  verbose << "                      Flags = " << HexManipulator << ReadDword(entry, layout_.flags) << std::endl;
  summary << "    STATE = " << std::dec << position << " : ENG = " << engine / 100 << " Mhz, MEM = " << memory / 100
          << " Mhz, VDDC = " << vddc / 1000.0 << " Volts" << std::endl;
}

// For a negative mode, nonzero low 16 bits choose 3D, so -1 gives 3D and INT32_MIN gives 2D. The
// brief text then has no mode line.
int CKinetraTable::DescribeState(std::string& out, int32_t mode, int32_t verbose) {
  std::ostringstream brief;
  std::ostringstream summary;
  std::ostringstream full;
  if (mode < 0) {
    if (!Has3DState()) return StatusFail;
    if (mode & 0xFFFF) {
      full << "Mode = 3D clocks" << std::endl;
      mode = clockState3D_;
    } else {
      full << "Mode = 2D clocks" << std::endl;
      mode = clockState2D_;
    }
  } else {
    full << "Mode = " << std::dec << mode;
    brief << "Mode = " << std::dec << mode;
  }
  if (GetTableData() == nullptr) return StatusFail;
  const KinetraBytes t = Bytes();
  // An index at or beyond the state count answers StatusNotSupported, and out is left untouched.
  if (static_cast<uint32_t>(mode) >= t.Byte(kNumStates)) return StatusNotSupported;

  const uint32_t entrySize = t.Byte(kStateEntrySize);
  const uint32_t state = t.Word(kStateArray) + static_cast<uint32_t>(mode) * entrySize;
  const uint32_t nonClock = t.Word(kNonClockArray) + t.Byte(state) * t.Byte(kNonClockSize);
  const auto classification = static_cast<uint16_t>(t.Word(nonClock));
  const uint32_t caps = t.Dword(nonClock + 4);
  const std::string classText = KinetraClassificationText(classification, KinetraTextForm::kDescription);
  const std::string capsText = KinetraCapsText(caps, KinetraTextForm::kDescription);
  full << std::endl;
  full << "             Classification = 0x" << LogHex4 << classification << " {" << classText << "}" << std::endl;
  brief << " : " << classText;
  // Bytes 3 and 2 of the non-clock entry hold the maximum and minimum temperature.
  full << "            Max Temperature = " << std::dec << t.Byte(nonClock + 3) << std::endl;
  full << "            Min Temperature = " << std::dec << t.Byte(nonClock + 2) << std::endl;
  full << "          Caps and Settings = 0x" << HexManipulator << caps << " {" << capsText << "}" << std::endl;
  brief << " : " << capsText;
  summary << brief.str() << std::endl;
  const uint32_t clockArray = t.Word(kClockInfoArray);
  const uint32_t clockSize = t.Byte(kClockInfoSize);
  // Each clock position adds one line to the summary and a block to the verbose text.
  for (uint32_t p = 0; p + 1 < entrySize; ++p) {
    const uint32_t index = t.Byte(state + 1 + p);
    DescribeClocks(summary, full, p, index, clockArray + index * clockSize);
  }
  // Verbose 0 gives the brief text, 1 the summary, and any other value the verbose text.
  out = verbose == 0 ? brief.str() : verbose == 1 ? summary.str() : full.str();
  return StatusOk;
}

}  // namespace devlib
