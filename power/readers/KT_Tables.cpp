/*
 * Finds the power-state table (a caller's soft copy, a registry value or the video-BIOS copy, all
 * cached in pSoftKinetraTable) and checks that its state, clock-info, non-clock and policy arrays
 * lie inside its stated size. It then copies the platform flags, the thermal-controller fields and
 * the firmware-information limits into the hardware manager. KT_Tables_Initialize runs these steps
 * in order and stops at the first failure, and the getters later re-read the same cached table by
 * fixed byte offsets. A state entry is one non-clock index followed by clock-info indices,
 * resolved into the two arrays. KT_Tables_UnInitialize releases whichever copy was cached.
 */
#include "power/readers/KT_Tables.h"

#include <algorithm>

#include "power/core/KHM_EntryPoints.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_QupaCtrl.h"

namespace {

using kt::Check;
using kt::Word;

constexpr const char* kInvalidTable = "Invalid Kinetra Table!";
constexpr const char* kSoftTableKey = "KT_KhmSoftKinetraTable";
constexpr uint32_t kShortLived = 1;
// A header of at least this many bytes means the table carries the custom thermal-policy count at
// 37 and the policy array offset at 38.
constexpr uint32_t kExtendedHeaderSize = 40;
constexpr uint32_t kSmallestClockInfo = 16;
// initNonClockFields reads bytes 0 to 8 of a non-clock entry, which this minimum covers.
constexpr uint32_t kSmallestNonClock = 9;
// Bytes per custom thermal-policy entry, copied one by one into
// KT_CustomThermalPolicyEntry::values.
constexpr uint32_t kPolicyEntry = 3;

// Power-state table fields (offsets from the table start).
enum : uint32_t {
  // Single-byte fields are read as table[offset], two-byte fields through Word and the platform
  // flags through kt::Dword; the array fields (9, 11, 13, 38) hold byte offsets from the table
  // start.
  kTableSize = 0,
  kNumStates = 5,
  kStateEntrySize = 6,
  kClockInfoSize = 7,
  kNonClockSize = 8,
  kStateArray = 9,
  kClockArray = 11,
  kNonClockArray = 13,
  kBackBiasResponse = 15,
  kVoltageResponse = 17,
  kHeaderSize = 19,
  kPlatformFlags = 21,
  kThermalType = 25,
  kThermalLine = 26,
  kThermalAddress = 27,
  kFanParameters = 28,
  kFanMin = 29,
  kFanMax = 30,
  kBootClockInfo = 33,
  kBootNonClock = 35,
  kPolicyCount = 37,
  kPolicyArray = 38,
};

// Firmware-information fields.
enum : uint32_t {
  // No field here is read before the table's size has been checked against kFwSmallest.
  kFwSize = 0,
  kFwFormat = 2,
  kFwContent = 3,
  kFwDefaultEngine = 8,
  kFwDefaultMemory = 12,
  kFwMaxEngine = 36,
  kFwMaxMemory = 40,
  kFwMaxTemperature = 44,
  kFwBootVddc = 46,
  kFwMaxVddc = 52,
  kFwSmallest = 89,
};

// Platform flag bit n sets or clears cap kFlagCaps[n], in this order.
constexpr uint32_t kFlagOrder[] = {1, 2, 3, 4, 0, 5, 6, 7, 8, 9, 10, 11};
// Indexed by flag bit, not by position in kFlagOrder: bit 0 drives cap 16 and bit 4 drives cap 11.
constexpr uint32_t kFlagCaps[] = {16, 1, 5, 10, 11, 25, 26, 29, 33, 34, 36, 37};

constexpr uint32_t kCapMaxClocks = 2;
constexpr uint32_t kCapTorvexOnly = 12;
constexpr uint32_t kCapTorvex = 13;
constexpr uint32_t kCapPowerConnector = 17;
// Used only when the chip id matches and the firmware reports both clock maxima as zero.
constexpr uint32_t kDuvolChip = 0x950F;
constexpr uint32_t kDuvolMaxEngine = 87800;
constexpr uint32_t kDuvolMaxMemory = 95500;
constexpr uint8_t kVddc = 1;

// Refresh rates of the limited-refresh codes (0: unknown).
constexpr uint32_t kRefreshRates[16] = {0, 50};

// Reports the missing table through Check and yields null, so callers of Table only have to test
// for null.
const uint8_t* Missing() {
  Check(false, "(NULL != pKinetraTable)", "Missing Kinetra Table!");
  return nullptr;
}

// Every getter goes through here; the first call fetches and caches the table, and later calls get
// the same pointer.
const uint8_t* Table(KHM_HwMgr* hwMgr) {
  const uint8_t* table = getKinetraTable(hwMgr);
  return table != nullptr ? table : Missing();
}

uint32_t* Caps(KHM_HwMgr* hwMgr) { return hwMgr->platformDescriptor.platformCaps; }

void SetCap(KHM_HwMgr* hwMgr, uint32_t cap, bool on) {
  if (on) {
    KHM_SetCap(Caps(hwMgr), cap);
  } else {
    KHM_UnsetCap(Caps(hwMgr), cap);
  }
}

// Returns one bit as 0 or 1, e.g. Bit(0x90, 7) is 1.
uint8_t Bit(uint32_t value, int bit) { return static_cast<uint8_t>(value >> bit & 1u); }

// The firmware-information table's copy, released when it goes.
class FirmwareInfo {
 public:
  // Asks KECI for its copy of the firmware-information table; on any failure the object tests
  // false and the destructor releases nothing.
  explicit FirmwareInfo(KHM_HwMgr* hwMgr) : handle_(hwMgr->pKECI) {
    if (KECI_RetrieveBiosDataTable(handle_, KT_QupaTable_FirmwareInfo, &table_) != KT_Result_OK) table_ = nullptr;
  }
  // Copying is deleted, so each retrieved copy is released exactly once, when its scope ends.
  ~FirmwareInfo() {
    if (table_ != nullptr) KECI_ReleaseMemory(handle_, table_);
  }
  FirmwareInfo(const FirmwareInfo&) = delete;
  FirmwareInfo& operator=(const FirmwareInfo&) = delete;
  explicit operator bool() const { return table_ != nullptr; }
  const uint8_t* bytes() const { return static_cast<const uint8_t*>(table_); }
  // Read from the first word; callers compare it with kFwSmallest before reading fields.
  uint32_t size() const { return Word(bytes() + kFwSize); }

