/* The call-out seam: a host is a constant table of function pointers, one per
   call-out of power/core/KECI.h that a host serves (the data-table lookup and copy
   and the locking callbacks are the library's own, built on these). Each
   KECI_ function forwards to the installed table. A null entry, and every
   entry while no host is installed, fails the call: the call answers its
   failure value (KT_Result_Failed, 0 or null; KECI_IsVGAEnabledAdapter 0)
   and writes "<call> - Error: no call-out host installed" to standard error.

   Host functions must not let an exception out: the device-library host turns
   one into its failure value and a "FERRUN_ERROR : " trace. Plain C. */
#ifndef VELMORAN_POWER_CORE_KECI_HOST_H
#define VELMORAN_POWER_CORE_KECI_HOST_H

#include <stdarg.h>
#include <stdint.h>

#include "power/core/KECI.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KECI_Host {
  uint32_t (*ReadRegister)(KECI_Handle, uint32_t index);
  void (*WriteRegister)(KECI_Handle, uint32_t index, uint32_t value);
  KT_Result (*WaitOnRegister)(KECI_Handle, uint32_t index, uint32_t mask, uint32_t value);
  KT_Result (*WaitForRegisterUnequal)(KECI_Handle, uint32_t index, uint32_t mask, uint32_t value);
  void (*Sleep)(KECI_Handle, uint32_t milliseconds);
  void (*Delay)(KECI_Handle, uint32_t microseconds);
  KT_Result (*WaitForGuiIdle)(KECI_Handle);
  KT_Result (*WaitForMCIdle)(KECI_Handle);
  KT_Result (*SyncExecution)(KECI_Handle, KECI_SyncFunction function, void* context, uint32_t mode);
  void* (*AllocateMemory)(KECI_Handle, uint32_t size, uint32_t kind);
  KT_Result (*ReleaseMemory)(KECI_Handle, void* block);
  KT_Result (*ZeroMemory)(KECI_Handle, void* block, uint32_t size);
  KT_Result (*CopyMemory)(KECI_Handle, const void* source, void* destination, uint32_t size);
  KT_Result (*ReadRegistry)(KECI_Handle, const char* key, uint32_t* value, uint32_t defaultValue);
  KT_Result (*WriteRegistry)(KECI_Handle, const char* key, uint32_t value);
  KT_Result (*GetRegistrySize)(KECI_Handle, const char* key, uint32_t* size);
  KT_Result (*ReadRegistryBytes)(KECI_Handle, const char* key, void* buffer, uint32_t* size);
  KT_Result (*ExecuteBiosCmdTable)(KECI_Handle, uint32_t tableIndex, void* parameterSpace);
  KT_Result (*ReadRomImage)(KECI_Handle, void* destination, uint32_t offset, uint32_t length, uint32_t* bytesRead);
  KT_Result (*ReadPCIeConfigDword)(KECI_Handle, uint32_t target, uint32_t offset, uint32_t* data);
  KT_Result (*WritePCIeConfigDwords)(KECI_Handle, uint32_t target, uint32_t offset, const uint32_t* values,
                                     uint32_t count);
  KT_Result (*GetAsicInfo)(KECI_Handle, KHM_InitInfo* info);
  KT_Result (*UnInitialize)(KECI_Handle);
  uint32_t (*IsVGAEnabledAdapter)(KECI_Handle);
  uint32_t (*IsAsicCapEnabled)(KECI_Handle, uint32_t capability);
  uint32_t (*IsPlatformOptionEnabled)(KECI_Handle, uint32_t option);
  /* The host decides whether to format at all (a log that drops the text
     need not). */
  void (*DebugPrint)(const char* format, va_list arguments);
  KT_Result (*LogLine)(KECI_Handle, const char* text);
  KT_Result (*GetActiveDisplayControllerBitmap)(KECI_Handle, uint32_t* bitmap);
  KT_Result (*RegisterInterruptWithPolarity)(KECI_Handle, KECI_InterruptRecord* record, uint32_t source,
                                             uint32_t word1, uint32_t word2);
  KT_Result (*RegisterInterrupt)(KECI_Handle, KECI_InterruptRecord* record, uint32_t source, uint32_t word);
  KT_Result (*UnregisterInterrupt)(KECI_Handle, KECI_InterruptRecord* record, uint32_t source);
  KT_Result (*ShutdownSystem)(KECI_Handle);
  KT_Result (*RegisterI2CChannel)(KECI_Handle, uint32_t line, uint32_t channel);
  KT_Result (*ExecuteI2C)(KECI_Handle, const void* input, void* output);
  KT_Result (*QueryBiosCmdTableRevision)(KECI_Handle, uint32_t tableIndex);
  KT_Result (*LockKinetra)(KECI_Handle);
  KT_Result (*UnlockKinetra)(KECI_Handle);
  KT_Result (*GetRefreshRate)(KECI_Handle, uint32_t* rate);
  KT_Result (*ACPIUpdateHTLinkSettings)(KECI_Handle, uint32_t word0, uint32_t word1, uint32_t word2);
  KT_Result (*GetNumberOfActiveDisplays)(KECI_Handle, uint32_t* count);
  KT_Result (*BlankDisplays)(KECI_Handle);
  KT_Result (*UnblankDisplays)(KECI_Handle);
} KECI_Host;

/* Installs a host and returns the one in force before. Null reinstalls the
   default host: the device-library host when the program links
   velmoran_power_keci, none otherwise. */
const KECI_Host* KECI_SetHost(const KECI_Host* host);
/* Names the default host; a host library calls it while the program starts. */
void KECI_SetDefaultHost(const KECI_Host* host);

#ifdef __cplusplus
}
#endif

#endif
