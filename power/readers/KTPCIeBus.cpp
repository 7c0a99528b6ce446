/*
 * Walks PCI configuration space through KECI dword reads: FindCapability follows the capability
 * list, and ReadCapabilityRegister reads at an offset within the capability it finds. On top of
 * these, GetBusParameters and GetBridgeMaximumLinkWidth decode the PCI Express link registers of
 * the adapter (target 0) or the upstream device (target 1). The base-address functions scan the
 * adapter's BARs for the first prefetchable memory one and write a found address back, taking two
 * dwords for a 64-bit BAR.
 */
#include "power/readers/KTPCIeBus.h"

#include <cstring>

#include "power/core/KT_Check.h"

namespace {

constexpr uint32_t kAdapter = 0;
constexpr uint32_t kUpstream = 1;
constexpr uint32_t kCapabilitiesPointer = 0x34;
constexpr uint32_t kFirstCapability = 0x40;
constexpr uint32_t kMaxCapabilities = 48;
// The low two bits of a capability pointer are masked off so it stays dword aligned.
constexpr uint32_t kPointerMask = 0xFC;
constexpr uint32_t kIoBar = 1;
constexpr uint32_t kPrefetchable = 8;
constexpr uint32_t kType64 = 2;

uint32_t Width(uint32_t reg) { return reg >> 4 & 0x1Fu; }
bool Is64(uint32_t bar) { return (bar >> 1 & 3u) == kType64; }

KT_Result ReadBar(KHM_HwMgr* hwMgr, uint32_t offset, uint32_t* value) {
  const KT_Result result = KECI_ReadPCIeConfigDword(hwMgr->pKECI, kAdapter, offset, value);
  kt::Check(result == KT_Result_OK, "(KT_Result_OK == result)", "Reading Base Address Register has failed!");
  return result;
}

}  // namespace