 private:
  KECI_Handle handle_;
  void* table_ = nullptr;
};

// A boot offset of 0 means none is named and passes; otherwise it must fall in [start, end) on an
// entry boundary. With start 100 and entry size 16, 132 passes and 136 fails as misaligned.
bool BootOffsetValid(uint32_t boot, uint32_t start, uint32_t end, uint32_t entrySize, const char* rangeCondition,
                     const char* rangeMessage, const char* alignCondition, const char* alignMessage) {
  if (boot == 0) return true;
  return Check(boot >= start && boot < end, rangeCondition, rangeMessage) &&
         Check((boot - start) % entrySize == 0, alignCondition, alignMessage);
}

}  // namespace

extern "C" {

// Without a soft table a registry value may still supply one, and otherwise Table falls back to
// the BIOS copy. A soft table is copied and stored before its size check, so
// KT_Tables_UnInitialize releases the copy even when that check fails.
KT_Result KT_Tables_Initialize(KHM_HwMgr* hwMgr, const void* softTable, uint32_t softTableSize) {
  if (softTable == nullptr) {
    readKinetraTableFromRegistry(hwMgr);
  } else {
    void* copy = KECI_AllocateMemory(hwMgr->pKECI, softTableSize, kShortLived);
    if (copy == nullptr) return KT_Result_OutOfMemory;
    KECI_CopyMemory(hwMgr->pKECI, softTable, copy, softTableSize);
    hwMgr->pSoftKinetraTable = copy;
    // The buffer must hold the basic header, and the table's stated size (its first word) must fit
    // in the bytes given.
    if (!Check(softTableSize >= KT_KinetraBasicHeaderSize &&
                   Word(static_cast<const uint8_t*>(copy) + kTableSize) <= softTableSize,
               "(pKinetraTable->usTableSize <= softTableSize)", kInvalidTable)) {
      return KT_Result_Failed;
    }
  }
  const uint8_t* table = Table(hwMgr);
  if (table == nullptr) return KT_Result_Failed;
  KT_Result result = initKinetraTables(hwMgr, table);
  if (result == KT_Result_OK) result = KT_Tables_SetPlatformCaps(hwMgr, kt::Dword(table + kPlatformFlags));
  // InitThermalController reads pSoftKinetraTable directly, so it has to run after Table has
  // cached the table.
  if (result == KT_Result_OK) result = KT_Tables_InitThermalController(hwMgr);
  if (result == KT_Result_OK) result = KT_Tables_InitPlatformLimits(hwMgr);
  return result;
}

// The soft, registry and BIOS copies all live in the same field, so this releases whichever one
// was cached; a second call finds null and does nothing.
KT_Result KT_Tables_UnInitialize(KHM_HwMgr* hwMgr) {
  if (hwMgr->pSoftKinetraTable != nullptr) KECI_ReleaseMemory(hwMgr->pKECI, hwMgr->pSoftKinetraTable);
  hwMgr->pSoftKinetraTable = nullptr;
  return KT_Result_OK;
}

// A missing registry value returns OK with nothing cached. A present value must be at least one
// byte longer than the basic header, read back in full, and state a table size no larger than
// itself; otherwise the block is freed and the call fails.
KT_Result readKinetraTableFromRegistry(KHM_HwMgr* hwMgr) {
  uint32_t size = 0;
  if (KECI_GetRegistrySize(hwMgr->pKECI, kSoftTableKey, &size) != KT_Result_OK) return KT_Result_OK;
  if (!Check(size >= KT_KinetraBasicHeaderSize + 1, "(size >= sizeof(KT_KinetraTable))",
             "KT_KhmSoftKinetraTable value is too short to be a Kinetra Table.")) {
    return KT_Result_Failed;
  }
  void* block = KECI_AllocateMemory(hwMgr->pKECI, size, kShortLived);
  if (block == nullptr) return KT_Result_OutOfMemory;
  uint32_t read = size;
  const KT_Result result = KECI_ReadRegistryBytes(hwMgr->pKECI, kSoftTableKey, block, &read);
  if (result != KT_Result_OK || read != size || Word(static_cast<const uint8_t*>(block) + kTableSize) > size) {
    KECI_ReleaseMemory(hwMgr->pKECI, block);
    return KT_Result_Failed;
  }
  hwMgr->pSoftKinetraTable = block;
  return KT_Result_OK;
}

// A soft or registry table wins. Otherwise the BIOS copy is retrieved once and cached in the same
// field, so later calls never ask KECI again.
const uint8_t* getKinetraTable(KHM_HwMgr* hwMgr) {
  if (hwMgr->pSoftKinetraTable != nullptr) return static_cast<const uint8_t*>(hwMgr->pSoftKinetraTable);
  void* copy = nullptr;
  const KT_Result result = KECI_RetrieveBiosDataTable(hwMgr->pKECI, KT_QupaTable_Kinetra, &copy);
  if (!Check(result == KT_Result_OK && copy != nullptr, "((KT_Result_OK == result) && (NULL != tableAddress))",
             "Could not retrieve Kinetra table address!")) {
    return nullptr;
  }
  hwMgr->pSoftKinetraTable = copy;
  return static_cast<const uint8_t*>(copy);
}

// Returns 1 when one range starts strictly before the other and also ends strictly before it:
// (10,20) against (30,40) gives 1, and equal starts give 0.
uint8_t checkForNotOverlap(uint32_t aStart, uint32_t aEnd, uint32_t bStart, uint32_t bEnd) {
  return (aStart < bStart && aEnd < bEnd) || (bStart < aStart && bEnd < aEnd);
}

// Only checks offsets and writes nothing. The stated size bounds every array, and each array's
// extent comes from the largest index that any state entry uses.
KT_Result initKinetraTables(KHM_HwMgr*, const uint8_t* table) {
  const uint32_t tablesEnd = Word(table + kTableSize);
  // The table must also be at least as large as the smaller of its header size and 40.
  if (!Check(tablesEnd >= KT_KinetraBasicHeaderSize, "(tablesEnd >= sizeof(KT_KinetraTable))", kInvalidTable) ||
      !Check(tablesEnd >= std::min<uint32_t>(Word(table + kHeaderSize), kExtendedHeaderSize),
             "(tablesEnd >= pKinetraTable->usTableSize)", kInvalidTable)) {
    return KT_Result_Failed;
  }
  const uint32_t stateSize = table[kStateEntrySize];
  const uint32_t clockSize = table[kClockInfoSize];
  const uint32_t nonClockSize = table[kNonClockSize];
  const uint32_t statesStart = Word(table + kStateArray);
  // Three 4-byte states starting at offset 50 end at 62.
  const uint32_t statesEnd = statesStart + stateSize * table[kNumStates];
  if (!Check(statesEnd <= tablesEnd, "(statesEnd <= tablesEnd)", kInvalidTable) ||
      !Check(stateSize > 0, "(0 < pKinetraTable->ucStateEntrySize)", kInvalidTable) ||
      !Check(clockSize >= kSmallestClockInfo, "(16 <= pKinetraTable->ucClockInfoSize)", kInvalidTable) ||
      !Check(nonClockSize >= kSmallestNonClock, "(9 <= pKinetraTable->ucNonClockSize)", kInvalidTable)) {
    return KT_Result_Failed;
  }

  // Byte 0 of each state entry indexes the non-clock array and bytes 1 onward index the clock-info
  // array, so the largest index seen sets how far each array must reach.
  uint32_t maxNonClock = 0;
  uint32_t maxClock = 0;
  for (uint32_t entry = statesStart; entry < statesEnd; entry += stateSize) {
    maxNonClock = std::max<uint32_t>(maxNonClock, table[entry]);
    for (uint32_t j = 1; j < stateSize; ++j) maxClock = std::max<uint32_t>(maxClock, table[entry + j]);
  }
  const uint32_t clocksStart = Word(table + kClockArray);
  // With 16-byte clock entries at offset 100 and a largest index of 2, clocksEnd is 100 + 16 * 3 =
  // 148.
  const uint32_t clocksEnd = clocksStart + clockSize * (maxClock + 1);
  const uint32_t nonClocksStart = Word(table + kNonClockArray);
  const uint32_t nonClocksEnd = nonClocksStart + nonClockSize * (maxNonClock + 1);
  // Each array must end within the table, and every pair of the three arrays must pass
  // checkForNotOverlap.
  if (!Check(clocksEnd <= tablesEnd, "(clocksEnd <= tablesEnd)", kInvalidTable) ||
      !Check(nonClocksEnd <= tablesEnd, "(nonClocksEnd <= tablesEnd)", kInvalidTable) ||
      !Check(checkForNotOverlap(statesStart, statesEnd, clocksStart, clocksEnd),
             "checkForNotOverlap(statesStart, statesEnd, clocksStart, clocksEnd)", kInvalidTable) ||
      !Check(checkForNotOverlap(statesStart, statesEnd, nonClocksStart, nonClocksEnd),
             "checkForNotOverlap(statesStart, statesEnd, nonClocksStart, nonClocksEnd)", kInvalidTable) ||
      !Check(checkForNotOverlap(clocksStart, clocksEnd, nonClocksStart, nonClocksEnd),
             "checkForNotOverlap(clocksStart, clocksEnd, nonClocksStart, nonClocksEnd)", kInvalidTable)) {
    return KT_Result_Failed;
  }
  if (!BootOffsetValid(Word(table + kBootClockInfo), clocksStart, clocksEnd, clockSize,
                       "boot >= clocksStart && boot < clocksEnd", "Boot clock info is not in the clock entry table.",
                       "(boot - clocksStart) % pKinetraTable->ucClockInfoSize == 0", "Boot clock info is misaligned.") ||
      !BootOffsetValid(Word(table + kBootNonClock), nonClocksStart, nonClocksEnd, nonClockSize,
                       "boot >= nonClocksStart && boot < nonClocksEnd",
                       "Boot nonclock info is not in the clock entry table.",
                       "(boot - nonClocksStart) % pKinetraTable->ucNonClockSize == 0",
                       "Boot nonclock info is misaligned.")) {
    return KT_Result_Failed;
  }
  // The policy array exists only in tables whose header reaches 40 bytes.
  if (Word(table + kHeaderSize) >= kExtendedHeaderSize) {
    const uint32_t policiesEnd = Word(table + kPolicyArray) + kPolicyEntry * table[kPolicyCount];
    if (!Check(policiesEnd <= tablesEnd, "(policiesEnd <= tablesEnd)", kInvalidTable)) return KT_Result_Failed;
  }
  return KT_Result_OK;
}

// Visits the flag bits in kFlagOrder's sequence and sets or clears the mapped cap for each, so all
// twelve mapped caps follow these flags; flags 0x1 set cap 16 and clear the other eleven.
KT_Result KT_Tables_SetPlatformCaps(KHM_HwMgr* hwMgr, uint32_t platformFlags) {
  for (uint32_t flag : kFlagOrder) SetCap(hwMgr, kFlagCaps[flag], Bit(platformFlags, static_cast<int>(flag)) != 0);
  return KT_Result_OK;
}

// The fan byte packs the no-fan flag in bit 7 and pulses per revolution in bits 0 to 3. The fan
// limits count hundreds of RPM, so 25 gives 2500. A controller type of 0 clears the
// thermal-controller cap.
KT_Result KT_Tables_InitThermalController(KHM_HwMgr* hwMgr) {
  const uint8_t* table = static_cast<const uint8_t*>(hwMgr->pSoftKinetraTable);
  hwMgr->thermalControllerType = table[kThermalType];
  hwMgr->thermalControllerI2CLine = table[kThermalLine];
  hwMgr->thermalControllerI2CAddress = table[kThermalAddress];
  hwMgr->noFan = Bit(table[kFanParameters], 7);
  hwMgr->fanTachometerPulses = table[kFanParameters] & 0xFu;
  hwMgr->fanMinRPM = table[kFanMin] * 100u;
  hwMgr->fanMaxRPM = table[kFanMax] * 100u;
  SetCap(hwMgr, KHM_PlatformCaps_ThermalController, hwMgr->thermalControllerType != 0);
  return KT_Result_OK;
}

// Without a firmware-information table the limits become 0 and OK is returned. A table of another
// format, or shorter than 89 bytes, fails. The temperature byte is in whole degrees, so 105 gives
// 105000.
KT_Result KT_Tables_InitPlatformLimits(KHM_HwMgr* hwMgr) {
  KHM_PlatformDescriptor& platform = hwMgr->platformDescriptor;
  const FirmwareInfo fw(hwMgr);
  if (!fw) {
    platform.engineClockLimit = 0;
    platform.memoryClockLimit = 0;
    platform.maximumTemperature = 0;
    return KT_Result_OK;
  }
  const uint8_t* info = fw.bytes();
  if (info[kFwFormat] != 1 || fw.size() < kFwSmallest) return KT_Result_Failed;
  uint32_t maxEngine = kt::Dword(info + kFwMaxEngine);
  uint32_t maxMemory = kt::Dword(info + kFwMaxMemory);
  // Fixed maxima apply to this chip only when the firmware gives neither maximum.
  if (hwMgr->chipId == kDuvolChip && maxEngine == 0 && maxMemory == 0) {
    maxEngine = kDuvolMaxEngine;
    maxMemory = kDuvolMaxMemory;
  }
  platform.engineClockLimit = maxEngine;
  platform.memoryClockLimit = maxMemory;
  platform.maximumTemperature = info[kFwMaxTemperature] * 1000u;
  // This cap is only ever set here, never cleared, and only when both limits are nonzero and cap
  // 17 is off.
  if (maxEngine != 0 && maxMemory != 0 && !KHM_CapEnabled(Caps(hwMgr), kCapPowerConnector)) {
    KHM_SetCap(Caps(hwMgr), kCapMaxClocks);
  }
  // Keeps only the low 11 bits of the dword at offset 52.
  platform.maximumVDDC = kt::Dword(info + kFwMaxVddc) & 0x7FFu;
  KT_Result result = KT_Result_OK;
  // A zero maximum is asked from the voltage controller. If that query or either later one fails,
  // minimum and maximum both fall back to the boot VDDC with a step of 0, and the function still
  // returns OK.
  if (platform.maximumVDDC == 0) result = KT_QupaCtrl_GetMaximumVoltage(hwMgr, kVddc, &platform.maximumVDDC);
  if (result == KT_Result_OK) result = KT_QupaCtrl_GetMinimumVoltage(hwMgr, kVddc, &platform.minimumVDDC);
  if (result == KT_Result_OK) result = KT_QupaCtrl_GetVoltageStep(hwMgr, kVddc, &platform.vddcStep);
  if (result != KT_Result_OK) {
    platform.minimumVDDC = platform.maximumVDDC = Word(info + kFwBootVddc);
    platform.vddcStep = 0;
  }
  return KT_Result_OK;
}

KT_Result KT_Tables_GetNumberOfKinetraTableEntries(KHM_HwMgr* hwMgr, uint32_t* count) {
  const uint8_t* table = Table(hwMgr);
  if (table == nullptr) return KT_Result_Failed;
  *count = table[kNumStates];
  return KT_Result_OK;
}

// The index is checked against the state count; the array bounds were checked by
// initKinetraTables. Entry byte 0 selects the non-clock entry, and entry byte j+1 selects the
// clock info passed to the callback as index j. Every callback runs even after a failure, and the
// first failure is returned.
KT_Result KT_Tables_GetKinetraTableEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_PowerState* state,
                                         KT_Tables_ClockInfoCallback callback) {
  const uint8_t* table = Table(hwMgr);
  if (table == nullptr) return KT_Result_Failed;
  if (!Check(index < table[kNumStates], "(entryIndex < pKinetraTable->ucNumStates)", "Invalid Kinetra Table Entry.")) {
    return KT_Result_Failed;
  }
  const uint32_t stateSize = table[kStateEntrySize];
  const uint8_t* entry = table + Word(table + kStateArray) + index * stateSize;
  state->entryIndex = index;
  KT_Result result =
      initNonClockFields(hwMgr, state, table + Word(table + kNonClockArray) + table[kNonClockSize] * entry[0]);
  for (uint32_t j = 0; j + 1 < stateSize; ++j) {
    const KT_Result r =
        callback(hwMgr, state->hardware, j, table + Word(table + kClockArray) + table[kClockInfoSize] * entry[j + 1]);
    if (r != KT_Result_OK && result == KT_Result_OK) result = r;
  }
  // Internal flag 0x1 comes from classification bit 3; such a state goes through the manager's
  // patchBootState hook, but only when everything else succeeded.
  if (result == KT_Result_OK && (state->internalFlags & 0x1u) != 0) {
    if (!Check(hwMgr->patchBootState != nullptr, "(NULL != pHwMgr->patchBootState)", "Missing Function Pointer!")) {
      return KT_Result_Failed;
    }
    result = hwMgr->patchBootState(hwMgr, state->hardware);
  }
  return result;
}

