/*
 * Builds, runs and frees runtime tables, which are null-terminated lists of table functions that
 * drive a multi-step operation. KHM_ConstructTable filters a master list through each item's
 * condition, and KHM_ConstructTableBasedOnRegistry takes functions by index from
 * allTableFunctions. KHM_RebuildRunTimeTableBasedOnRegistry reads such a description from a
 * registry key and swaps it in. KHM_DispatchTable gives each run zeroed scratch storage and runs
 * the list directly or inside KECI_SyncExecution. KHM_RunTable calls the functions in order,
 * passing each the result so far. A table must be destroyed before it is constructed again,
 * because both constructors insist on an empty function list.
 */
#include "power/core/KHM_Tables.h"

#include <cstdint>
#include <cstring>

#include "power/core/KT_Debug.h"

namespace {

constexpr const char* kInvalidParameter = "Invalid Parameter!";
constexpr uint32_t kLongLived = 2;
constexpr uint32_t kShortLived = 1;
constexpr uint32_t kSyncModeThree = 3;
constexpr uint32_t kSyncModeFour = 4;
// These are the storageSize and flags words in front of the index array.
constexpr uint32_t kDescriptionHeaderBytes = 8;
// The header plus at least one index.
constexpr uint32_t kSmallestDescription = 12;

// Reports a failed check as the library's assertion; true when it held.
bool Check(bool holds, const char* condition, const char* message) {
  if (!holds) KT_AssertionFailed(condition, message, __FILE__, __LINE__, "");
  return holds;
}

bool ManagerAndTableValid(KHM_HwMgr* hwMgr, const KHM_RuntimeTable* table) {
  // The checks short-circuit, so pKECI is read only for a non-null manager and only the first
  // failed check is reported.
  return Check(hwMgr != nullptr, "(NULL != pHwMgr)", kInvalidParameter) &&
         Check(table != nullptr, "(NULL != pRTTable)", kInvalidParameter) &&
         Check(hwMgr->pKECI != nullptr, "(NULL != pHwMgr->pKECI)", kInvalidParameter);
}

bool ValidForConstruct(KHM_HwMgr* hwMgr, const KHM_RuntimeTable* table) {
  return ManagerAndTableValid(hwMgr, table) &&
         Check(table->functionList == nullptr, "(NULL == pRTTable->functionList)", kInvalidParameter);
}

bool Included(const KHM_MasterTableItem& item, KHM_HwMgr* hwMgr) {
  // A null condition always includes the item.
  return item.condition == nullptr || item.condition(hwMgr) != 0;
}

// The second pass of KHM_ConstructTable calls the conditions again; this check stops that pass
// when it stores more items than the first pass counted.
bool WithinCount(KHM_TableFunction* stored, KHM_TableFunction* list, uint32_t count) {
  return Check(static_cast<uint32_t>(stored - list) <= count, "((rtf - runtimeList) <= functionCount)",
               "Check function results have changed.");
}

KHM_TableFunction* AllocateList(KHM_HwMgr* hwMgr, uint32_t count) {
  // One extra slot holds the null terminator. The sum is computed in 64 bits so count + 1 cannot
  // wrap; with 8-byte function pointers, count 10 gives 88 bytes.
  const uint64_t bytes = (uint64_t{count} + 1) * sizeof(KHM_TableFunction);
  if (bytes > UINT32_MAX) return nullptr;
  return static_cast<KHM_TableFunction*>(KECI_AllocateMemory(hwMgr->pKECI, static_cast<uint32_t>(bytes), kLongLived));
}

// Each list ends with a null function, the terminator that both construct passes stop at.
constexpr KHM_MasterTableItem kReturnOKList[] = {{nullptr, TF_KHM_ReturnOK}, {nullptr, nullptr}};
constexpr KHM_MasterTableItem kFailList[] = {{nullptr, TF_KHM_Fail}, {nullptr, nullptr}};

uint8_t Cap(KHM_HwMgr* hwMgr, uint32_t n) {
  return static_cast<uint8_t>(KHM_CapEnabled(hwMgr->platformDescriptor.platformCaps, n));
}

}  // namespace

