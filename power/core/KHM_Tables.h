/* Runtime tables: a back end describes each multi-step operation once as a
   master list of {condition, table function} items in read-only data;
   KHM_ConstructTable filters it through its conditions into a runtime table
   of the hardware manager, KHM_DispatchTable runs it. A debug registry key
   may describe a table by indexes into allTableFunctions instead. Plain C. */
#ifndef VELMORAN_POWER_CORE_KHM_TABLES_H
#define VELMORAN_POWER_CORE_KHM_TABLES_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero to include the item. */
typedef uint8_t (*KHM_Condition)(KHM_HwMgr* hwMgr);

/* condition null: always. A list ends with an item whose function is null. */
typedef struct KHM_MasterTableItem {
  KHM_Condition condition;
  KHM_TableFunction function;
} KHM_MasterTableItem;

/* Flags bit 0: exit on error; bit 1 or 2: synchronized; bit 2: mode 4. */
enum {
  KHM_TableFlag_ExitOnError = 1,
  KHM_TableFlag_Synchronized = 2,
  KHM_TableFlag_SyncModeFour = 4
};

typedef struct KHM_MasterTableHeader {
  uint32_t storageSize;
  uint32_t flags;
  const KHM_MasterTableItem* list;
} KHM_MasterTableHeader;

/* The value of a binary registry key describing a table: storage size,
   flags (bit 0 exit on error, bit 1 synchronized), then (size - 8) / 4
   indexes into allTableFunctions. */
typedef struct KHM_RegistryTableDescription {
  uint32_t storageSize;
  uint32_t flags;
  uint32_t functionIndexes[];
} KHM_RegistryTableDescription;

enum { KHM_AllTableFunctionCount = 29 };
extern const KHM_TableFunction allTableFunctions[KHM_AllTableFunctionCount];

/* The record a synchronized run passes through KECI_SyncExecution. */
typedef struct KHM_SyncRunContext {
  KHM_HwMgr* hwMgr;
  const KHM_RuntimeTable* table;
  const void* input;
  void* output;
  void* storage;
  KT_Result result;
} KHM_SyncRunContext;

KT_Result KHM_ConstructTable(KHM_HwMgr* hwMgr, const KHM_MasterTableHeader* header, KHM_RuntimeTable* table);
/* Runs the table with zeroed temporary storage of its size. */
KT_Result KHM_DispatchTable(KHM_HwMgr* hwMgr, KHM_RuntimeTable* table, const void* input, void* output);
KT_Result KHM_RunTable(KHM_HwMgr* hwMgr, const KHM_RuntimeTable* table, const void* input, void* output,
                       void* storage);
KT_Result KHM_RunTableSynchronized(KHM_HwMgr* hwMgr, const KHM_RuntimeTable* table, const void* input, void* output,
                                   void* storage);
KT_Result KHM_RunTableSyncCallback(void* context);
KT_Result KHM_DestroyTable(KHM_HwMgr* hwMgr, KHM_RuntimeTable* table);
KT_Result KHM_ConstructTableBasedOnRegistry(KHM_HwMgr* hwMgr, const KHM_RegistryTableDescription* description,
                                            KHM_RuntimeTable* table, uint32_t functionCount);
/* Replaces the table by the one the byte-block key describes; a missing key
   keeps the table and answers OK, a bad description keeps it and fails. */
KT_Result KHM_RebuildRunTimeTableBasedOnRegistry(KHM_HwMgr* hwMgr, const char* keyName, KHM_RuntimeTable* table);

/* Shared table functions. */
KT_Result TF_KHM_ReturnOK(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage, KT_Result resultSoFar);
KT_Result TF_KHM_Fail(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage, KT_Result resultSoFar);
/* Wait, then answer OK whatever the wait reported. */
KT_Result TF_KHM_WaitForGuiIdle(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                KT_Result resultSoFar);
KT_Result TF_KHM_WaitForMCIdle(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                               KT_Result resultSoFar);

/* The one-item lists: TF_KHM_ReturnOK (for tables a back end has nothing
   for) and TF_KHM_Fail. */
extern const KHM_MasterTableHeader KHM_GenericTable_ReturnOK;
extern const KHM_MasterTableHeader KHM_GenericTable_Fail;

/* Shared conditions on the platform caps. */
uint8_t KHM_CondCap10(KHM_HwMgr* hwMgr);
uint8_t KHM_CondCap11(KHM_HwMgr* hwMgr);
uint8_t KHM_CondCap11And36(KHM_HwMgr* hwMgr);
uint8_t KHM_CondCap16(KHM_HwMgr* hwMgr);
uint8_t KHM_CondEngineSS(KHM_HwMgr* hwMgr);
uint8_t KHM_CondGFXClockGating(KHM_HwMgr* hwMgr);
uint8_t KHM_CondGFXClockGatingAny(KHM_HwMgr* hwMgr);
uint8_t KHM_CondMMClockGating(KHM_HwMgr* hwMgr);
uint8_t KHM_CondDynamicPCIEGen2(KHM_HwMgr* hwMgr);
uint8_t KHM_CondMGCGEnabled(KHM_HwMgr* hwMgr);
uint8_t KHM_CondPowerGating(KHM_HwMgr* hwMgr);

#ifdef __cplusplus
}
#endif

#endif