uint32_t KT_Tables_GetInternalClassification(KHM_HwMgr* hwMgr, uint16_t classification) {
  struct Row {
    int bit;
    uint32_t flag;
  };
  // Classification bits 3 to 8, 10 and 12 map straight to flags; e.g. 0x0218 sets bits 3, 4 and 9,
  // giving 0x3, plus 0x100 when bit 9 is allowed.
  constexpr Row kRows[] = {{3, 0x1}, {4, 0x2}, {5, 0x4}, {6, 0x8}, {7, 0x10}, {8, 0x80}, {10, 0x200}, {12, 0x800}};
  uint32_t flags = 0;
  for (const Row& row : kRows) {
    if (Bit(classification, row.bit)) flags |= row.flag;
  }
  // Bit 9 counts only when cap 13 is on or cap 12 is off.
  const bool torvexAllowed = KHM_CapEnabled(Caps(hwMgr), kCapTorvex) || !KHM_CapEnabled(Caps(hwMgr), kCapTorvexOnly);
  if (Bit(classification, 9) && torvexAllowed) flags |= 0x100;
  return flags;
}

// Classification is the first word of the entry, settings the dword at byte 4, and the temperature
// limits are bytes 2 and 3 in whole degrees. flag0, flag1 and display.cleared are always reset,
// and the result is always OK.
KT_Result initNonClockFields(KHM_HwMgr* hwMgr, KT_PowerState* state, const uint8_t* nonClock) {
  const uint16_t classification = Word(nonClock);
  const uint32_t settings = kt::Dword(nonClock + 4);
  state->uiLabel = classification & 7u;
  state->internalFlags = KT_Tables_GetInternalClassification(hwMgr, classification);
  state->flag0 = 0;
  state->flag1 = 0;
  state->display.cleared = 0;
  state->internalDisplayOnly = Bit(settings, 0);
  state->settingsBit14 = Bit(settings, 14);
  // Bits 3 to 7 hold the lane count minus one, so a field of 15 gives 16 lanes.
  state->pcieLanes = (settings >> 3 & 0x1Fu) + 1;
  const uint32_t refreshCode = settings >> 8 & 0xFu;
  // Code 1 gives 50 and sets the limit. Codes that map to 0 leave explicitRefreshrate at 0 and the
  // limit off.
  if (refreshCode == 0) {
    state->display.refreshRateLimited = 0;
  } else {
    state->display.refreshRateKind = 1;
    state->display.explicitRefreshrate = kRefreshRates[refreshCode];
    state->display.refreshRateLimited = 1;
    if (!Check(state->display.explicitRefreshrate != 0, "pPowerState->display.explicitRefreshrate != 0",
               "Unknown VBIOS refreshrate index.")) {
      state->display.refreshRateLimited = 0;
    }
  }
  state->settingsBit15 = Bit(settings, 15);
  state->minTemperature = nonClock[2] * 1000u;
  state->maxTemperature = nonClock[3] * 1000u;
  state->disable3DLoadBalancing = Bit(settings, 12);
  state->sleepForTimestamps = Bit(settings, 13);
  state->nonClockExtraByte = nonClock[8];
  return KT_Result_OK;
}

