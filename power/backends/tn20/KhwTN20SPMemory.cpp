/*
 * Switches the side-port memory between the memory controller's primary and secondary clocks and
 * retimes it for a new clock, all through the index/data pair mmTN20_MC_INDEX and mmTN20_MC_DATA.
 * InitializeMemoryClockSwitching reads the memory mode and, if switching stays on, builds a table
 * without storage. Its steps run in order: wait for vertical blank, set bit 0 of register 0x09,
 * move to the primary clock, program the secondary for the new state's max memory clock, wait
 * again and move to the secondary clock. Programming looks the clock up in KhwTN20_MPLLLookupTable
 * for dividers and a period. It then walks KhwTN20_MCPMTable, scaling each timing field read at
 * the default clock by the ratio of the two periods.
 */
#include "power/backends/tn20/KhwTN20SPMemory.h"

#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KHM_Tables.h"
#include "power/core/KT_Check.h"
#include "power/backends/tn20/KhwTN20State.h"
#include "power/backends/tx10/KhwTX10Helpers.h"

namespace {

using kt::Check;

// The low 10 bits of the index register: a 9-bit register number plus kWriteEnable at bit 9.
constexpr uint32_t kIndexBits = 0x3FF;
constexpr uint32_t kRegisterBits = 0x1FF;
constexpr uint32_t kWriteEnable = 1u << 9;

constexpr uint32_t kMcStatus = 0x00;
constexpr uint32_t kMcFreqControl = 0x09;
constexpr uint32_t kMcDividers = 0x0B;
constexpr uint32_t kMcMode = 0x0D;
constexpr uint32_t kMcA8 = 0xA8;
constexpr uint32_t kMcAB = 0xAB;
constexpr uint32_t kMcCC = 0xCC;
// Bit 3 of status register 0x00 shows the secondary clock in use; register 0x09 holds the prepare
// bit 0, the secondary select bit 1 and the busy bit 6.
constexpr uint32_t kSecondaryInUse = 1u << 3;
constexpr uint32_t kSwitchPrepare = 1u << 0;
constexpr uint32_t kSelectSecondary = 1u << 1;
constexpr uint32_t kSwitchBusy = 1u << 6;
// SetupMPLL sets this bit in register 0x09 when the memory clock is below defaultHTLinkFreq.
constexpr uint32_t kBelowLink = 1u << 29;
constexpr uint32_t kBusyReads = 100000;
constexpr uint32_t kBusyDelayUs = 10;
// Unlike the busy poll, the status poll has no delay between reads.
constexpr uint32_t kStatusPolls = 1000000;
constexpr uint32_t kBothDisplays = 3;

// The secondary is reprogrammed only while memory runs on the primary, and the switch back waits
// for a fresh vertical blank.
constexpr KHM_MasterTableItem kSwitchList[] = {{nullptr, TF_KhwTN20_SPMemClk_WaitForVBlank},
                                               {nullptr, TF_KhwTN20_SPMemClk_SetMCRegister09Bit0},
                                               {nullptr, TF_KhwTN20_SPMemClk_SwitchToPrimary},
                                               {nullptr, TF_KhwTN20_SPMemClk_ProgramSecondary},
                                               {nullptr, TF_KhwTN20_SPMemClk_WaitForVBlank},
                                               {nullptr, TF_KhwTN20_SPMemClk_SwitchToSecondary},
                                               {nullptr, nullptr}};
constexpr KHM_MasterTableHeader kSwitchTable = {0, 0, kSwitchList};

// The 32-bit case is handled apart because shifting 1 by 32 is undefined; FieldMask(20, 23) is
// 0xF00000 and FieldMask(0, 31) is all ones.
constexpr uint32_t FieldMask(uint32_t low, uint32_t high) {
  return (high - low == 31 ? ~0u : (1u << (high - low + 1)) - 1) << low;
}

// A row: rule, flags, value, then the source field (register, first and last
// bit) and the destination field.
constexpr KhwTN20_MCPMItem Row(uint8_t type, uint8_t flags, uint32_t value, uint8_t source, uint8_t sourceLow,
                               uint8_t sourceHigh, uint8_t destination, uint8_t destinationLow,
                               uint8_t destinationHigh) {
  // The shifts equal the low bit numbers, and the {0, 0} member is left zero.
  return {type,        flags,          source, sourceLow, FieldMask(sourceLow, sourceHigh), destination,
          destinationLow, {0, 0}, FieldMask(destinationLow, destinationHigh), value};
}
// A plain copy of a field to the same bits of another register.
constexpr KhwTN20_MCPMItem Copy(uint8_t source, uint8_t destination, uint8_t low, uint8_t high) {
  return Row(1, 0, 0, source, low, high, destination, low, high);
}
// The same bits by another rule.
constexpr KhwTN20_MCPMItem Same(uint8_t type, uint8_t flags, uint32_t value, uint8_t source, uint8_t destination,
                                uint8_t low, uint8_t high) {
  return Row(type, flags, value, source, low, high, destination, low, high);
}

KhwTN20PrivateData* Private(KHM_HwMgr* hwMgr) { return KhwTN20_Private(hwMgr); }

// Replaces only the low 10 bits, so every select clears the write-enable bit 9, and indexes above
// 0x1FF lose their high bits.
void SelectMCRegister(KHM_HwMgr* hwMgr, uint32_t index) {
  const uint32_t old = KHM_ReadRegister(hwMgr, mmTN20_MC_INDEX);
  KHM_WriteRegister(hwMgr, mmTN20_MC_INDEX, (old & ~kIndexBits) | (index & kRegisterBits));
}

void SetMCBits(KHM_HwMgr* hwMgr, uint32_t index, uint32_t bits) { KhwTN20_WriteMCIndirectRegister(hwMgr, index, bits, ~0u); }

// Divide(7, 2, true) is 4, Divide(7, 2, false) is 3, and Divide(8, 2, true) stays 4.
uint32_t Divide(uint32_t a, uint32_t b, bool roundUp) { return a / b + (roundUp && a % b != 0 ? 1 : 0); }

// Returns null after Check has reported a null input.
const KhwTN20PowerState* NewState(const void* input) {
  if (!Check(input != nullptr, "(NULL != pInput)", "Invalid Parameter!")) return nullptr;
  return cast_const_KhwTN20PowerState(static_cast<const KHM_PowerStateChange*>(input)->newState);
}

}  // namespace

