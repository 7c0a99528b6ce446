/*
 * Drives the TN20 HyperTransport link through the north bridge's configuration space and the
 * memory controller's indirect registers, and builds the table that runs on each state change. On
 * the driver path the table's steps share one KhwTN20_HTLinkChange and run in order.
 * CheckActiveDisplays clears its flags and counts displays. ProgramHTLinkFreq and
 * ProgramHTLinkWidth stage fields in MC register 0x29 and record their codes. PrepareHTLinkChange
 * waits for vertical blank, ApplyHTLinkChange pulses the link and polls link register 0x51 for the
 * codes, and FinishHTLinkChange unblanks. On the platform path a single step hands the new maximum
 * level to KECI_ACPIUpdateHTLinkSettings.
 */
#include "power/backends/tn20/KhwTN20HTLink.h"

#include "power/core/KHM_Tables.h"
#include "power/core/KT_Check.h"
#include "power/backends/tn20/KhwTN20State.h"
#include "power/backends/tn20/KhwTN20SPMemory.h"
#include "power/backends/tx10/KhwTX10Helpers.h"

namespace {

using kt::Check;

constexpr const char* kInvalidInput = "Invalid Input!";

// Target 2.
constexpr uint32_t kFunction3Access = 0x4C;
// The north bridge's index/data pair at 0x70 and 0x74; kMiscWriteEnable is ORed into the index
// before a value is written through the data port.
constexpr uint32_t kMiscIndex = 0x70;
constexpr uint32_t kMiscData = 0x74;
constexpr uint32_t kMiscRegister0C = 0x0C;
constexpr uint32_t kMiscWriteEnable = 0x800000;
// Index/data pair for link registers; kLinkRead joins the 7-bit register number in the index for a
// read.
constexpr uint32_t kLinkIndex = 0x94;
constexpr uint32_t kLinkData = 0x98;
constexpr uint32_t kLinkRead = 0x100;
// Target 3 dword indexes.
constexpr uint32_t kFunction3Dword24 = 0x24;
constexpr uint32_t kFunction3Dword36 = 0x36;
// Memory-controller registers.
constexpr uint32_t kMcLink = 0x29;
constexpr uint32_t kMcLinkDisplays = 0x2A;
constexpr uint32_t kMcLinkPulse = 0x2C;
// Bits 20 and 21 of MC register 0x2C, which PulseLink sets and then clears.
constexpr uint32_t kPulseBits = 3u << 20;
constexpr uint32_t kLinkStatus = 0x51;
constexpr uint32_t kLinkReads = 100000;
constexpr uint32_t kLinkDelayUs = 10;

// function3Value replaces the low 10 bits of function-3 dword 0x36; frequencyCode goes to bits
// 11-14 of MC register 0x29 and is what ApplyHTLinkChange waits for in bits 10-13 of link register
// 0x51.
struct LinkCode {
  uint32_t function3Value;
  uint32_t frequencyCode;
};
// By frequency index (HTLinkFreq - 120000) / 20000; 182 for indexes 0 and 6.
constexpr LinkCode kLinkCodes[] = {{182, 7}, {43, 8}, {76, 9}, {108, 10}, {157, 11}, {173, 12}, {182, 13}, {198, 14}};

// Order matters: CheckActiveDisplays must come first because it clears the change flags the later
// steps read, and the two program steps must precede Prepare, Apply and Finish, which act only
// when a flag was set.
constexpr KHM_MasterTableItem kDriverList[] = {{nullptr, TF_KhwTN20_CheckActiveDisplays},
                                               {nullptr, TF_KhwTN20_ProgramHTLinkFreq},
                                               {nullptr, TF_KhwTN20_ProgramHTLinkWidth},
                                               {nullptr, TF_KhwTN20_PrepareHTLinkChange},
                                               {nullptr, TF_KhwTN20_ApplyHTLinkChange},
                                               {nullptr, TF_KhwTN20_FinishHTLinkChange},
                                               {nullptr, nullptr}};
constexpr KHM_MasterTableItem kPlatformList[] = {{nullptr, TF_KhwTN20_ACPIUpdateHTLinkSettings}, {nullptr, nullptr}};
// Both tables declare KhwTN20_HTLinkChange as their storage, but only the driver's steps use it.
constexpr KHM_MasterTableHeader kDriverTable = {sizeof(KhwTN20_HTLinkChange), 0, kDriverList};
constexpr KHM_MasterTableHeader kPlatformTable = {sizeof(KhwTN20_HTLinkChange), 0, kPlatformList};

uint32_t ReadNB(KECI_Handle handle, uint32_t target, uint32_t offset) {
  uint32_t value = 0;
  KECI_ReadPCIeConfigDword(handle, target, offset, &value);
  return value;
}

void WriteNB(KECI_Handle handle, uint32_t target, uint32_t offset, uint32_t value) {
  KECI_WritePCIeConfigDwords(handle, target, offset, &value, 1);
}

// KhwTN20_WriteMCIndirectRegister keeps the old bits under its last argument and ORs in the value:
// SetMc keeps everything and ORs bits in, ClearMc keeps all but bits and ORs nothing.
void SetMc(KHM_HwMgr* hwMgr, uint32_t index, uint32_t bits) { KhwTN20_WriteMCIndirectRegister(hwMgr, index, bits, ~0u); }
void ClearMc(KHM_HwMgr* hwMgr, uint32_t index, uint32_t bits) { KhwTN20_WriteMCIndirectRegister(hwMgr, index, 0, ~bits); }
// The code is shifted into the field and trimmed to mask, so an oversize code cannot spill into
// neighbouring bits; e.g. code 5 with mask 7<<5 writes 0xA0.
void WriteMcField(KHM_HwMgr* hwMgr, uint32_t index, uint32_t mask, uint32_t shift, uint32_t value) {
  KhwTN20_WriteMCIndirectRegister(hwMgr, index, (value << shift) & mask, ~mask);
}

// InitHTLink, ResetHTLink and ApplyHTLinkChange issue this 5 us pulse after register 0x29 has been
// staged.
void PulseLink(KHM_HwMgr* hwMgr) {
  SetMc(hwMgr, kMcLinkPulse, kPulseBits);
  KECI_Delay(hwMgr->pKECI, 5);
  ClearMc(hwMgr, kMcLinkPulse, kPulseBits);
}

// Views of the KHM_PowerStateChange each step gets as input; only the max level's link fields are
// read through them.
const KhwTN20PowerState* Current(const void* input) {
  return cast_const_KhwTN20PowerState(static_cast<const KHM_PowerStateChange*>(input)->currentState);
}
const KhwTN20PowerState* Next(const void* input) {
  return cast_const_KhwTN20PowerState(static_cast<const KHM_PowerStateChange*>(input)->newState);
}
KhwTN20_HTLinkChange* Change(void* storage) { return static_cast<KhwTN20_HTLinkChange*>(storage); }
// Prepare, Apply and Finish do nothing unless a program step set a flag in this dispatch.
bool Changed(const KhwTN20_HTLinkChange* change) { return change->frequencyChanged != 0 || change->widthChanged != 0; }

bool InputValid(const void* input, const void* storage) {
  return Check(input != nullptr && storage != nullptr, "(NULL != pInput)", "Invalid Parameter!");
}

// Reads link register 0x51 until the field holds the code.
bool WaitForLink(KHM_HwMgr* hwMgr, uint32_t mask, uint32_t value) {
  // Returns true on the first read whose masked bits equal value; after the last read without a
  // match, Check reports it and false comes back.
  for (uint32_t reads = 0; reads < kLinkReads; ++reads) {
    uint32_t status = 0;
    KhwTN20_ReadHTLinkRegister(hwMgr, kLinkStatus, &status);
    if ((status & mask) == value) return true;
    KECI_Delay(hwMgr->pKECI, kLinkDelayUs);
  }
  return Check(false, "count < 100000", "HT link did not take the new settings!");
}

}  // namespace