extern "C" {

KT_Result KTPCIeBus_FindCapability(KHM_HwMgr* hwMgr, uint32_t target, uint32_t capabilityId,
                                   uint32_t* capabilityOffset) {
  uint32_t dword = 0;
  KT_Result result = KECI_ReadPCIeConfigDword(hwMgr->pKECI, target, kCapabilitiesPointer, &dword);
  if (result != KT_Result_OK) return result;
  uint32_t pointer = dword & kPointerMask;
  // A pointer below 0x40, including 0 at the end of the list, stops the walk, and the 48-entry
  // limit stops a list that loops.
  for (uint32_t seen = 0; pointer >= kFirstCapability && seen < kMaxCapabilities; ++seen) {
    result = KECI_ReadPCIeConfigDword(hwMgr->pKECI, target, pointer, &dword);
    if (result != KT_Result_OK) return result;
    // The capability ID is in the low byte and the next pointer in bits 8-15.
    if ((dword & 0xFFu) == capabilityId) {
      *capabilityOffset = pointer;
      return KT_Result_OK;
    }
    pointer = dword >> 8 & kPointerMask;
  }
  return KT_Result_Failed;
}

KT_Result KTPCIeBus_ReadCapabilityRegister(KHM_HwMgr* hwMgr, uint32_t target, uint32_t capabilityId,
                                           uint32_t registerOffset, uint32_t* value) {
  uint32_t offset = 0;
  const KT_Result result = KTPCIeBus_FindCapability(hwMgr, target, capabilityId, &offset);
  if (result != KT_Result_OK) return result;
  return KECI_ReadPCIeConfigDword(hwMgr->pKECI, target, offset + registerOffset, value);
}

KT_Result KTPCIeBus_GetBusParameters(KHM_HwMgr* hwMgr, KHM_BusParameters* parameters) {
  uint32_t capabilities = 0;
  KT_Result result = KTPCIeBus_ReadCapabilityRegister(hwMgr, kAdapter, KTPCIeBus_CapabilityPciExpress,
                                                      KTPCIeBus_LinkCapabilities, &capabilities);
  if (!kt::Check(result == KT_Result_OK, "(KT_Result_OK == result)",
                 "Failed to retrieve GraphicsAdapterF0's Link Capabilities Register.")) {
    return result;
  }
  uint32_t status = 0;
  result = KTPCIeBus_ReadCapabilityRegister(hwMgr, kAdapter, KTPCIeBus_CapabilityPciExpress, KTPCIeBus_LinkStatus,
                                            &status);
  if (!kt::Check(result == KT_Result_OK, "(KT_Result_OK == result)",
                 "Failed to retrieve GraphicsAdapterF0's Link Status Register.")) {
    return result;
  }
  // The record is zeroed only after both reads succeed, so a failed speed check still leaves it
  // all zero.
  std::memset(parameters, 0, sizeof *parameters);
  // Link speed codes 1 and 2 map to 2500 and 5000; any other code fails. For example, a status of
  // 0x1081 gives 2500 and a width of (0x1081 >> 4) & 0x1F = 8 lanes.
  switch (status & 0xFu) {
    case 1: parameters->busSpeed = 2500; break;
    case 2: parameters->busSpeed = 5000; break;
    default: kt::Check(false, "FALSE", "Invalid PCIe link speed."); return KT_Result_Failed;
  }
  parameters->maximumLanes = Width(capabilities);
  parameters->currentLanes = Width(status);
  return KT_Result_OK;
}

void KTPCIeBus_GetBridgeMaximumLinkWidth(KTPCIeBus_BridgeWidthRequest* request) {
  uint32_t capabilities = 0;
  request->result = KTPCIeBus_ReadCapabilityRegister(request->hwMgr, kUpstream, KTPCIeBus_CapabilityPciExpress,
                                                     KTPCIeBus_LinkCapabilities, &capabilities);
  // The width is written only on success; result always records the read's outcome.
  if (request->result == KT_Result_OK) request->width = Width(capabilities);
}

KT_Result KTPCIeBus_GetPrefetchableMemoryBaseAddress(KHM_HwMgr* hwMgr, KTPCIeBus_BaseAddress* address) {
  for (uint32_t i = KTPCIEBUS_FIRST_BASE_ADDRESS_REGISTER; i <= KTPCIEBUS_LAST_BASE_ADDRESS_REGISTER; i += 4) {
    uint32_t bar = 0;
    KT_Result result = ReadBar(hwMgr, i, &bar);
    if (result != KT_Result_OK) return result;
    // I/O BARs are skipped.
    if (bar & kIoBar) continue;
    if ((bar & kPrefetchable) == 0) {
      // A 64-bit BAR that is not prefetchable also uses the next dword, so that dword is skipped
      // too.
      if (Is64(bar)) i += 4;
      continue;
    }
    address->is64Bit = Is64(bar);
    if (address->is64Bit) {
      // A 64-bit BAR needs a following register to hold its high dword.
      if (!kt::Check(i < KTPCIEBUS_LAST_BASE_ADDRESS_REGISTER, "(i < KTPCIEBUS_LAST_BASE_ADDRESS_REGISTER)",
                     "Invalid Memory Base Address!")) {
        return KT_Result_Failed;
      }
      result = ReadBar(hwMgr, i + 4, &address->highDword);
      if (result != KT_Result_OK) return result;
    }
    // The offset of the low dword; SetBaseAddress writes back starting from here.
    address->registerIndex = i;
    address->lowDword = bar;
    return KT_Result_OK;
  }
  return KT_Result_Failed;
}

KT_Result KTPCIeBus_SetBaseAddress(KHM_HwMgr* hwMgr, const KTPCIeBus_BaseAddress* address) {
  const uint32_t count = address->is64Bit ? 2 : 1;
  // A 64-bit address must start at least one register before the last, so both of its dwords lie
  // within range.
  if (!kt::Check(address->registerIndex >= KTPCIEBUS_FIRST_BASE_ADDRESS_REGISTER &&
                     address->registerIndex <= KTPCIEBUS_LAST_BASE_ADDRESS_REGISTER - (count - 1),
                 "((pBA->registerIndex >= KTPCIEBUS_FIRST_BASE_ADDRESS_REGISTER) && (pBA->registerIndex <= "
                 "(KTPCIEBUS_LAST_BASE_ADDRESS_REGISTER - (count - 1))))",
                 "Invalid Base Address Register.")) {
    return KT_Result_Failed;
  }
  const uint32_t values[2] = {address->lowDword, address->highDword};
  // highDword is sent only when count is 2.
  const KT_Result result = KECI_WritePCIeConfigDwords(hwMgr->pKECI, kAdapter, address->registerIndex, values, count);
  if (!kt::Check(result == KT_Result_OK, "(KT_Result_OK == result)", "Writing Base Address Register has failed!")) {
    return result;
  }
  return KT_Result_OK;
}

}  // extern "C"