extern "C" {

const KHM_MasterTableHeader KHM_GenericTable_ReturnOK = {0, 0, kReturnOKList};
const KHM_MasterTableHeader KHM_GenericTable_Fail = {0, 0, kFailList};

KT_Result TF_KHM_ReturnOK(KHM_HwMgr*, const void*, void*, void*, KT_Result) { return KT_Result_OK; }

KT_Result TF_KHM_Fail(KHM_HwMgr*, const void*, void*, void*, KT_Result) { return KT_Result_Failed; }

KT_Result TF_KHM_WaitForGuiIdle(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KECI_WaitForGuiIdle(hwMgr->pKECI);
  return KT_Result_OK;
}

KT_Result TF_KHM_WaitForMCIdle(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KECI_WaitForMCIdle(hwMgr->pKECI);
  return KT_Result_OK;
}

KT_Result KHM_ConstructTable(KHM_HwMgr* hwMgr, const KHM_MasterTableHeader* header, KHM_RuntimeTable* table) {
  if (!ValidForConstruct(hwMgr, table)) return KT_Result_BadInput;
  if (!Check(header != nullptr && header->list != nullptr, "(NULL != pMasterTable)", kInvalidParameter)) {
    return KT_Result_BadInput;
  }
  uint32_t count = 0;
  // The first pass only counts, so the list can be allocated at its exact size.
  for (const KHM_MasterTableItem* item = header->list; item->function != nullptr; ++item) {
    if (Included(*item, hwMgr)) ++count;
  }
  KHM_TableFunction* list = AllocateList(hwMgr, count);
  if (list == nullptr) return KT_Result_OutOfMemory;
  KHM_TableFunction* stored = list;
  for (const KHM_MasterTableItem* item = header->list; item->function != nullptr; ++item) {
    // The check runs before each store. With stored equal to count, the terminator slot may still
    // be written, but the check at the next item or after the loop catches the excess before the
    // terminator goes in.
    if (!WithinCount(stored, list, count)) {
      KECI_ReleaseMemory(hwMgr->pKECI, list);
      return KT_Result_InitializationFailed;
    }
    if (Included(*item, hwMgr)) *stored++ = item->function;
  }
  if (!WithinCount(stored, list, count)) {
    KECI_ReleaseMemory(hwMgr->pKECI, list);
    return KT_Result_InitializationFailed;
  }
  *stored = nullptr;
  table->functionList = list;
  table->exitOnError = (header->flags & KHM_TableFlag_ExitOnError) != 0;
  // Bit 2 implies synchronized. Flags 4 gives a synchronized table in mode 4, flags 2 gives one in
  // mode 3, and flags 5 also exits on the first error.
  table->synchronized = (header->flags & (KHM_TableFlag_Synchronized | KHM_TableFlag_SyncModeFour)) != 0;
  table->syncModeFour = (header->flags & KHM_TableFlag_SyncModeFour) != 0;
  table->storageSize = header->storageSize;
  return KT_Result_OK;
}

KT_Result KHM_DispatchTable(KHM_HwMgr* hwMgr, KHM_RuntimeTable* table, const void* input, void* output) {
  if (!ManagerAndTableValid(hwMgr, table) ||
      !Check(table->functionList != nullptr, "(NULL != pRTTable->functionList)", kInvalidParameter)) {
    return KT_Result_BadInput;
  }
  void* storage = nullptr;
  // Storage is allocated for each dispatch; a size of 0 passes null storage to the functions.
  if (table->storageSize != 0) {
    storage = KECI_AllocateMemory(hwMgr->pKECI, table->storageSize, kLongLived);
    if (!Check(storage != nullptr, "(NULL != tempStorage)", "Could not allocate table temporary storage.")) {
      // An allocation failure returns before any function runs.
      return KT_Result_OutOfMemory;
    }
    std::memset(storage, 0, table->storageSize);
  }
  const KT_Result result = table->synchronized ? KHM_RunTableSynchronized(hwMgr, table, input, output, storage)
                                               : KHM_RunTable(hwMgr, table, input, output, storage);
  // The storage is released on either run path, after the run has finished with it.
  if (storage != nullptr) KECI_ReleaseMemory(hwMgr->pKECI, storage);
  return result;
}

KT_Result KHM_RunTable(KHM_HwMgr* hwMgr, const KHM_RuntimeTable* table, const void* input, void* output,
                       void* storage) {
  KT_Result result = KT_Result_OK;
  for (KHM_TableFunction* function = table->functionList; *function != nullptr; ++function) {
    // Each function receives the first failure so far, or OK if there is none.
    const KT_Result r = (*function)(hwMgr, input, output, storage, result);
    // An immediate exit ends the run with the result so far, not with the exit code itself.
    if (r == KT_Result_TableImmediateExit) return result;
    if (r != KT_Result_OK) {
      // Only the first failure is kept. Functions answering OK, Failed and BadInput give Failed,
      // and all three run unless exitOnError stops the run after the second.
      if (result == KT_Result_OK) result = r;
      if (table->exitOnError) return result;
    }
  }
  return result;
}

KT_Result KHM_RunTableSyncCallback(void* context) {
  KHM_SyncRunContext* run = static_cast<KHM_SyncRunContext*>(context);
  // The callback itself always answers OK; the table's own result travels back in the context
  // record.
  run->result = KHM_RunTable(run->hwMgr, run->table, run->input, run->output, run->storage);
  return KT_Result_OK;
}

KT_Result KHM_RunTableSynchronized(KHM_HwMgr* hwMgr, const KHM_RuntimeTable* table, const void* input, void* output,
                                   void* storage) {
  // run.result starts as Failed and is replaced when the callback runs the table.
  KHM_SyncRunContext run = {hwMgr, table, input, output, storage, KT_Result_Failed};
  const KT_Result result = KECI_SyncExecution(hwMgr->pKECI, KHM_RunTableSyncCallback, &run,
                                              table->syncModeFour ? kSyncModeFour : kSyncModeThree);
  // A failure of the synchronized call itself takes precedence over the table's result.
  return result == KT_Result_OK ? run.result : result;
}

KT_Result KHM_DestroyTable(KHM_HwMgr* hwMgr, KHM_RuntimeTable* table) {
  if (!Check(table != nullptr, "(NULL != pRTTable)", kInvalidParameter) ||
      !Check(hwMgr != nullptr, "(NULL != pHwMgr)", kInvalidParameter) ||
      !Check(hwMgr->pKECI != nullptr, "(NULL != pHwMgr->pKECI)", kInvalidParameter)) {
    return KT_Result_BadInput;
  }
  // A table without a list needs no release, so destroying it twice answers OK.
  if (table->functionList == nullptr) return KT_Result_OK;
  const KT_Result result = KECI_ReleaseMemory(hwMgr->pKECI, table->functionList);
  // The list is cleared even when the release failed, so the table can be constructed again.
  table->functionList = nullptr;
  table->storageSize = 0;
  table->exitOnError = 0;
  return result;
}

KT_Result KHM_ConstructTableBasedOnRegistry(KHM_HwMgr* hwMgr, const KHM_RegistryTableDescription* description,
                                            KHM_RuntimeTable* table, uint32_t functionCount) {
  if (!ValidForConstruct(hwMgr, table)) return KT_Result_BadInput;
  if (!Check(description != nullptr, "(NULL != pTableItems)", kInvalidParameter)) return KT_Result_BadInput;
  // Every index is checked before allocating, so a bad one returns Failed with nothing allocated.
  for (uint32_t i = 0; i < functionCount; ++i) {
    if (!Check(description->functionIndexes[i] < KHM_AllTableFunctionCount,
               "(pTableItems[i] < (sizeof(allTableFunctions) / sizeof(KHM_TableFunction)))",
               "Invalid Function in Table.")) {
      return KT_Result_Failed;
    }
  }
  KHM_TableFunction* list = AllocateList(hwMgr, functionCount);
  if (list == nullptr) return KT_Result_OutOfMemory;
  for (uint32_t i = 0; i < functionCount; ++i) list[i] = allTableFunctions[description->functionIndexes[i]];
  list[functionCount] = nullptr;
  table->functionList = list;
  table->exitOnError = (description->flags & KHM_TableFlag_ExitOnError) != 0;
  // Only bits 0 and 1 are read here; bit 2 plays no part in a registry-described table.
  table->synchronized = (description->flags & KHM_TableFlag_Synchronized) != 0;
  table->storageSize = description->storageSize;
  return KT_Result_OK;
}

KT_Result KHM_RebuildRunTimeTableBasedOnRegistry(KHM_HwMgr* hwMgr, const char* keyName, KHM_RuntimeTable* table) {
  if (!ManagerAndTableValid(hwMgr, table)) return KT_Result_BadInput;
  // A description needs at least 12 bytes, in whole dwords.
  const auto badSize = [](uint32_t size) { return size < kSmallestDescription || size % 4 != 0; };
  uint32_t size = 0;
  // A key whose size cannot be read leaves the table unchanged and answers OK.
  if (KECI_GetRegistrySize(hwMgr->pKECI, keyName, &size) != KT_Result_OK) return KT_Result_OK;
  if (badSize(size)) return KT_Result_Failed;
  void* buffer = KECI_AllocateMemory(hwMgr->pKECI, size, kShortLived);
  if (buffer == nullptr) return KT_Result_OutOfMemory;
  const uint32_t allocated = size;
  KT_Result result = KECI_ReadRegistryBytes(hwMgr->pKECI, keyName, buffer, &size);
  // The size is checked again after the read, which may report a different size; a size larger
  // than the allocation is rejected.
  if (result == KT_Result_OK && (badSize(size) || size > allocated)) result = KT_Result_Failed;
  if (result == KT_Result_OK) {
    // The old list is released first because construction requires an empty table. If construction
    // then fails, the table is left with no list and a warning is raised.
    result = KHM_DestroyTable(hwMgr, table);
    if (result == KT_Result_OK) {
      result = KHM_ConstructTableBasedOnRegistry(hwMgr, static_cast<const KHM_RegistryTableDescription*>(buffer),
                                                 table, (size - kDescriptionHeaderBytes) / 4);
      if (result != KT_Result_OK) {
        KT_AssertionWarning("(KT_Result_OK == result)", "Creation of debug Function Table has Failed!", __FILE__,
                            __LINE__, "");
      }
    }
  }
  // The buffer is released on every path once allocated; the new list holds its own function
  // pointers taken from allTableFunctions.
  KECI_ReleaseMemory(hwMgr->pKECI, buffer);
  return result;
}

uint8_t KHM_CondCap10(KHM_HwMgr* hwMgr) { return Cap(hwMgr, 10); }
uint8_t KHM_CondCap11(KHM_HwMgr* hwMgr) { return Cap(hwMgr, 11); }
uint8_t KHM_CondCap11And36(KHM_HwMgr* hwMgr) { return Cap(hwMgr, 11) && Cap(hwMgr, 36); }
uint8_t KHM_CondCap16(KHM_HwMgr* hwMgr) { return Cap(hwMgr, 16); }
uint8_t KHM_CondEngineSS(KHM_HwMgr* hwMgr) { return Cap(hwMgr, 28); }
uint8_t KHM_CondGFXClockGating(KHM_HwMgr* hwMgr) { return Cap(hwMgr, 20); }
uint8_t KHM_CondGFXClockGatingAny(KHM_HwMgr* hwMgr) {
  // True when cap 20 is on together with at least one of caps 4, 25 and 26.
  return Cap(hwMgr, 20) && (Cap(hwMgr, 4) || Cap(hwMgr, 25) || Cap(hwMgr, 26));
}
uint8_t KHM_CondMMClockGating(KHM_HwMgr* hwMgr) { return Cap(hwMgr, 21); }
uint8_t KHM_CondDynamicPCIEGen2(KHM_HwMgr* hwMgr) { return Cap(hwMgr, 30); }
// Inverted: true only while cap 40 is off.
uint8_t KHM_CondMGCGEnabled(KHM_HwMgr* hwMgr) { return !Cap(hwMgr, 40); }
uint8_t KHM_CondPowerGating(KHM_HwMgr* hwMgr) {
  // True for revisions 21 through 40 inclusive with cap 43 off; revision 20 always gives 0.
  return hwMgr->hwRevision >= 21 && hwMgr->hwRevision <= 40 && !Cap(hwMgr, 43);
}

}  // extern "C"
