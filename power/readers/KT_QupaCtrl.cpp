/*
 * Reads the video BIOS through the KECI call-outs. Data-table readers wrap each retrieved table in
 * a TableCopy, then walk length-prefixed records (voltage objects, profiles, spread-spectrum
 * entries), measuring every step against the size word at the table's start. Command wrappers fill
 * a Block, run the table, and read any answer back out of the same Block. The voltage-range
 * getters share ReadFormula, so RoundVoltageToStep retrieves the voltage table three times.
 * MapVoltage chains FindProfile, ReadLeakage (fuse bits come from a caller-supplied callback) and
 * FindVoltage.
 */
#include "power/readers/KT_QupaCtrl.h"

#include <cstring>

#include "power/core/KT_Check.h"

namespace {

// Record walks start here, just past the table's size word and the rest of its common header.
constexpr uint32_t kCommonHeader = 4;
constexpr uint32_t kGpioControl = 0x80;
// A voltage object is 0x1A header bytes plus the entry count byte at 0x16. Its type is at byte 0,
// its control ID at 2, the base level word at 0x12, the step word at 0x14 and the flags at 0x17.
constexpr uint32_t kObjectHeader = 0x1A;
constexpr uint32_t kObjectControlId = 2;
constexpr uint32_t kObjectBaseLevel = 0x12;
constexpr uint32_t kObjectStep = 0x14;
constexpr uint32_t kObjectEntryCount = 0x16;
constexpr uint32_t kObjectFlag = 0x17;
constexpr uint8_t kHalfSteps = 1;
// A profile has its ID at byte 0, a length word at 2, up to eight fuse-ID words from 6, then
// 4-byte lookup entries from 0x16: a leakage byte at 0 and a millivolt word at 2.
constexpr uint32_t kProfileLength = 2;
constexpr uint32_t kProfileFuses = 6;
constexpr uint32_t kProfileMaxFuses = 8;
constexpr uint32_t kProfileEntries = 0x16;
constexpr uint32_t kLookupEntry = 4;
constexpr uint16_t kNoFuse = 0xFFFF;
// A spread-spectrum entry: a clock limit dword at 0, a percentage word at 4, a rate word at 6, the
// clock ID at 8 and the mode at 9.
constexpr uint32_t kSSEntry = 12;
constexpr uint32_t kReferenceClockField = 0x52;
constexpr uint8_t kMemoryPll = 1;
constexpr uint8_t kEnginePll = 2;
constexpr uint8_t kAction3 = 3;
constexpr uint8_t kSSMemoryClock = 1;
constexpr uint8_t kSSEngineClock = 2;
// Lies above KT_QupaCtrl_SetClockFreqMask, so ORing it in never changes the 24-bit clock.
constexpr uint32_t kDynamicMemoryFlag = 0x2000000;
// The mode byte of the SetVoltage command: 0 sets the level, 1 and 2 ask for GPIO data for that
// level.
constexpr uint8_t kSetVoltageLevel = 0;
constexpr uint8_t kQueryGpioValue = 1;
constexpr uint8_t kQueryGpioMask = 2;
constexpr const char* kNoVoltageTable = "Could not find Voltage Table in BIOS.";

// The parameter space of a command table: 16 bytes, zeroed.
struct Block {
  uint8_t bytes[16] = {};
  uint32_t Dword(uint32_t i) const { return kt::Dword(bytes + 4 * i); }
  // Writes low byte first; 0x12345678 in dword 1 puts 78 56 34 12 in bytes 4-7. i must be 0-3.
  void SetDword(uint32_t i, uint32_t value) {
    for (uint32_t b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(value >> (8 * b));
  }
};

// The command table gets the raw bytes and may write its answer into them. Callers read the answer
// from block after this returns.
KT_Result Run(KECI_Handle handle, uint32_t table, Block& block) {
  return KECI_ExecuteBiosCmdTable(handle, table, block.bytes);
}

// Every walk treats this first word as the table's total length in bytes, header included.
uint16_t TableSize(const void* table) { return kt::Word(static_cast<const uint8_t*>(table)); }

// A data table's copy, released when it goes.
class TableCopy {
 public:
  TableCopy(KECI_Handle handle, uint32_t index) : handle_(handle) {
    // A failed retrieval leaves the copy empty, so the destructor releases nothing and operator
    // bool reports false.
    if (KECI_RetrieveBiosDataTable(handle, index, &table_) != KT_Result_OK) table_ = nullptr;
  }
  // Takes over an already retrieved pointer, which may be null.
  TableCopy(KECI_Handle handle, void* table) : handle_(handle), table_(table) {}
  ~TableCopy() {
    if (table_ != nullptr) KECI_ReleaseMemory(handle_, table_);
  }
  // Copying is deleted so that each table is released exactly once.
  TableCopy(const TableCopy&) = delete;
  TableCopy& operator=(const TableCopy&) = delete;
  const uint8_t* bytes() const { return static_cast<const uint8_t*>(table_); }
  // Reads through table_; callers test the copy for a table before calling this.
  uint16_t size() const { return TableSize(table_); }
  explicit operator bool() const { return table_ != nullptr; }

