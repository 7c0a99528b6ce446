/*
 * Reads and requests the PCIe lane count through one indirect port register. The getter turns the
 * 3-bit code the link runs at into a lane count. The setter checks the count, turns it back into a
 * code, and rewrites the register so that every bit outside the request field is kept. The
 * table-function wrapper forwards a uint32 count from its input buffer to the setter.
 */
#include "power/readers/KT_PCIeLanes.h"

#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KT_Check.h"

namespace {

constexpr uint32_t kMaxLanes = 16;
constexpr uint32_t kRequestedCode = 0x7;
constexpr uint32_t kNewRequest = 0x180;  // bits 7 and 8
// Indexed by the 3-bit running-width code. Codes 0 and 6 both give 16 lanes, and code 7 gives 0.
constexpr uint32_t kLanesOfCode[8] = {16, 1, 2, 4, 8, 12, 16, 0};
// The inverse mapping for the counts KT_TX10_LanesSupported accepts: 1→1, 2→2, 4→3, 8→4, 16→6. The
// zero entries are never written, because those counts are refused first.
constexpr uint32_t kCodeOfLanes[kMaxLanes + 1] = {0, 1, 2, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6};

}  // namespace

extern "C" {

const uint8_t KT_TX10_LanesSupported[17] = {0, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};

uint32_t KT_TX10_GetPCIeLaneWidth(KHM_HwMgr* hwMgr) {
  const uint32_t value = KHM_ReadIndirectRegister(hwMgr, mmPCIE_PORT_INDEX, ixPCIE_LC_LINK_WIDTH_CNTL);
  // `>>` binds tighter than `&`, so this takes bits 4-6. A field of 4 gives kLanesOfCode[4] = 8
  // lanes.
  return kLanesOfCode[value >> 4 & 7u];
}

KT_Result KT_TX10_SetPCIeLaneWidth(KHM_HwMgr* hwMgr, int32_t lanes) {
  // Non-positive counts are refused before the cast, so a negative value cannot wrap into a large
  // index.
  if (!kt::Check(lanes > 0, "(0 < numLanes)", "Invalid PCIe lane width!")) return KT_Result_Failed;
  const auto count = static_cast<uint32_t>(lanes);
  // The `&&` short-circuit keeps the table index within 0-16. A count of 12 is refused even though
  // code 5 reads back as 12, because KT_TX10_LanesSupported[12] is 0.
  if (!kt::Check(count <= kMaxLanes && KT_TX10_LanesSupported[count] != 0, "KT_TX10_LanesSupported[numLanes]",
                 "Invalid PCIe lane width!")) {
    return KT_Result_Failed;
  }
  const uint32_t value = KHM_ReadIndirectRegister(hwMgr, mmPCIE_PORT_INDEX, ixPCIE_LC_LINK_WIDTH_CNTL);
  // Read-modify-write: only bits 0-2 are cleared. For 8 lanes, code 4 and 0x180 are ORed in, and
  // the running-width bits are written back as read.
  KHM_WriteIndirectRegister(hwMgr, mmPCIE_PORT_INDEX, ixPCIE_LC_LINK_WIDTH_CNTL,
                            (value & ~kRequestedCode) | kCodeOfLanes[count] | kNewRequest);
  return KT_Result_OK;
}

KT_Result TF_KT_TX10_SetPCIeLaneWidth(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  // input must point at a uint32. Values above INT32_MAX turn negative and fail the first check.
  return KT_TX10_SetPCIeLaneWidth(hwMgr, static_cast<int32_t>(*static_cast<const uint32_t*>(input)));
}

}  // extern "C"
