/* PCI configuration space through the call-outs: capability lists, the
   link's speed and widths (the back ends' getBusParameters hook), and the
   adapter's prefetchable memory BAR, found and rewritten. Targets: 0 the
   adapter, 1 the PCI device upstream of it. Plain C. */
#ifndef VELMORAN_POWER_READERS_KTPCIEBUS_H
#define VELMORAN_POWER_READERS_KTPCIEBUS_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  KTPCIEBUS_FIRST_BASE_ADDRESS_REGISTER = 0x10,
  KTPCIEBUS_LAST_BASE_ADDRESS_REGISTER = 0x24,
  KTPCIeBus_CapabilityPciExpress = 0x10,
  KTPCIeBus_LinkCapabilities = 0x0C,
  KTPCIeBus_LinkStatus = 0x12
};

typedef struct KTPCIeBus_BaseAddress {
  uint32_t lowDword; /* as read, flag bits included */
  uint32_t highDword;
  uint32_t registerIndex; /* configuration offset 0x10-0x24 */
  uint8_t is64Bit;
} KTPCIeBus_BaseAddress;

typedef struct KTPCIeBus_BridgeWidthRequest {
  KHM_HwMgr* hwMgr;
  KT_Result result;
  uint32_t width;
} KTPCIeBus_BridgeWidthRequest;

/* Walks the list from 0x34: pointers lose their low two bits, a pointer
   below 0x40 ends the list, and a list longer than 48 entries fails. */
KT_Result KTPCIeBus_FindCapability(KHM_HwMgr* hwMgr, uint32_t target, uint32_t capabilityId,
                                   uint32_t* capabilityOffset);
KT_Result KTPCIeBus_ReadCapabilityRegister(KHM_HwMgr* hwMgr, uint32_t target, uint32_t capabilityId,
                                           uint32_t registerOffset, uint32_t* value);
/* {2500 or 5000, negotiated width, the adapter's maximum width}. */
KT_Result KTPCIeBus_GetBusParameters(KHM_HwMgr* hwMgr, KHM_BusParameters* parameters);
void KTPCIeBus_GetBridgeMaximumLinkWidth(KTPCIeBus_BridgeWidthRequest* request);
KT_Result KTPCIeBus_GetPrefetchableMemoryBaseAddress(KHM_HwMgr* hwMgr, KTPCIeBus_BaseAddress* address);
KT_Result KTPCIeBus_SetBaseAddress(KHM_HwMgr* hwMgr, const KTPCIeBus_BaseAddress* address);

#ifdef __cplusplus
}
#endif

#endif
