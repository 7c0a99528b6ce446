/* The TX10 back end (chip family 70): one performance level per state
   (engine clock, memory clock, VDDC). A state change stops dynamic power
   management, raises the voltage, sets the engine clock, changes the memory
   clock only when it differs (with the displays and the frame-buffer
   aperture parked around it), lowers the voltage and restarts DPM on the
   new state. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX10_KHWTX10_H
#define VELMORAN_POWER_BACKENDS_TX10_KHWTX10_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/readers/KTPCIeBus.h"
#include "power/backends/tx10/KhwTX10Helpers.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The hardware part of a TX10 power state. */
typedef struct KhwTX10PowerState {
  uint32_t magic;       /* KhwTX10_Magic */
  uint32_t memoryClock; /* 10 kHz, at most 24 bits */
  uint32_t engineClock;
  uint16_t vddc; /* mV, mapped through the eFuses */
} KhwTX10PowerState;

typedef struct KhwTX10Private {
  KECI_InterruptRecord thermalInterrupt; /* the caller's two words, then 0 */
  KhwTX10_GFXActivityInterrupts gfxActivity;
  uint32_t savedSclkPwrmgtCntl;
  KHM_RuntimeTable gfxClockOnTable;
  KHM_RuntimeTable gfxClockOffTable;
} KhwTX10Private;

/* The temporary storage of a set-power-state run (zeroed per dispatch, so a
   run whose memory-clock check failed leaves the display, aperture and
   memory steps idle). */
typedef struct KhwTX10SetPowerStateStorage {
  uint32_t savedCrtcControl[2];
  KTPCIeBus_BaseAddress baseAddress;
  uint8_t baseAddressSaved;
  uint8_t memoryClockChanging;
} KhwTX10SetPowerStateStorage;

KT_Result KhwTX10_Initialize(KHM_HwMgr* hwMgr);
KT_Result KhwTX10_UnInitialize(KHM_HwMgr* hwMgr);

/* A wrong magic is reported; the pointer comes back either way. */
KhwTX10PowerState* cast_TX10PowerState(void* hardwareState);
const KhwTX10PowerState* cast_const_TX10PowerState(const void* hardwareState);

KT_Result KhwTX10_GetKinetraTableEntryCallBackFunction(KHM_HwMgr* hwMgr, void* hardwareState, uint32_t clockIndex,
                                                       const uint8_t* clockInfo);
/* Engine step 0 and memory-PLL level 0 from the BIOS's dividers for the
   state's clocks. */
KT_Result KhwTX10_InitializeDPMPowerState(KHM_HwMgr* hwMgr, const KhwTX10PowerState* state);

KT_Result TF_KhwTX10_InitializeDPMParameters(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                             KT_Result resultSoFar);
KT_Result TF_KhwTX10_ConfigureGPIOPad0(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                       KT_Result resultSoFar);
KT_Result TF_KhwTX10_SaveSclkPwrmgtCntl(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                        KT_Result resultSoFar);
KT_Result TF_KhwTX10_RestoreSclkPwrmgtCntl(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                           KT_Result resultSoFar);
KT_Result TF_KhwTX10_SetHigherVoltage(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                      KT_Result resultSoFar);
KT_Result TF_KhwTX10_SetEngineClock(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                    KT_Result resultSoFar);
KT_Result TF_KhwTX10_VerifyMemoryClockChangeStatus(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                   KT_Result resultSoFar);
KT_Result TF_KhwTX10_SaveDisplayBlockRegisters(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                               KT_Result resultSoFar);
KT_Result TF_KhwTX10_SetCrtcControlBit24(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                         KT_Result resultSoFar);
KT_Result TF_KhwTX10_ClearPrefetchableBaseAddress(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                  KT_Result resultSoFar);
KT_Result TF_KhwTX10_SetMemoryClock(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                    KT_Result resultSoFar);
KT_Result TF_KhwTX10_RestoreDisplayBlockRegisters(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                  KT_Result resultSoFar);
KT_Result TF_KhwTX10_SetVoltage(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                KT_Result resultSoFar);
KT_Result TF_KhwTX10_RestorePrefetchableBaseAddress(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                    KT_Result resultSoFar);
KT_Result TF_KhwTX10_InitDPMState(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                  KT_Result resultSoFar);
KT_Result TF_KhwTX10_SetupGFXActivityInterrupts(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                KT_Result resultSoFar);
KT_Result TF_KhwTX10_CleanupGFXActivityInterrupts(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                  KT_Result resultSoFar);

#ifdef __cplusplus
}
#endif

#endif