extern "C" {

// Saves the index register, selects reg with the read bit (only the low 7 bits of reg count),
// reads the data port and restores the saved index, so a caller's own index setting survives.
void KhwTN20_ReadHTLinkRegister(KHM_HwMgr* hwMgr, uint32_t reg, uint32_t* value) {
  const uint32_t saved = ReadNB(hwMgr->pKECI, KhwTN20_NBTarget, kLinkIndex);
  WriteNB(hwMgr->pKECI, KhwTN20_NBTarget, kLinkIndex, (reg & 0x7F) | kLinkRead);
  *value = ReadNB(hwMgr->pKECI, KhwTN20_NBTarget, kLinkData);
  WriteNB(hwMgr->pKECI, KhwTN20_NBTarget, kLinkIndex, saved);
}

// Only bit 0 of dword 0x4C changes; the other bits are read and written back as they were.
void KhwTN20_SetNBFunction3Access(KHM_HwMgr* hwMgr, uint32_t on) {
  const uint32_t value = ReadNB(hwMgr->pKECI, KhwTN20_NBTarget, kFunction3Access);
  WriteNB(hwMgr->pKECI, KhwTN20_NBTarget, kFunction3Access, (value & ~1u) | (on != 0 ? 1 : 0));
  ReadNB(hwMgr->pKECI, KhwTN20_NBTarget, kFunction3Access);
}

// index counts dwords, so 0x36 becomes byte offset 0xD8; access to target 3 is opened around the
// read and closed again, so it stays closed between calls.
void KhwTN20_ReadNBFunction3Register(KHM_HwMgr* hwMgr, uint32_t index, uint32_t* value) {
  KhwTN20_SetNBFunction3Access(hwMgr, 1);
  *value = ReadNB(hwMgr->pKECI, KhwTN20_NBFunction3Target, index * 4);
  KhwTN20_SetNBFunction3Access(hwMgr, 0);
}

void KhwTN20_WriteNBFunction3Register(KHM_HwMgr* hwMgr, uint32_t index, const uint32_t* value) {
  KhwTN20_SetNBFunction3Access(hwMgr, 1);
  WriteNB(hwMgr->pKECI, KhwTN20_NBFunction3Target, index * 4, *value);
  KhwTN20_SetNBFunction3Access(hwMgr, 0);
}

// Inverse sense: enable 0 sets bit 9 and any other value clears it; the other bits of dword 0x24
// are kept.
void KhwTN20_WriteNBFunction3Dword24Bit9(KHM_HwMgr* hwMgr, uint8_t enable) {
  uint32_t value = 0;
  KhwTN20_ReadNBFunction3Register(hwMgr, kFunction3Dword24, &value);
  value = (value & ~(1u << 9)) | (enable == 0 ? 1u << 9 : 0);
  KhwTN20_WriteNBFunction3Register(hwMgr, kFunction3Dword24, &value);
}

// Selects register 0x0C to read it, then reselects it with the write-enable bit before writing
// back; bits 1-2 are set when enable is 0 and cleared otherwise.
void KhwTN20_WriteNBIndexedRegister0CBits1_2(KECI_Handle handle, uint8_t enable) {
  WriteNB(handle, KhwTN20_NBTarget, kMiscIndex, kMiscRegister0C);
  uint32_t value = ReadNB(handle, KhwTN20_NBTarget, kMiscData);
  value = (value & ~6u) | (enable == 0 ? 6u : 0);
  WriteNB(handle, KhwTN20_NBTarget, kMiscIndex, kMiscRegister0C | kMiscWriteEnable);
  WriteNB(handle, KhwTN20_NBTarget, kMiscData, value);
}

// When bits 19-20 of MC register 0x29 already hold 2, nothing is written and there is no pulse or
// wait.
void KhwTN20_InitHTLink(KHM_HwMgr* hwMgr) {
  constexpr uint32_t kMode = 3u << 19;
  constexpr uint32_t kModeTwo = 2u << 19;
  if ((KhwTN20_ReadMCIndirectRegister(hwMgr, kMcLink) & kMode) == kModeTwo) return;
  // Puts 2 in bits 1-4 (value 1<<2 in a field that starts at bit 1) before the mode is set, then
  // pulses and waits 20 us.
  KhwTN20_WriteMCIndirectRegister(hwMgr, kMcLink, 1u << 2, ~(0xFu << 1));
  KhwTN20_WriteMCIndirectRegister(hwMgr, kMcLink, kModeTwo, ~kMode);
  PulseLink(hwMgr);
  KECI_Delay(hwMgr->pKECI, 20);
}

void KhwTN20_ResetHTLink(KHM_HwMgr* hwMgr) {
  // With clampHTLinkWidth set, bits 19-24 end up holding only bits 19 and 21. Otherwise bits 19,
  // 20, 23 and 24 are cleared and bit 19 is set, and bits 21-22 stay as they were.
  if (KhwTN20_Private(hwMgr)->clampHTLinkWidth != 0) {
    KhwTN20_WriteMCIndirectRegister(hwMgr, kMcLink, 1u << 19 | 1u << 21, ~(0x3Fu << 19));
  } else {
    KhwTN20_WriteMCIndirectRegister(hwMgr, kMcLink, 1u << 19, ~(1u << 19 | 1u << 20 | 1u << 23 | 1u << 24));
  }
  PulseLink(hwMgr);
  KECI_Delay(hwMgr->pKECI, 10);
}

// Builds no table when updateHTLink is 0, which TF_KhwTN20_UpdateHTLinkSettings sees as a null
// function list. HTLinkDriverTableBuilt is set only once the driver table exists, and the link is
// brought up at that point.
KT_Result KhwTN20_InitializeUpdateHTLinkSettings(KHM_HwMgr* hwMgr) {
  KhwTN20PrivateData* d = KhwTN20_Private(hwMgr);
  if (d->updateHTLink == 0) return KT_Result_OK;
  if (d->driverProgramsHTLink != 0) {
    const KT_Result result = KHM_ConstructTable(hwMgr, &kDriverTable, &d->HTLinkTable);
    if (result == KT_Result_OK) {
      d->HTLinkDriverTableBuilt = 1;
      KhwTN20_InitHTLink(hwMgr);
    }
    return result;
  }
  // Without platform option 0 the platform path is refused with KT_Result_NotSupported and no
  // table is built.
  if (KECI_IsPlatformOptionEnabled(hwMgr->pKECI, 0) == 0) {
    Check(false, "FALSE", "SBIOS & VBIOS are not compatible!");
    return KT_Result_NotSupported;
  }
  return KHM_ConstructTable(hwMgr, &kPlatformTable, &d->HTLinkTable);
}

// Destroyed when built; the link is reset when the driver's table was.
KT_Result KhwTN20_UninitializeUpdateHTLinkSettings(KHM_HwMgr* hwMgr) {
  KhwTN20PrivateData* d = KhwTN20_Private(hwMgr);
  // A null function list means that neither table was built.
  if (d->HTLinkTable.functionList == nullptr) return KT_Result_OK;
  if (d->HTLinkDriverTableBuilt != 0) KhwTN20_ResetHTLink(hwMgr);
  const KT_Result result = KHM_DestroyTable(hwMgr, &d->HTLinkTable);
  // Cleared even when destruction fails, so a later call does not reset the link again.
  d->HTLinkDriverTableBuilt = 0;
  kt::Warn(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to release Update HT Link Settings table!");
  return result;
}

// Clears the flags left in storage and sets multipleDisplays only when more than one display is
// active; a failed count leaves it 0 and the failure is returned.
KT_Result TF_KhwTN20_CheckActiveDisplays(KHM_HwMgr* hwMgr, const void* input, void*, void* storage, KT_Result) {
  if (!InputValid(input, storage)) return KT_Result_Failed;
  KhwTN20_HTLinkChange* change = Change(storage);
  change->multipleDisplays = 0;
  change->frequencyChanged = 0;
  change->widthChanged = 0;
  uint32_t count = 0;
  const KT_Result result = KECI_GetNumberOfActiveDisplays(hwMgr->pKECI, &count);
  if (result == KT_Result_OK && count > 1) change->multipleDisplays = 1;
  return result;
}

KT_Result TF_KhwTN20_ProgramHTLinkFreq(KHM_HwMgr* hwMgr, const void* input, void*, void* storage, KT_Result) {
  if (!InputValid(input, storage)) return KT_Result_Failed;
  // Only the max level's frequency counts; an equal one leaves frequencyChanged at 0, so the later
  // steps skip frequency.
  const uint32_t frequency = Next(input)->max.HTLinkFreq;
  if (frequency == Current(input)->max.HTLinkFreq) return KT_Result_OK;
  if (!Check(frequency >= KHW_TN20_MIN_HT3_LINK_FREQ, "(newState->max.HTLinkFreq >= KHW_TN20_MIN_HT3_LINK_FREQ)",
             kInvalidInput) ||
      !Check(frequency <= KHW_TN20_MAX_HT3_LINK_FREQ, "(newState->max.HTLinkFreq <= KHW_TN20_MAX_HT3_LINK_FREQ)",
             kInvalidInput)) {
    return KT_Result_BadInput;
  }
  // The index rounds down: 200000 gives index 4, so 157 goes to dword 0x36 and 11 to bits 11-14;
  // 260000 gives the last entry, 7.
  const LinkCode& code = kLinkCodes[(frequency - KHW_TN20_MIN_HT3_LINK_FREQ) / 20000];
  KhwTN20_HTLinkChange* change = Change(storage);
  change->frequencyChanged = 1;
  change->frequencyCode = code.frequencyCode;
  uint32_t value = 0;
  KhwTN20_ReadNBFunction3Register(hwMgr, kFunction3Dword36, &value);
  value = (value & ~0x3FFu) | code.function3Value;
  KhwTN20_WriteNBFunction3Register(hwMgr, kFunction3Dword36, &value);
  WriteMcField(hwMgr, kMcLink, 0xFu << 11, 11, code.frequencyCode);
  SetMc(hwMgr, kMcLink, 1u);
  KhwTN20_WriteMCIndirectRegister(hwMgr, kMcLink, 1u << 23, ~(1u << 23 | 1u << 24));
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_ProgramHTLinkWidth(KHM_HwMgr* hwMgr, const void* input, void*, void* storage, KT_Result) {
  if (!InputValid(input, storage)) return KT_Result_Failed;
  // Only widths 2, 4, 8 and 16 map to a code (4, 5, 0, 1); any other width returns
  // KT_Result_BadInput with widthChanged still 0.
  const uint32_t width = Next(input)->max.HTLinkWidth;
  if (width == Current(input)->max.HTLinkWidth) return KT_Result_OK;
  uint32_t code = 0;
  switch (width) {
    case 2:
      code = 4;
      break;
    case 4:
      code = 5;
      break;
    case 8:
      code = 0;
      break;
    case 16:
      code = 1;
      break;
    default:
      return KT_Result_BadInput;
  }
  KhwTN20_HTLinkChange* change = Change(storage);
  change->widthChanged = 1;
  change->widthCode = code;
  // The same code goes to bits 5-7 and 8-10, and ApplyHTLinkChange expects it back in bits 4-6 and
  // 7-9 of link register 0x51.
  WriteMcField(hwMgr, kMcLink, 7u << 5, 5, code);
  WriteMcField(hwMgr, kMcLink, 7u << 8, 8, code);
  KhwTN20_WriteMCIndirectRegister(hwMgr, kMcLink, 1u << 22, ~(1u << 22 | 1u << 21));
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_PrepareHTLinkChange(KHM_HwMgr* hwMgr, const void* input, void*, void* storage, KT_Result) {
  if (!InputValid(input, storage)) return KT_Result_Failed;
  const KhwTN20_HTLinkChange* change = Change(storage);
  if (!Changed(change)) return KT_Result_OK;
  // With one display the step waits with argument 1 and clears bit 22 of MC register 0x2A. With
  // several it waits with argument 3, sets that bit and blanks the displays, which
  // FinishHTLinkChange undoes.
  if (change->multipleDisplays == 0) {
    KhwTX10_DisplayBlock_WaitForVBlank(hwMgr, 1);
    ClearMc(hwMgr, kMcLinkDisplays, 1u << 22);
  } else {
    KhwTX10_DisplayBlock_WaitForVBlank(hwMgr, 3);
    SetMc(hwMgr, kMcLinkDisplays, 1u << 22);
    KECI_BlankDisplays(hwMgr->pKECI);
  }
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_ApplyHTLinkChange(KHM_HwMgr* hwMgr, const void* input, void*, void* storage, KT_Result) {
  if (!InputValid(input, storage)) return KT_Result_Failed;
  const KhwTN20_HTLinkChange* change = Change(storage);
  if (!Changed(change)) return KT_Result_OK;
  PulseLink(hwMgr);
  // Width 16 gives code 1, so the poll waits for 0x90 under mask 0x3F0; frequency is polled after
  // width, each with its own full read budget.
  if (change->widthChanged != 0 &&
      !WaitForLink(hwMgr, 7u << 4 | 7u << 7, change->widthCode << 4 | change->widthCode << 7)) {
    return KT_Result_Failed;
  }
  if (change->frequencyChanged != 0 && !WaitForLink(hwMgr, 0xFu << 10, change->frequencyCode << 10)) {
    return KT_Result_Failed;
  }
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_FinishHTLinkChange(KHM_HwMgr* hwMgr, const void* input, void*, void* storage, KT_Result) {
  if (!InputValid(input, storage)) return KT_Result_Failed;
  const KhwTN20_HTLinkChange* change = Change(storage);
  // Unblanks only when Prepare blanked, that is, when something changed and several displays were
  // active.
  if (Changed(change) && change->multipleDisplays != 0) KECI_UnblankDisplays(hwMgr->pKECI);
  return KT_Result_OK;
}

// Uses no storage; the new max frequency and width go to the platform call, the width in both of
// its width arguments, and its result is returned.
KT_Result TF_KhwTN20_ACPIUpdateHTLinkSettings(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  if (!Check(input != nullptr, "(NULL != pInput)", "Invalid Parameter!")) return KT_Result_Failed;
  const KhwTN20PerformanceLevel& level = Next(input)->max;
  // Refuses a level whose width and frequency are both 0.
  if (!Check(level.HTLinkWidth != 0 || level.HTLinkFreq != 0, "((0 != ulHTDownStreamWidth) || (0 != HTLinkFreq))",
             "Invalid HT link setting input")) {
    return KT_Result_Failed;
  }
  return KECI_ACPIUpdateHTLinkSettings(hwMgr->pKECI, level.HTLinkFreq, level.HTLinkWidth, level.HTLinkWidth);
}

KT_Result TF_KhwTN20_InitHTLink(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTN20_InitHTLink(hwMgr);
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_ResetHTLink(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTN20_ResetHTLink(hwMgr);
  return KT_Result_OK;
}

// Runs the built table with a null output, and returns OK at once when updating is off or no table
// exists.
KT_Result TF_KhwTN20_UpdateHTLinkSettings(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  KhwTN20PrivateData* d = KhwTN20_Private(hwMgr);
  if (d->updateHTLink == 0 || d->HTLinkTable.functionList == nullptr) return KT_Result_OK;
  return KHM_DispatchTable(hwMgr, &d->HTLinkTable, input, nullptr);
}

}  // extern "C"
