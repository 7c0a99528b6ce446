/* The library's external call interface: the only way the power-management
   library reaches anything outside itself (registers, waits, memory blocks,
   registry keys, the video BIOS, PCI configuration, the adapter's identity
   and log output). Each call forwards to the host installed with
   KECI_SetHost (power/core/KECI_Host.h). Most calls take the call-out handle
   first: the address of the library instance's call-out context. Plain C. */
#ifndef VELMORAN_POWER_CORE_KECI_H
#define VELMORAN_POWER_CORE_KECI_H

#include <stdarg.h>
#include <stdint.h>

#include "power/core/KT_Result.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*KECI_LockCallback)(void* context);

/* The call-out context inside a library instance. The call-outs read nothing
   of it. contextWord is the caller's word given to KT_Initialize, kept for
   KT_ReInitialize; KECI_SetLockingCallbacks stores the three fields after it,
   nothing calls them. */
typedef struct KECI_Context {
  uint32_t contextWord;
  void* lockContext;
  KECI_LockCallback lock;
  KECI_LockCallback unlock;
} KECI_Context;

typedef KECI_Context* KECI_Handle;

typedef KT_Result (*KECI_SyncFunction)(void* context);

/* The adapter's identity, filled by KECI_GetAsicInfo; the library instance
   adds the soft power-state table. */
typedef struct KHM_InitInfo {
  uint32_t chipFamily; /* 70 TX10, 71 TX1x, 81 TX20, 0 none (the manager also takes 72, 75, 82) */
  uint32_t chipId;     /* PCI device ID */
  uint32_t hwRevision; /* 61, 41, 81 or 0 */
  const void* softKinetraTable;
  uint32_t softKinetraTableSize;
} KHM_InitInfo;

/* What a host calls, with the record's context, when a registered source
   fires. */
typedef void (*KECI_InterruptHandler)(void* context);

/* An interrupt registration record the back end keeps while it is
   registered: the handler and its context (null for a thermal registration,
   whose caller's two words are kept in words), and one further word. */
typedef struct KECI_InterruptRecord {
  uint32_t words[3];
  KECI_InterruptHandler handler;
  void* context;
} KECI_InterruptRecord;

/* Registers by dword index (the device sees byte offset index * 4). */
uint32_t KECI_ReadRegister(KECI_Handle handle, uint32_t index);
void KECI_WriteRegister(KECI_Handle handle, uint32_t index, uint32_t value);
/* Up to 1001 reads 1 ms apart until (register & mask) == (value & mask),
   or != for the unequal wait. */
KT_Result KECI_WaitOnRegister(KECI_Handle handle, uint32_t index, uint32_t mask, uint32_t value);
KT_Result KECI_WaitForRegisterUnequal(KECI_Handle handle, uint32_t index, uint32_t mask, uint32_t value);

void KECI_Sleep(KECI_Handle handle, uint32_t milliseconds);
void KECI_Delay(KECI_Handle handle, uint32_t microseconds);
/* 1000 polls 1 ms apart, OK when any saw the engine idle. */
KT_Result KECI_WaitForGuiIdle(KECI_Handle handle);
/* Up to 1000 polls, OK at the first idle answer. */
KT_Result KECI_WaitForMCIdle(KECI_Handle handle);
/* Calls function(context) on the caller's thread; the mode (3 or 4) is the
   host's business. */
KT_Result KECI_SyncExecution(KECI_Handle handle, KECI_SyncFunction function, void* context, uint32_t mode);

/* A fresh uninitialised heap block, or null; the kind (1 short-lived, 2 long
   lived) is the host's business. */
void* KECI_AllocateMemory(KECI_Handle handle, uint32_t size, uint32_t kind);
KT_Result KECI_ReleaseMemory(KECI_Handle handle, void* block);
KT_Result KECI_ZeroMemory(KECI_Handle handle, void* block, uint32_t size);
/* Forward byte copy; a null destination or source copies nothing and fails. */
KT_Result KECI_CopyMemory(KECI_Handle handle, const void* source, void* destination, uint32_t size);

/* Integer registry keys: a key not held is stored with the default. */
KT_Result KECI_ReadRegistry(KECI_Handle handle, const char* key, uint32_t* value, uint32_t defaultValue);
KT_Result KECI_WriteRegistry(KECI_Handle handle, const char* key, uint32_t value);
/* Byte-block keys. */
KT_Result KECI_GetRegistrySize(KECI_Handle handle, const char* key, uint32_t* size);
KT_Result KECI_ReadRegistryBytes(KECI_Handle handle, const char* key, void* buffer, uint32_t* size);