// Each time is a word: the voltage response at offset 17, the back-bias response at offset 15.
KT_Result KT_Tables_GetResponseTimes(KHM_HwMgr* hwMgr, uint32_t* voltageResponseTime, uint32_t* backBiasResponseTime) {
  const uint8_t* table = Table(hwMgr);
  if (table == nullptr) return KT_Result_Failed;
  *voltageResponseTime = Word(table + kVoltageResponse);
  *backBiasResponseTime = Word(table + kBackBiasResponse);
  return KT_Result_OK;
}

// A missing firmware table leaves the state as it is and returns OK. The content byte must also
// exceed 3. The copy is released at the end of the inner block, before any level is written. One
// level (default engine and memory clocks, boot VDDC) goes into every performance level, stopping
// at the first failure.
KT_Result KT_Tables_PatchBootState(KHM_HwMgr* hwMgr, void* hardwareState) {
  KHM_PerformanceLevel level{};
  {
    const FirmwareInfo fw(hwMgr);
    if (!fw) return KT_Result_OK;
    const uint8_t* info = fw.bytes();
    if (info[kFwFormat] != 1 || info[kFwContent] <= 3 || fw.size() < kFwSmallest) return KT_Result_Failed;
    level = {kt::Dword(info + kFwDefaultEngine), kt::Dword(info + kFwDefaultMemory), Word(info + kFwBootVddc), 0, 0};
  }
  for (uint32_t i = 0; i < hwMgr->platformDescriptor.performanceLevels; ++i) {
    const KT_Result result = KHM_SetPerformanceLevel(hwMgr, hardwareState, 0, i, &level);
    if (!Check(result == KT_Result_OK, "(KT_Result_OK == result)", "Could not set clocks/voltage in boot state.")) {
      return result;
    }
  }
  return KT_Result_OK;
}

