/* TN20 HyperTransport link settings: the north bridge's configuration
   functions (call-out targets 2 and 3), the link's bring-up and reset
   through the memory controller, and the two link tables of a state change:
   the driver programs the link itself, or the platform does it through
   KECI_ACPIUpdateHTLinkSettings. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TN20_KHWTN20HTLINK_H
#define VELMORAN_POWER_BACKENDS_TN20_KHWTN20HTLINK_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  KhwTN20_NBTarget = 2,          /* the north bridge's main function */
  KhwTN20_NBFunction3Target = 3, /* its second function, opened by dword 0x4C bit 0 */
  KHW_TN20_MIN_HT3_LINK_FREQ = 120000,
  KHW_TN20_MAX_HT3_LINK_FREQ = 260000
};

/* The link tables' temporary storage. */
#pragma pack(push, 1)
typedef struct KhwTN20_HTLinkChange {
  uint8_t multipleDisplays;
  uint8_t frequencyChanged;
  uint8_t widthChanged;
  uint32_t frequencyCode;
  uint32_t widthCode;
} KhwTN20_HTLinkChange;
#pragma pack(pop)

/* Results of the call-outs are ignored; outputs start at 0. */
void KhwTN20_ReadHTLinkRegister(KHM_HwMgr* hwMgr, uint32_t reg, uint32_t* value);
void KhwTN20_SetNBFunction3Access(KHM_HwMgr* hwMgr, uint32_t on);
void KhwTN20_ReadNBFunction3Register(KHM_HwMgr* hwMgr, uint32_t index, uint32_t* value);
void KhwTN20_WriteNBFunction3Register(KHM_HwMgr* hwMgr, uint32_t index, const uint32_t* value);
void KhwTN20_WriteNBFunction3Dword24Bit9(KHM_HwMgr* hwMgr, uint8_t enable);
void KhwTN20_WriteNBIndexedRegister0CBits1_2(KECI_Handle handle, uint8_t enable);

void KhwTN20_InitHTLink(KHM_HwMgr* hwMgr);
void KhwTN20_ResetHTLink(KHM_HwMgr* hwMgr);
KT_Result KhwTN20_InitializeUpdateHTLinkSettings(KHM_HwMgr* hwMgr);
KT_Result KhwTN20_UninitializeUpdateHTLinkSettings(KHM_HwMgr* hwMgr);

KT_Result TF_KhwTN20_CheckActiveDisplays(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                         KT_Result resultSoFar);
KT_Result TF_KhwTN20_ProgramHTLinkFreq(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                       KT_Result resultSoFar);
KT_Result TF_KhwTN20_ProgramHTLinkWidth(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                        KT_Result resultSoFar);
KT_Result TF_KhwTN20_PrepareHTLinkChange(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                         KT_Result resultSoFar);
/* The polls of link register 0x51 give up after 100,000 reads 10 us apart. */
KT_Result TF_KhwTN20_ApplyHTLinkChange(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                       KT_Result resultSoFar);
KT_Result TF_KhwTN20_FinishHTLinkChange(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                        KT_Result resultSoFar);
KT_Result TF_KhwTN20_ACPIUpdateHTLinkSettings(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                              KT_Result resultSoFar);
KT_Result TF_KhwTN20_InitHTLink(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                KT_Result resultSoFar);
KT_Result TF_KhwTN20_ResetHTLink(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                 KT_Result resultSoFar);
/* Nothing once the link settings are off for good. */
KT_Result TF_KhwTN20_UpdateHTLinkSettings(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                          KT_Result resultSoFar);

#ifdef __cplusplus
}
#endif

#endif