extern "C" {

// Ascending by clock and closed by a zero row, which SetupMPLL and GetMemoryClockPeriod rely on to
// stop.
const KhwTN20_MPLLLookupItem KhwTN20_MPLLLookupTable[16] = {
    {20000, 5000, 1, 1, 4, 2, 0, 6, 0, 0},  {23300, 4285, 1, 1, 7, 3, 0, 4, 2, 0},
    {26600, 3750, 3, 1, 16, 2, 1, 4, 1, 0}, {30000, 3333, 1, 1, 6, 2, 0, 4, 1, 0},
    {33300, 3000, 3, 1, 20, 2, 2, 4, 2, 0}, {36600, 2727, 3, 1, 11, 1, 1, 4, 0, 0},
    {40000, 2500, 1, 1, 4, 1, 0, 6, 0, 0},  {43300, 2307, 3, 1, 13, 1, 1, 4, 0, 0},
    {46600, 2142, 3, 1, 14, 1, 1, 4, 0, 0}, {50000, 2000, 1, 1, 5, 1, 0, 6, 1, 0},
    {53300, 1875, 3, 1, 16, 1, 1, 4, 1, 0}, {56600, 1764, 3, 1, 17, 1, 1, 4, 1, 0},
    {60000, 1666, 1, 1, 6, 1, 0, 4, 1, 0},  {63300, 1578, 3, 1, 19, 1, 2, 4, 2, 0},
    {66600, 1500, 3, 1, 20, 1, 2, 4, 2, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Each row reads a field of a source register, converts it by its type and writes it to a field of
// a destination register from 0xC4 to 0xE9; the last rows copy a register's low bits to higher
// bits of itself. Where two rows share a destination field, the type-only flags pick which run,
// and if both run the later write stands. The zero row ends the walk.
const KhwTN20_MCPMItem KhwTN20_MCPMTable[90] = {
    Copy(0xB5, 0xC4, 0, 2), Copy(0xB5, 0xC4, 4, 6), Copy(0xB5, 0xC4, 8, 10), Copy(0xB5, 0xC4, 12, 14),
    Copy(0xB5, 0xC4, 16, 18), Copy(0xB5, 0xC4, 20, 22), Copy(0xB5, 0xC4, 24, 26), Copy(0xB5, 0xC4, 28, 29),
    Same(8, 0, 0, 0xA0, 0xC8, 0, 19), Copy(0xA0, 0xC8, 20, 23), Row(4, 0x01, 0, 0xB1, 0, 3, 0xC8, 24, 27),
    Row(1, 0, 0, 0xB1, 8, 11, 0xC8, 28, 31),
    // 12
    Copy(0xA1, 0xC9, 0, 19), Copy(0xA1, 0xC9, 20, 23), Copy(0xA1, 0xC9, 24, 24),
    Row(1, 0, 0, 0xB4, 7, 7, 0xC9, 25, 25), Row(1, 0, 0, 0xC3, 1, 1, 0xC9, 26, 26),
    Row(1, 0, 0, 0xC3, 2, 2, 0xC9, 27, 27), Row(1, 0, 0, 0xB1, 7, 7, 0xC9, 28, 28),
    Row(1, 0, 0, 0xB4, 20, 20, 0xC9, 29, 29), Row(1, 0, 0, 0xB0, 9, 9, 0xC9, 30, 30),
    Row(1, 0, 0, 0xB0, 10, 10, 0xC9, 31, 31),
    // 22
    Same(11, 0, 0, 0xA2, 0xCA, 0, 19), Copy(0xA2, 0xCA, 20, 23), Row(1, 0, 0, 0xB4, 12, 13, 0xCA, 24, 25),
    Row(1, 0, 0, 0xB4, 14, 15, 0xCA, 26, 27), Row(1, 0, 0, 0xB4, 16, 17, 0xCA, 28, 29),
    Row(1, 0, 0, 0xB4, 18, 19, 0xCA, 30, 31),
    // 28
    Copy(0xA3, 0xCB, 0, 19), Copy(0xA3, 0xCB, 20, 23), Copy(0xB4, 0xCB, 24, 25), Copy(0xB4, 0xCB, 26, 27),
    Copy(0xB4, 0xCB, 28, 28), Copy(0xB4, 0xCB, 29, 29),
    // 34
    Copy(0xA8, 0xCC, 0, 3), Same(9, 0, 0, 0xA8, 0xCC, 4, 7), Same(2, 0x01, 0, 0xA8, 0xCC, 8, 11),
    Same(2, 0x01, 0, 0xA8, 0xCC, 12, 15), Same(2, 0x01, 0, 0xA8, 0xCC, 16, 19), Same(2, 0x15, 2, 0xA8, 0xCC, 20, 23),
    Same(2, 0x25, 4, 0xA8, 0xCC, 20, 23), Same(10, 0, 0, 0xA8, 0xCC, 24, 27), Same(2, 0x15, 2, 0xA8, 0xCC, 28, 31),
    Same(2, 0x25, 4, 0xA8, 0xCC, 28, 31),
    // 44
    Same(2, 0x01, 0, 0xA9, 0xCD, 0, 7), Same(2, 0x01, 0, 0xA9, 0xCD, 8, 15), Same(2, 0x01, 0, 0xA9, 0xCD, 16, 23),
    Same(2, 0x01, 0, 0xA9, 0xCD, 24, 31),
    // 48
    Copy(0xAA, 0xCE, 0, 3), Copy(0xAA, 0xCE, 4, 7), Same(2, 0x15, 2, 0xAA, 0xCE, 8, 11),
    Same(2, 0x25, 4, 0xAA, 0xCE, 8, 11), Copy(0xAA, 0xCE, 12, 15), Copy(0xAA, 0xCE, 16, 19), Copy(0xAA, 0xCE, 20, 23),
    Same(1, 0x10, 0, 0xAA, 0xCE, 24, 27), Same(2, 0x25, 3, 0xAA, 0xCE, 24, 27), Same(1, 0x10, 0, 0xAA, 0xCE, 28, 31),
    Same(2, 0x25, 3, 0xAA, 0xCE, 28, 31),
    // 59
    Same(1, 0x10, 0, 0xAB, 0xCF, 0, 3), Same(2, 0x24, 10, 0xAB, 0xCF, 0, 3), Same(1, 0x10, 0, 0xAB, 0xCF, 4, 7),
    Same(2, 0x24, 10, 0xAB, 0xCF, 4, 7), Copy(0xAB, 0xCF, 8, 11), Same(5, 0x01, 0, 0xAB, 0xCF, 12, 15),
    Copy(0xAB, 0xCF, 16, 19), Copy(0xAB, 0xCF, 20, 23), Copy(0xAB, 0xCF, 24, 27), Copy(0xAB, 0xCF, 28, 31),
    // 69
    Same(4, 0x02, 0, 0xB2, 0xD0, 0, 3), Same(4, 0x02, 0, 0xB2, 0xD0, 8, 11), Copy(0xB6, 0xD2, 0, 3),
    Copy(0xB6, 0xD2, 4, 7), Copy(0xB7, 0xD3, 0, 3), Copy(0xB7, 0xD3, 4, 7),
    // 75
    Row(1, 0, 0, 0xD6, 0, 1, 0xD6, 16, 17), Row(1, 0, 0, 0xD6, 2, 3, 0xD6, 18, 19),
    Row(1, 0, 0, 0xD7, 0, 1, 0xD7, 16, 17), Row(1, 0, 0, 0xD7, 2, 3, 0xD7, 18, 19),
    Row(1, 0, 0, 0xD8, 0, 7, 0xD8, 16, 23), Row(1, 0, 0, 0xD8, 29, 29, 0xD8, 30, 30),
    Row(1, 0, 0, 0xD8, 15, 15, 0xD8, 31, 31), Row(1, 0, 0, 0xD9, 0, 7, 0xD9, 16, 23),
    Row(1, 0, 0, 0xD9, 29, 29, 0xD9, 30, 30), Row(1, 0, 0, 0xD9, 15, 15, 0xD9, 31, 31),
    // 85
    Row(1, 0, 0, 0xE0, 0, 7, 0xE0, 16, 23), Row(1, 0, 0, 0xE1, 0, 7, 0xE1, 16, 23),
    Row(1, 0, 0, 0xE8, 0, 7, 0xE8, 16, 23), Row(1, 0, 0, 0xE9, 0, 7, 0xE9, 16, 23),
    {},
};

// Leaves the index selected with write enable off.
uint32_t KhwTN20_ReadMCIndirectRegister(KHM_HwMgr* hwMgr, uint32_t index) {
  SelectMCRegister(hwMgr, index);
  return KHM_ReadRegister(hwMgr, mmTN20_MC_DATA);
}

// Bits outside keepMask are replaced, but value is ORed in unmasked, so callers trim it to the
// cleared field; a keepMask of ~0 just ORs value in. The last write clears the low 10 bits of the
// index, dropping both the register number and write enable.
void KhwTN20_WriteMCIndirectRegister(KHM_HwMgr* hwMgr, uint32_t index, uint32_t value, uint32_t keepMask) {
  SelectMCRegister(hwMgr, index);
  const uint32_t old = KHM_ReadRegister(hwMgr, mmTN20_MC_DATA);
  KHM_WriteRegister(hwMgr, mmTN20_MC_INDEX, KHM_ReadRegister(hwMgr, mmTN20_MC_INDEX) | kWriteEnable);
  KHM_WriteRegister(hwMgr, mmTN20_MC_DATA, (old & keepMask) | value);
  KHM_WriteRegister(hwMgr, mmTN20_MC_INDEX, KHM_ReadRegister(hwMgr, mmTN20_MC_INDEX) & ~kIndexBits);
}

KT_Result KhwTN20_InitMemoryMode(KHM_HwMgr* hwMgr) {
  KhwTN20PrivateData* d = Private(hwMgr);
  // 0, 4, 9 and 0xB in the low 4 bits of register 0x0D give modes 1 to 4. Anything else gives mode
  // 0 and a report, and the function returns OK in every case.
  switch (KhwTN20_ReadMCIndirectRegister(hwMgr, kMcMode) & 0xF) {
    case 0:
      d->memoryMode = 1;
      break;
    case 4:
      d->memoryMode = 2;
      break;
    case 9:
      d->memoryMode = 3;
      break;
    case 0xB:
      d->memoryMode = 4;
      break;
    default:
      d->memoryMode = 0;
      Check(false, "FALSE", " Cannot initialize memory mode.");
      break;
  }
  return KT_Result_OK;
}

KT_Result KhwTN20_InitializeMemoryClockSwitching(KHM_HwMgr* hwMgr) {
  KhwTN20PrivateData* d = Private(hwMgr);
  KhwTN20_InitMemoryMode(hwMgr);
  // Modes 0 and 2 turn clock switching off; otherwise the flag keeps the value it had before the
  // call, and 0 there builds no table.
  if (d->memoryMode == 0 || d->memoryMode == 2) d->memoryClockSwitching = 0;
  if (d->memoryClockSwitching == 0) return KT_Result_OK;
  return KHM_ConstructTable(hwMgr, &kSwitchTable, &d->memoryClockSwitchTable);
}

// Destroyed when built, whatever the flag says now.
KT_Result KhwTN20_UninitializeMemoryClockSwitching(KHM_HwMgr* hwMgr) {
  KhwTN20PrivateData* d = Private(hwMgr);
  if (d->memoryClockSwitchTable.functionList == nullptr) return KT_Result_OK;
  const KT_Result result = KHM_DestroyTable(hwMgr, &d->memoryClockSwitchTable);
  kt::Warn(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to release Sideport Memory Clock Switch table!");
  return result;
}

KT_Result KhwTN20_SwitchMemClk(KHM_HwMgr* hwMgr, uint8_t toPrimary) {
  // Bit 1 of register 0x09 selects the clock: cleared for the primary, set for the secondary.
  KhwTN20_WriteMCIndirectRegister(hwMgr, kMcFreqControl, toPrimary != 0 ? 0 : kSelectSecondary, ~kSelectSecondary);
  uint32_t reads = 0;
  // The busy bit is polled up to 100,000 times 10 us apart. The status loop then waits for bit 3
  // of register 0x00 to match the target: 0 for the primary, set for the secondary.
  while ((KhwTN20_ReadMCIndirectRegister(hwMgr, kMcFreqControl) & kSwitchBusy) != 0) {
    if (++reads >= kBusyReads) {
      Check(false, "count < 100000", " Memory controller stays busy. - Check NB settings.....");
      return KT_Result_Failed;
    }
    KECI_Delay(hwMgr->pKECI, kBusyDelayUs);
  }
  const uint32_t wanted = toPrimary != 0 ? 0 : kSecondaryInUse;
  for (uint32_t count = 0; count < kStatusPolls; ++count) {
    if ((KhwTN20_ReadMCIndirectRegister(hwMgr, kMcStatus) & kSecondaryInUse) == wanted) return KT_Result_OK;
  }
  Check(false, "count < 1000000", " Can't switch memory clock. - Check NB settings.....");
  return KT_Result_Failed;
}

KT_Result KhwTN20_SetupMPLL(KHM_HwMgr* hwMgr, uint32_t memoryClock) {
  // The walk stops at the first row whose clock is at or above the request, or at the zero row.
  const KhwTN20_MPLLLookupItem* item = KhwTN20_MPLLLookupTable;
  while (item->clock != 0 && item->clock < memoryClock) ++item;
  // A mismatch is only reported, and the row found is used either way.
  Check(item->clock == memoryClock, "(memoryClock == pLookupTableItem->clock)",
        "TN20 MPLL DIV - Failed to set memory clock!");
  // Each entry is stored one below its table value: b9 - 1 goes to bits 0-2, b10 - 1 from bit 3
  // within a 9-bit limit, b8 - 1 to bits 9-13 and b11 - 1 to bits 14-15. With b9 = 2, b10 = 1, b8
  // = 4 and b11 = 1, the low 16 bits of register 0x0B become 0x0601.
  const uint32_t dividers = (((item->b9 - 1u) | ((item->b10 - 1u) << 3)) & 0x1FF) | (((item->b8 - 1u) & 0x1F) << 9) |
                            (((item->b11 - 1u) & 3) << 14);
  KhwTN20_WriteMCIndirectRegister(hwMgr, kMcDividers, dividers & 0xFFFF, ~0xFFFFu);
  const uint32_t below = memoryClock < Private(hwMgr)->defaultHTLinkFreq ? kBelowLink : 0;
  // b12 goes to bits 8-11, b14 to bits 12-13 and b13 to bits 16-19 of register 0x09, and bit 29 is
  // set only below defaultHTLinkFreq; the prepare and select bits 0-1 are kept.
  const uint32_t fields = (item->b12 & 0xFu) << 8 | (item->b14 & 3u) << 12 | (item->b13 & 0xFu) << 16 | below;
  KhwTN20_WriteMCIndirectRegister(hwMgr, kMcFreqControl, fields, ~(0xF00u | 0x3000u | 0xF0000u | kBelowLink));
  return KT_Result_OK;
}

// Returns 0 when no row matches exactly, which ProgramMCPMRegisters treats as not found.
uint32_t KhwTN20_GetMemoryClockPeriod(uint32_t memoryClock) {
  for (const KhwTN20_MPLLLookupItem* item = KhwTN20_MPLLLookupTable; item->clock != 0; ++item) {
    if (item->clock == memoryClock) return item->period;
  }
  return 0;
}

// D is the period at the default memory clock and N the period at the new one, so s × D / N turns
// default-clock cycles into new-clock cycles. With D = 2500 and N = 5000, a field of 8 becomes 4,
// and 7 becomes 4 with RoundUp or 3 without.
uint32_t KhwTN20_CalculateMCPMSettings(KHM_HwMgr* hwMgr, uint32_t, const KhwTN20_MCPMItem* row,
                                       uint32_t* sourceValue, uint32_t D, uint32_t N, uint8_t* failed) {
  const uint32_t t = Private(hwMgr)->sidePortMemoryType;
  const bool roundUp = (row->flags & KhwTN20_MCPMFlag_RoundUp) != 0;
  // The raw source field goes out through sourceValue whatever the type.
  const uint32_t s = (KhwTN20_ReadMCIndirectRegister(hwMgr, row->sourceRegister) & row->sourceMask) >> row->sourceShift;
  *sourceValue = s;
  *failed = 0;
  uint32_t result = 0;
  switch (row->type) {
    case 1:
      result = s;
      break;
    case 2:
      result = Divide(s * D, N, roundUp);
      break;
    // Type 3 scales s + 1 and takes 1 off again, except that RoundUp with a remainder keeps q.
    // E.g. s = 4, D = 2500, N = 5000 gives q = 2 and a result of 1, or 2 with RoundUp.
    case 3: {
      const uint32_t q = (s + 1) * D / N;
      if (!Check(q > 0, "destValue > 0", "A calculation has yielded an incorrect value.")) *failed = 1;
      result = roundUp && (s + 1) * D % N != 0 ? q : q - 1;
      break;
    }
    // Type 4 scales s - 1 and adds 1, or 2 with RoundUp and a remainder; s must be above 0 or
    // failed is set.
    case 4: {
      if (!Check(s > 0, "srcValue > 0", "Wrong Value programmed by SBIOS")) *failed = 1;
      const uint32_t q = (s - 1) * D / N;
      result = roundUp && (s - 1) * D % N != 0 ? q + 2 : q + 1;
      break;
    }
    // Type 5 takes a from bits 28-31 of register 0xA8 and b from bits 12-15 of 0xAB. It scales a
    // to c, rounded up, with a floor of 2 for memory type 2 and 4 otherwise, and returns what is
    // left of 4a + b after 4c, in new-clock cycles. E.g. a = 5, b = 2, D = N = 2500 gives c = 5, a
    // total of 55000 against 50000, and a result of 2.
    case 5: {
      const uint32_t a = KhwTN20_ReadMCIndirectRegister(hwMgr, kMcA8) >> 28;
      const uint32_t b = (KhwTN20_ReadMCIndirectRegister(hwMgr, kMcAB) >> 12) & 0xF;
      const uint32_t floor = t == 2 ? 2 : 4;
      uint32_t c = a * D / N;
      if (c < floor) {
        c = floor;
      } else if (a * D % N != 0) {
        ++c;
      }
      const uint32_t total = (4 * a + b) * D;
      if (!Check(total >= 4 * c * N, "u >= 0", "A calculation has yielded an incorrect value.")) *failed = 1;
      result = Divide(total - 4 * c * N, N, roundUp);
      break;
    }
    case 6:
      result = row->value;
      break;
    case 7:
      result = row->value + s;
      break;
    // Type 8 rebuilds bits 4-6 and 9-11 of s from register 0xCC. Bits 4-6 take its bits 0-3, less
    // 4 for memory type 3. Bits 9-11 take its bits 24-27 less 1, or for type 3 less 4, 5 or 6 as
    // the value is below 9, below 11 or higher.
    case 8: {
      const uint32_t x = KhwTN20_ReadMCIndirectRegister(hwMgr, kMcCC);
      const uint32_t lo = (x & 0xF) - (t == 3 ? 4 : 0);
      uint32_t hi = (x >> 24) & 0xF;
      if (t == 3) {
        hi -= hi < 9 ? 4 : (hi < 11 ? 5 : 6);
      } else {
        hi -= 1;
      }
      result = (s & ~(0x70u | 0xE00u)) | (lo & 7) << 4 | (hi & 7) << 9;
      break;
    }
    // For memory type 3, type 9 picks 8, 7, 6 or 5 by the new period against 1500, 1875 and 2500;
    // for other memory types it takes bits 0-3 of register 0xCC less 1.
    case 9:
      if (t == 3) {
        result = N < 1500 ? 8 : (N < 1875 ? 7 : (N < 2500 ? 6 : 5));
      } else {
        result = (KhwTN20_ReadMCIndirectRegister(hwMgr, kMcCC) & 0xF) - 1;
      }
      break;
    // Type 10 always rounds up. For memory type 3 the result is raised to at least 5, 9 and 10
    // become 10, and anything above 10 becomes 12. E.g. s = 12, D = 2500, N = 3333 gives 30000 /
    // 3333, which rounds up to 10.
    case 10:
      result = Divide(s * D, N, true);
      if (t == 3) {
        if (result < 5) {
          result = 5;
        } else if (result == 9 || result == 10) {
          result = 10;
        } else if (result > 10) {
          result = 12;
        }
      }
      break;
    // Type 11 changes s only for memory type 3, putting bits 4-7 of register 0xCC less 5 into bits
    // 3-5.
    case 11:
      result = t == 3 ? (s & ~0x38u) | ((((KhwTN20_ReadMCIndirectRegister(hwMgr, kMcCC) >> 4) & 0xF) - 5) * 8 & 0x38) : s;
      break;
    default:
      Check(false, "0", "Wrong Memory Config Command type.");
      *failed = 1;
      break;
  }
  // With the Minimum flag, value serves as a floor applied after every type.
  if ((row->flags & KhwTN20_MCPMFlag_Minimum) != 0 && result < row->value) result = row->value;
  return result;
}

KT_Result KhwTN20_ProgramMCPMRegisters(KHM_HwMgr* hwMgr, uint32_t memoryClock) {
  const KhwTN20PrivateData* d = Private(hwMgr);
  // Both periods must be found before any register is written; after that a failing row stops the
  // walk, and earlier rows stay written.
  const uint32_t defaultPeriod = KhwTN20_GetMemoryClockPeriod(d->defaultMemoryClock);
  const uint32_t newPeriod = KhwTN20_GetMemoryClockPeriod(memoryClock);
  if (!Check(defaultPeriod != 0 && newPeriod != 0, "((0 != defaultMemoryPeriod) && (0 != memoryPeriod))",
             "Cannot find memory clock period.")) {
    return KT_Result_Failed;
  }
  for (const KhwTN20_MCPMItem* row = KhwTN20_MCPMTable; row->type != 0; ++row) {
    // Rows flagged for one memory type are skipped for the others.
    if ((row->flags & KhwTN20_MCPMFlag_Type2Only) != 0 && d->sidePortMemoryType != 2) continue;
    if ((row->flags & KhwTN20_MCPMFlag_Type3Only) != 0 && d->sidePortMemoryType != 3) continue;
    uint32_t source = 0;
    uint8_t failed = 0;
    const uint32_t value =
        KhwTN20_CalculateMCPMSettings(hwMgr, memoryClock, row, &source, defaultPeriod, newPeriod, &failed);
    if (failed != 0) return KT_Result_Failed;
    KhwTN20_WriteMCIndirectRegister(hwMgr, row->destinationRegister,
                                    (value << row->destinationShift) & row->destinationMask, ~row->destinationMask);
  }
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_SPMemClk_WaitForVBlank(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_DisplayBlock_WaitForVBlank(hwMgr, kBothDisplays);
  return KT_Result_OK;
}

// Sets bit 0 of register 0x09 before either switch; no step of this table clears it.
KT_Result TF_KhwTN20_SPMemClk_SetMCRegister09Bit0(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  SetMCBits(hwMgr, kMcFreqControl, kSwitchPrepare);
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_SPMemClk_SwitchToPrimary(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Switches only when bit 1 of register 0x09 shows the secondary selected; otherwise memory
  // already runs on the primary and OK is returned.
  if ((KhwTN20_ReadMCIndirectRegister(hwMgr, kMcFreqControl) & kSelectSecondary) == 0) return KT_Result_OK;
  return KhwTN20_SwitchMemClk(hwMgr, 1);
}

// Skipped after a failure: the PLL in use is not to be reprogrammed.
KT_Result TF_KhwTN20_SPMemClk_ProgramSecondary(KHM_HwMgr* hwMgr, const void* input, void*, void*,
                                               KT_Result resultSoFar) {
  if (resultSoFar != KT_Result_OK) return resultSoFar;
  const KhwTN20PowerState* state = NewState(input);
  if (state == nullptr) return KT_Result_Failed;
  // Only the new state's max level is programmed, and a 0 clock is refused before the PLL is
  // touched.
  const uint32_t memoryClock = state->max.memoryClock;
  if (!Check(memoryClock != 0, "(0 != memClock)", "Invalid Memory Clock.")) return KT_Result_Failed;
  KT_Result result = KhwTN20_SetupMPLL(hwMgr, memoryClock);
  // The timing registers are written only after the PLL dividers have been set.
  if (result == KT_Result_OK) result = KhwTN20_ProgramMCPMRegisters(hwMgr, memoryClock);
  return result;
}

// After any earlier failure this step refuses to switch, leaving the clock selection as the
// earlier steps left it.
KT_Result TF_KhwTN20_SPMemClk_SwitchToSecondary(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result resultSoFar) {
  if (!Check(resultSoFar == KT_Result_OK, "(KT_Result_OK == Result)",
             "Cannot switch to secondary due to previous failure.")) {
    return KT_Result_Failed;
  }
  return KhwTN20_SwitchMemClk(hwMgr, 0);
}

}  // extern "C"