KT_Result KT_Tables_GetNumberOfCustomThermalPolicyEntry(KHM_HwMgr* hwMgr, uint32_t* count) {
  const uint8_t* table = Table(hwMgr);
  if (table == nullptr) return KT_Result_Failed;
  *count = Word(table + kHeaderSize) > KT_KinetraBasicHeaderSize ? table[kPolicyCount] : 0;
  return KT_Result_OK;
}

KT_Result KT_Tables_GetCustomThermalPolicyEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_CustomThermalPolicyEntry* entry) {
  const uint8_t* table = Table(hwMgr);
  if (table == nullptr) return KT_Result_Failed;
  if (!Check(Word(table + kHeaderSize) >= kExtendedHeaderSize, "(pKinetraTable->usTableSize >= 40)",
             "Invalid Kinetra Table Format!") ||
      !Check(index < table[kPolicyCount], "(entryIndex < pKinetraTable2->ucNumCustomThermalPolicy)",
             "Invalid Thermal Policy Entry!")) {
    return KT_Result_Failed;
  }
  // Entries are packed 3 bytes apart, so index 2 starts 6 bytes into the policy array.
  const uint8_t* policy = table + Word(table + kPolicyArray) + kPolicyEntry * index;
  for (uint32_t i = 0; i < kPolicyEntry; ++i) entry->values[i] = policy[i];
  return KT_Result_OK;
}

}  // extern "C"