 private:
  KECI_Handle handle_;
  void* table_ = nullptr;
};

// Reports both a failed call and a null pointer. The caller owns the returned table and wraps it
// in a TableCopy.
void* VoltageInfoTable(KECI_Handle handle) {
  void* table = nullptr;
  const KT_Result result = KECI_RetrieveBiosDataTable(handle, KT_QupaTable_VoltageObjectInfo, &table);
  if (!kt::Check(result == KT_Result_OK && table != nullptr, "((KT_Result_OK == result) && (NULL != tableAddress))",
                 "Error retrieving BIOS Table Address!")) {
    return nullptr;
  }
  return table;
}

struct Formula {
  uint32_t base;
  uint32_t step;
  uint32_t count;
  bool halfSteps;
};

// The formula of the rail's object; Failed (reported when the table is
// missing) otherwise.
KT_Result ReadFormula(KHM_HwMgr* hwMgr, uint8_t voltageType, Formula* formula) {
  // The copy is released when ReadFormula returns, after the four fields have been copied out of
  // it.
  TableCopy table(hwMgr->pKECI, VoltageInfoTable(hwMgr->pKECI));
  if (!kt::Check(static_cast<bool>(table), "(NULL != pVoltageInfo)", kNoVoltageTable)) return KT_Result_Failed;
  const uint8_t* object = KT_QupaCtrl_FindVoltageObject(table.bytes(), voltageType);
  if (object == nullptr) return KT_Result_Failed;
  *formula = {kt::Word(object + kObjectBaseLevel), kt::Word(object + kObjectStep), object[kObjectEntryCount],
              (object[kObjectFlag] & kHalfSteps) != 0};
  return KT_Result_OK;
}

KT_Result RunDividers(KHM_HwMgr* hwMgr, uint32_t clock, uint8_t action, Block& block) {
  block.SetDword(0, clock);
  block.bytes[4] = action;
  return Run(hwMgr->pKECI, KT_QupaCmd_ComputeMemoryEnginePLL, block);
}

KT_Result SetClock(KHM_HwMgr* hwMgr, uint32_t table, uint32_t clock) {
  Block block;
  block.SetDword(0, clock);
  return Run(hwMgr->pKECI, table, block);
}

// A profile that starts at pos lies inside the table: at least its fixed
// part, and no longer than what is left.
uint32_t ProfileLength(const uint8_t* table, uint32_t size, uint32_t pos) {
  // Rejects a start that leaves fewer than 0x16 bytes. With size 0x40 and pos 0x30, 0x46 > 0x40,
  // so the walk ends.
  if (pos + kProfileEntries > size) return 0;
  const uint32_t length = kt::Word(table + pos + kProfileLength);
  // A length of at least 0x16 makes each step advance. A length no greater than size - pos keeps
  // the whole profile inside the copy. A result of 0 ends the walk.
  return length >= kProfileEntries && length <= size - pos ? length : 0;
}

}  // namespace

extern "C" {

const uint8_t* KT_QupaCtrl_FindVoltageObject(const void* table, uint8_t voltageType) {
  const auto* bytes = static_cast<const uint8_t*>(table);
  const uint32_t size = TableSize(table);
  for (uint32_t pos = kCommonHeader; pos < size;) {
    // Checked before the count byte at pos + 0x16 is read, so that read stays inside the table.
    if (pos + kObjectHeader > size) return nullptr;
    // At least 0x1A, so the loop always advances. With entry count 6 and pos 4, the next object
    // starts at 0x24.
    const uint32_t length = kObjectHeader + bytes[pos + kObjectEntryCount];
    if (pos + length > size) return nullptr;
    // The first object of a matching type wins; later duplicates are never seen.
    if (bytes[pos] == voltageType) return bytes + pos;
    pos += length;
  }
  return nullptr;
}

uint8_t KT_QupaCtrl_IsVoltageControlledByGPIO(KHM_HwMgr* hwMgr, uint8_t voltageType) {
  TableCopy table(hwMgr->pKECI, VoltageInfoTable(hwMgr->pKECI));
  if (!kt::Check(static_cast<bool>(table), "(NULL != pVoltageInfo)", kNoVoltageTable)) return 0;
  const uint8_t* object = KT_QupaCtrl_FindVoltageObject(table.bytes(), voltageType);
  // Returns 1 only for a found object whose control ID is 0x80. A missing table or object gives 0.
  return object != nullptr && object[kObjectControlId] == kGpioControl;
}

KT_Result KT_QupaCtrl_GetMaximumVoltage(KHM_HwMgr* hwMgr, uint8_t voltageType, uint32_t* millivolts) {
  Formula f{};
  const KT_Result result = ReadFormula(hwMgr, voltageType, &f);
  if (result != KT_Result_OK) return result;
  if (f.count == 0) {
    *millivolts = f.base;
  } else {
    *millivolts = f.base + (f.halfSteps ? f.count >> 1 : f.count - 1) * f.step;
  }
  return KT_Result_OK;
}

KT_Result KT_QupaCtrl_GetMinimumVoltage(KHM_HwMgr* hwMgr, uint8_t voltageType, uint32_t* millivolts) {
  Formula f{};
  const KT_Result result = ReadFormula(hwMgr, voltageType, &f);
  if (result == KT_Result_OK) *millivolts = f.base;
  return result;
}

KT_Result KT_QupaCtrl_GetVoltageStep(KHM_HwMgr* hwMgr, uint8_t voltageType, uint32_t* millivolts) {
  Formula f{};
  const KT_Result result = ReadFormula(hwMgr, voltageType, &f);
  // Half steps round up: a step of 25 gives 13.
  if (result == KT_Result_OK) *millivolts = f.halfSteps ? (f.step + 1) / 2 : f.step;
  return result;
}

KT_Result KT_QupaCtrl_RoundVoltageToStep(KHM_HwMgr* hwMgr, uint8_t voltageType, uint32_t millivolts,
                                         uint32_t* result) {
  // Each getter reads the table on its own. The first failure is returned and *result is left
  // unwritten.
  uint32_t maximum = 0, minimum = 0, step = 0;
  KT_Result r = KT_QupaCtrl_GetMaximumVoltage(hwMgr, voltageType, &maximum);
  if (r == KT_Result_OK) r = KT_QupaCtrl_GetMinimumVoltage(hwMgr, voltageType, &minimum);
  if (r == KT_Result_OK) r = KT_QupaCtrl_GetVoltageStep(hwMgr, voltageType, &step);
  if (r != KT_Result_OK) return r;
  if (millivolts <= minimum) {
    *result = minimum;
  } else if (millivolts >= maximum) {
    *result = maximum;
  } else {
    *result = step == 0 ? millivolts : minimum + (millivolts - minimum) / step * step;
  }
  return KT_Result_OK;
}

KT_Result KT_QupaCtrl_SetVoltage(KECI_Handle handle, uint16_t level, uint8_t voltageType) {
  Block block;
  block.bytes[0] = voltageType;
  block.bytes[1] = kSetVoltageLevel;
  block.bytes[2] = static_cast<uint8_t>(level);
  // The level is stored low byte first in bytes 2-3.
  block.bytes[3] = static_cast<uint8_t>(level >> 8);
  return Run(handle, KT_QupaCmd_SetVoltage, block);
}

KT_Result KT_QupaCtrl_GetVoltageGPIOSettings(KECI_Handle handle, uint16_t level, uint8_t voltageType,
                                             uint32_t* gpioValue, uint32_t* gpioMask) {
  // Each query gets a fresh zeroed Block, and its answer is the first dword of that block after
  // the run.
  const auto query = [&](uint8_t mode, uint32_t* answer) {
    Block block;
    block.bytes[0] = voltageType;
    block.bytes[1] = mode;
    block.bytes[2] = static_cast<uint8_t>(level);
    block.bytes[3] = static_cast<uint8_t>(level >> 8);
    const KT_Result result = Run(handle, KT_QupaCmd_SetVoltage, block);
    if (result == KT_Result_OK) *answer = block.Dword(0);
    return result;
  };
  // The mask is asked for first. If that fails, gpioValue is untouched; if the second query fails,
  // gpioMask has already been written.
  const KT_Result result = query(kQueryGpioMask, gpioMask);
  if (result != KT_Result_OK) return result;
  return query(kQueryGpioValue, gpioValue);
}

KT_Result KT_QupaCtrl_SetEngineClock(KHM_HwMgr* hwMgr, uint32_t engineClock) {
  // The clock must fit in the low 24 bits; 0x01000000 is refused.
  if (!kt::Check((engineClock & ~uint32_t{KT_QupaCtrl_SetClockFreqMask}) == 0,
                 "(0 == (engineClock & ~(SET_CLOCK_FREQ_MASK)))", "Engine clock frequency is out of range!")) {
    return KT_Result_Failed;
  }
  return SetClock(hwMgr, KT_QupaCmd_SetEngineClock, engineClock);
}

KT_Result KT_QupaCtrl_SetMemoryClock(KHM_HwMgr* hwMgr, uint32_t memoryClock) {
  if (!kt::Check((memoryClock & ~uint32_t{KT_QupaCtrl_SetClockFreqMask}) == 0,
                 "(0 == (memoryClock & ~(SET_CLOCK_FREQ_MASK)))", "Memory clock frequency is out of range!")) {
    return KT_Result_Failed;
  }
  return SetClock(hwMgr, KT_QupaCmd_SetMemoryClock, memoryClock);
}

KT_Result KT_QupaCtrl_ComputeClockDividers(KHM_HwMgr* hwMgr, uint32_t clock, uint8_t action,
                                           KT_QupaCtrl_Dividers* dividers) {
  Block block;
  const KT_Result result = RunDividers(hwMgr, clock, action, block);
  if (result != KT_Result_OK) return result;
  // The answer overlays the request bytes: reference divider in byte 4, feedback divider word in
  // bytes 5-6, post divider in byte 7.
  dividers->pllPostDivider = block.bytes[7];
  dividers->pllFeedbackDivider = kt::Word(block.bytes + 5);
  dividers->pllReferenceDivider = block.bytes[4];
  // The low bit of the feedback divider; 0x51 gives 1.
  dividers->oddFeedbackDivider = dividers->pllFeedbackDivider & 1u;
  return KT_Result_OK;
}

KT_Result KT_QupaCtrl_GetMemoryClockDividers(KHM_HwMgr* hwMgr, uint32_t clock, KT_QupaCtrl_Dividers* dividers) {
  return KT_QupaCtrl_ComputeClockDividers(hwMgr, clock, kMemoryPll, dividers);
}

KT_Result KT_QupaCtrl_GetEngineClockDividers(KHM_HwMgr* hwMgr, uint32_t clock, KT_QupaCtrl_Dividers* dividers) {
  return KT_QupaCtrl_ComputeClockDividers(hwMgr, clock, kEnginePll, dividers);
}

KT_Result KT_QupaCtrl_ComputeClockDividersExt(KHM_HwMgr* hwMgr, uint32_t clock, uint8_t action,
                                              KT_QupaCtrl_DividersExt* dividers) {
  Block block;
  const KT_Result result = RunDividers(hwMgr, clock, action, block);
  if (result != KT_Result_OK) return result;
  // Dword 0 is read after the run. Bits 24 and 25 of it become the two flags.
  const uint32_t word = block.Dword(0);
  dividers->pllPostDivider = block.bytes[7];
  dividers->pllFeedbackDivider = kt::Word(block.bytes + 5);
  dividers->pllReferenceDivider = block.bytes[4];
  dividers->postDividerEnabled = word >> 24 & 1u;
  dividers->resultFlag25 = word >> 25 & 1u;
  return KT_Result_OK;
}

KT_Result KT_QupaCtrl_GetMemoryClockDividersExt(KHM_HwMgr* hwMgr, uint32_t clock, KT_QupaCtrl_DividersExt* dividers) {
  return KT_QupaCtrl_ComputeClockDividersExt(hwMgr, clock, kMemoryPll, dividers);
}

KT_Result KT_QupaCtrl_GetEngineClockDividersExt(KHM_HwMgr* hwMgr, uint32_t clock, KT_QupaCtrl_DividersExt* dividers) {
  return KT_QupaCtrl_ComputeClockDividersExt(hwMgr, clock, kEnginePll, dividers);
}

KT_Result KT_QupaCtrl_GetClockDividersExtAction3(KHM_HwMgr* hwMgr, uint32_t clock, KT_QupaCtrl_DividersExt* dividers) {
  return KT_QupaCtrl_ComputeClockDividersExt(hwMgr, clock, kAction3, dividers);
}

KT_Result KT_QupaCtrl_ComputeClockDividersNoOp(KHM_HwMgr*, uint32_t, uint8_t, KT_QupaCtrl_DividersExt*) {
  return KT_Result_OK;
}

KT_Result KT_QupaCtrl_GetMemoryClockDividersNoOp(KHM_HwMgr* hwMgr, uint32_t clock, KT_QupaCtrl_DividersExt* dividers) {
  return KT_QupaCtrl_ComputeClockDividersNoOp(hwMgr, clock, kMemoryPll, dividers);
}

KT_Result KT_QupaCtrl_DynamicMemorySettings(KHM_HwMgr* hwMgr, uint32_t engineClock) {
  Block block;
  // Unlike SetEngineClock, an oversized clock is masked, not refused: 0x01000010 becomes 0x10 |
  // 0x2000000.
  block.SetDword(0, (engineClock & KT_QupaCtrl_SetClockFreqMask) | kDynamicMemoryFlag);
  return Run(hwMgr->pKECI, KT_QupaCmd_DynamicMemorySettings, block);
}

KT_Result KT_QupaCtrl_DynamicMemorySettingsWithMemoryClock(KHM_HwMgr* hwMgr, uint32_t engineClock,
                                                           uint32_t memoryClock) {
  Block block;
  block.SetDword(0, (engineClock & KT_QupaCtrl_SetClockFreqMask) | kDynamicMemoryFlag);
  // The memory clock goes into dword 1, masked the same way but without the flag.
  block.SetDword(1, memoryClock & KT_QupaCtrl_SetClockFreqMask);
  return Run(hwMgr->pKECI, KT_QupaCmd_DynamicMemorySettings, block);
}

uint32_t KT_QupaCtrl_GetReferenceClock(KHM_HwMgr* hwMgr) {
  const TableCopy table(hwMgr->pKECI, KT_QupaTable_FirmwareInfo);
  // The size word must reach 0x54 to cover the word at 0x52.
  if (!table || table.size() < kReferenceClockField + 2) return KT_QupaCtrl_DefaultReferenceClock;
  return kt::Word(table.bytes() + kReferenceClockField);
}

KT_Result KT_QupaCtrl_DetectPowerConnector(KHM_HwMgr* hwMgr) {
  Block block;
  const KT_Result result = Run(hwMgr->pKECI, KT_QupaCmd_PowerConnectorDetection, block);
  if (result != KT_Result_OK) return result;
  // Only byte 1 of the answer is used. Bit 4 is ignored.
  const uint8_t bits = block.bytes[1];
  uint32_t* caps = hwMgr->platformDescriptor.platformCaps;
  if (bits & 0x80) KHM_SetCap(caps, 17);
  if (bits & 0x40) KHM_SetCap(caps, 18);
  if (bits & 0x20) KHM_SetCap(caps, 19);
  hwMgr->platformDescriptor.powerConnector = bits & 0x0F;
  return KT_Result_OK;
}

void* KT_VariableVoltage_GetASICProfilingTable(KECI_Handle handle) {
  void* table = nullptr;
  // Returns null on failure. The caller owns a returned table and must release it.
  if (KECI_RetrieveBiosDataTable(handle, KT_QupaTable_AsicProfiling, &table) != KT_Result_OK) return nullptr;
  return table;
}

const uint8_t* KT_VariableVoltage_FindProfile(const void* table, uint8_t profileId) {
  const auto* bytes = static_cast<const uint8_t*>(table);
  const uint32_t size = TableSize(table);
  for (uint32_t pos = kCommonHeader; pos < size;) {
    const uint32_t length = ProfileLength(bytes, size, pos);
    // A malformed or truncated profile ends the search with null. The first profile with a
    // matching ID wins.
    if (length == 0) return nullptr;
    if (bytes[pos] == profileId) return bytes + pos;
    pos += length;
  }
  return nullptr;
}

KT_Result KT_VariableVoltage_ReadLeakage(KHM_HwMgr* hwMgr, const uint8_t* profile, KT_VariableVoltage_ReadFuse readFuse,
                                         uint32_t* leakage) {
  *leakage = 0;
  // The eight fuse words fill bytes 6-0x15, inside the 0x16 bytes ProfileLength guarantees. Fuse i
  // gives bit i, so bits 1, 0, 1 give leakage 5.
  for (uint32_t i = 0; i < kProfileMaxFuses; ++i) {
    const uint16_t fuse = kt::Word(profile + kProfileFuses + 2 * i);
    if (fuse == kNoFuse) break;
    uint8_t bit = 0;
    const KT_Result result = readFuse(hwMgr, fuse, &bit);
    // A failed read is returned with *leakage holding the bits read so far.
    if (!kt::Warn(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to read efuse.")) return result;
    *leakage |= uint32_t{bit & 1u} << i;
  }
  return KT_Result_OK;
}

KT_Result KT_VariableVoltage_FindVoltage(KHM_HwMgr*, const uint8_t* profile, uint32_t leakage, uint32_t* millivolts) {
  const uint32_t length = kt::Word(profile + kProfileLength);
  // Only entries that lie wholly within the profile's length word are checked. The first entry
  // whose leakage byte is at least leakage wins: for leakage 5 and entries 3, 6, 9, it is the 6
  // entry.
  for (uint32_t at = kProfileEntries; at + kLookupEntry <= length; at += kLookupEntry) {
    if (profile[at] >= leakage) {
      *millivolts = kt::Word(profile + at + 2);
      return KT_Result_OK;
    }
  }
  kt::Check(false, "0", "Could not find voltage, BAD BIOS TABLE!");
  return KT_Result_Failed;
}

KT_Result KT_VariableVoltage_MapVoltage(KHM_HwMgr* hwMgr, KT_VariableVoltage_ReadFuse readFuse, uint16_t voltage,
                                        uint32_t* millivolts) {
  // 0x0474 passes through as 1140 mV; 0xFF03 selects profile 3.
  if ((voltage >> 8) != 0xFF) {
    *millivolts = voltage;
    return KT_Result_OK;
  }
  *millivolts = 0;
  // Held for the whole function and released on every return path.
  const TableCopy table(hwMgr->pKECI, KT_VariableVoltage_GetASICProfilingTable(hwMgr->pKECI));
  if (!kt::Check(static_cast<bool>(table), "profileTable != NULL",
                 "VBIOS is missing ASIC profile table, but variable voltage is in use.")) {
    return KT_Result_Failed;
  }
  const uint8_t* profile = KT_VariableVoltage_FindProfile(table.bytes(), static_cast<uint8_t>(voltage));
  if (!kt::Check(profile != nullptr, "profile != NULL",
                 "VBIOS is missing a voltage profile that is used by the KT table.")) {
    return KT_Result_Failed;
  }
  uint32_t leakage = 0;
  KT_Result result = KT_VariableVoltage_ReadLeakage(hwMgr, profile, readFuse, &leakage);
  if (!kt::Check(result == KT_Result_OK, "result == KT_Result_OK", "Could not read voltage leakage.")) return result;
  result = KT_VariableVoltage_FindVoltage(hwMgr, profile, leakage, millivolts);
  kt::Check(result == KT_Result_OK, "result == KT_Result_OK", "Could not find a voltage/leakage lookup entry - bad VBIOS.");
  return result;
}

void* KT_AsicInternalSS_GetTable(KECI_Handle handle) {
  void* table = nullptr;
  if (KECI_RetrieveBiosDataTable(handle, KT_QupaTable_AsicInternalSS, &table) != KT_Result_OK) return nullptr;
  return table;
}

KT_Result KT_AsicInternalSS_GetSSAssignment(KHM_HwMgr* hwMgr, uint8_t clockId, uint32_t clock,
                                            KT_QupaCtrl_SSInfo* info) {
  // Zeroed first, so a NotSupported result leaves a zeroed record.
  std::memset(info, 0, sizeof *info);
  const TableCopy table(hwMgr->pKECI, KT_AsicInternalSS_GetTable(hwMgr->pKECI));
  if (!table) return KT_Result_NotSupported;
  for (uint32_t at = kCommonHeader; at + kSSEntry <= table.size(); at += kSSEntry) {
    const uint8_t* entry = table.bytes() + at;
    // Entries are scanned in order. The first one for this clock ID whose limit is at least clock
    // wins: a clock of 50000 with limits 40000 then 60000 takes the second.
    if (entry[8] != clockId || kt::Dword(entry) < clock) continue;
    info->spreadSpectrumPercentage = kt::Word(entry + 4);
    info->spreadSpectrumRate = kt::Word(entry + 6);
    const uint8_t mode = entry[9];
    // Any mode other than 1, including values above 1 that are reported here, is stored as Down.
    kt::Check(mode <= KT_QupaCtrl_SpreadSpectrumMode_Center, "0", "Spread spectrum mode not supported");
    info->spreadSpectrumMode =
        mode == KT_QupaCtrl_SpreadSpectrumMode_Center ? KT_QupaCtrl_SpreadSpectrumMode_Center : KT_QupaCtrl_SpreadSpectrumMode_Down;
    return KT_Result_OK;
  }
  return KT_Result_NotSupported;
}

KT_Result KT_AsicInternalSS_GetEngineClockSSAssignment(KHM_HwMgr* hwMgr, uint32_t clock, KT_QupaCtrl_SSInfo* info) {
  return KT_AsicInternalSS_GetSSAssignment(hwMgr, kSSEngineClock, clock, info);
}

KT_Result KT_AsicInternalSS_GetMemoryClockSSAssignment(KHM_HwMgr* hwMgr, uint32_t clock, KT_QupaCtrl_SSInfo* info) {
  return KT_AsicInternalSS_GetSSAssignment(hwMgr, kSSMemoryClock, clock, info);
}

uint8_t KT_AsicInternalSS_IsTablePresent(KHM_HwMgr* hwMgr) {
  // Retrieves a copy only to test for the table, and releases it on return.
  const TableCopy table(hwMgr->pKECI, KT_AsicInternalSS_GetTable(hwMgr->pKECI));
  return table ? 1 : 0;
}

}  // extern "C"