/* Runs a command table of the current device's video BIOS on the caller's
   16-byte parameter block. */
KT_Result KECI_ExecuteBiosCmdTable(KECI_Handle handle, uint32_t tableIndex, void* parameterSpace);
/* A heap copy of one data table of the device's ROM image, released by the
   caller with KECI_ReleaseMemory. */
KT_Result KECI_RetrieveBiosDataTable(KECI_Handle handle, uint32_t dataTableIndex, void** table);
/* The image offset of a data table. */
KT_Result KECI_LookupDataTableOffset(KECI_Handle handle, uint32_t tableIndex, uint32_t* tableOffset);
/* length bytes of the device's 128 KB ROM image from offset. */
KT_Result KECI_ReadRomImage(KECI_Handle handle, void* destination, uint32_t offset, uint32_t length,
                            uint32_t* bytesRead);

/* Target 0 the adapter, 1 the PCI device upstream of it. */
KT_Result KECI_ReadPCIeConfigDword(KECI_Handle handle, uint32_t target, uint32_t offset, uint32_t* data);
KT_Result KECI_WritePCIeConfigDwords(KECI_Handle handle, uint32_t target, uint32_t offset, const uint32_t* values,
                                     uint32_t count);

KT_Result KECI_GetAsicInfo(KECI_Handle handle, KHM_InitInfo* info);
KT_Result KECI_UnInitialize(KECI_Handle handle);
uint32_t KECI_IsVGAEnabledAdapter(KECI_Handle handle);
uint32_t KECI_IsAsicCapEnabled(KECI_Handle handle, uint32_t capability);
uint32_t KECI_IsPlatformOptionEnabled(KECI_Handle handle, uint32_t option);

/* Formats printf-style (at most 255 characters) and writes the text to the
   log; no end of line is added. */
void KECI_DebugPrint(const char* format, ...);
void KECI_VDebugPrint(const char* format, va_list arguments);
/* The text and an end of line. */
KT_Result KECI_LogLine(KECI_Handle handle, const char* text);

/* Stores the three values in the context when lock and unlock are both
   given; otherwise reports a failed assertion and stores nothing. */
void KECI_SetLockingCallbacks(KECI_Handle handle, void* context, KECI_LockCallback lock, KECI_LockCallback unlock);

/* Call-outs a host may leave unserved (the device-library host traces a
   warning and answers the fixed result). */
KT_Result KECI_GetActiveDisplayControllerBitmap(KECI_Handle handle, uint32_t* bitmap);
KT_Result KECI_RegisterInterruptWithPolarity(KECI_Handle handle, KECI_InterruptRecord* record, uint32_t source,
                                             uint32_t word1, uint32_t word2);
KT_Result KECI_RegisterInterrupt(KECI_Handle handle, KECI_InterruptRecord* record, uint32_t source, uint32_t word);
KT_Result KECI_UnregisterInterrupt(KECI_Handle handle, KECI_InterruptRecord* record, uint32_t source);
KT_Result KECI_ShutdownSystem(KECI_Handle handle);
KT_Result KECI_RegisterI2CChannel(KECI_Handle handle, uint32_t line, uint32_t channel);
KT_Result KECI_ExecuteI2C(KECI_Handle handle, const void* input, void* output);
KT_Result KECI_QueryBiosCmdTableRevision(KECI_Handle handle, uint32_t tableIndex);
KT_Result KECI_LockKinetra(KECI_Handle handle);
KT_Result KECI_UnlockKinetra(KECI_Handle handle);
KT_Result KECI_GetRefreshRate(KECI_Handle handle, uint32_t* rate);
KT_Result KECI_ACPIUpdateHTLinkSettings(KECI_Handle handle, uint32_t word0, uint32_t word1, uint32_t word2);
KT_Result KECI_GetNumberOfActiveDisplays(KECI_Handle handle, uint32_t* count);
KT_Result KECI_BlankDisplays(KECI_Handle handle);
KT_Result KECI_UnblankDisplays(KECI_Handle handle);

#ifdef __cplusplus
}
#endif

#endif
