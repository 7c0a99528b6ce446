/*
 * Starts and stops the library on one instance record. A start reads the debug settings and the
 * chip's identity through the record's call-out handle, allocates a manager of
 * KHM_GetExtensionSize bytes and hands it to KHM_Initialize. TakeManager keeps hwMgr and holder in
 * step, and a holder equal to the instance itself is what marks a manager from an earlier start.
 * An unsupported chip yields a started but inactive instance with no manager, unless the registry
 * disables the library for it.
 */
#include "power/KT_Instance.h"

#include "power/KHM_StartUp.h"
#include "power/core/KT_Check.h"
#include "power/core/KT_Debug.h"

namespace {

// The library's identification in its object code; nothing reads it.
[[maybe_unused]] constexpr char kIdentification[] = "[Qel LIB=Kinetra, 2.032]";

// The allocation kind passed to KECI_AllocateMemory for the manager, which is released by
// KT_UnInitialize or by the unsupported-chip path.
constexpr uint32_t kLongLived = 2;

bool InstanceValid(const KT_Instance* instance) {
  return kt::Check(instance != nullptr, "(NULL != pInstance)", "Invalid Kinetra Instance.");
}

// A valid instance that holds no manager of an earlier start (which a new
// start would lose).
bool InstanceFree(const KT_Instance* instance) {
  // A record counts as free when its holder is not the record itself, whatever hwMgr holds.
  return InstanceValid(instance) &&
         kt::Check(instance->holder != instance, "(NULL == pInstance->hwMgr)", "Kinetra Instance is already initialized.");
}

void TakeManager(KT_Instance* instance, KHM_HwMgr* hwMgr) {
  instance->hwMgr = hwMgr;
  instance->holder = hwMgr != nullptr ? instance : nullptr;
}

}  // namespace

extern "C" {

uint32_t KT_GetInstanceSize(void) { return sizeof(KT_Instance); }

uint8_t KT_Initialize(KT_Instance* instance, uint32_t context) {
  // This is checked here as well as in the start itself, so a held instance returns 0 before the
  // teardown below could release its manager.
  if (!InstanceFree(instance)) return 0;
  if (KT_Initialize_internal(instance, context, nullptr, 0) != 0) return 1;
  // Every failed start is followed by a full teardown, including the legacy-disable case, which
  // returns 0 with its manager still allocated.
  KT_UnInitialize(instance);
  return 0;
}

uint8_t KT_Initialize_internal(KT_Instance* instance, uint32_t context, const void* softKinetraTable,
                               uint32_t softKinetraTableSize) {
  if (!InstanceFree(instance)) return 0;
  KECI_DebugPrint("KT_Initialize_internal...\n");
  // Reset before anything can fail, so a failed start leaves active at 0.
  instance->active = 0;
  instance->disabledForLegacy = 0;
  TakeManager(instance, nullptr);
  instance->keci.contextWord = context;
  KECI_Handle handle = &instance->keci;
  if (KT_ReadDebugSettings(handle) != KT_Result_OK) return 0;
  KHM_InitInfo initInfo{};
  if (KECI_GetAsicInfo(handle, &initInfo) != KT_Result_OK) return 0;
  initInfo.softKinetraTable = softKinetraTable;
  initInfo.softKinetraTableSize = softKinetraTableSize;
  const uint32_t size = KHM_GetExtensionSize();
  KECI_DebugPrint("KHM_GetExtensionSize = %d\n", static_cast<int>(size));
  // TakeManager sets holder as soon as the allocation is non-null, so a later failure leaves a
  // manager that KT_UnInitialize will release.
  TakeManager(instance, static_cast<KHM_HwMgr*>(KECI_AllocateMemory(handle, size, kLongLived)));
  if (!kt::Check(instance->hwMgr != nullptr, "(NULL != pInstance->hwMgr)",
                 "Could not allocate memory for Hardware Manager.")) {
    return 0;
  }
  KECI_DebugPrint("KHM_Initialize, hwrev = %d\n", static_cast<int>(initInfo.hwRevision));
  const KT_Result result = KHM_Initialize(instance, &initInfo);
  KECI_DebugPrint("KHM_Initialize = %d\n", static_cast<int>(result));
  // For an unsupported chip, a non-zero KT_DisableKTLibForLegacy fails the start and records the
  // reason in disabledForLegacy; otherwise the manager is torn down and released, and the start
  // succeeds but inactive.
  if (result == KT_Result_AsicNotSupported) {
    instance->active = 0;
    uint32_t disable = 0;
    KECI_ReadRegistry(handle, "KT_DisableKTLibForLegacy", &disable, 0);
    if (disable != 0) {
      instance->disabledForLegacy = 1;
      return 0;
    }
    KHM_UnInitialize(instance->hwMgr);
    KECI_ReleaseMemory(handle, instance->hwMgr);
    TakeManager(instance, nullptr);
    return 1;
  }
  if (result != KT_Result_OK) return 0;
  KECI_DebugPrint("KT_Initialize_Internal - Success\n");
  instance->active = 1;
  return 1;
}

uint8_t KT_UnInitialize(KT_Instance* instance) {
  if (!InstanceValid(instance)) return 0;
  instance->active = 0;
  KECI_Handle handle = &instance->keci;
  bool ok = true;
  if (instance->hwMgr != nullptr) {
    // The manager's memory is released even when its uninitialisation failed, and
    // KECI_UnInitialize runs in every case.
    ok = KHM_UnInitialize(instance->hwMgr) == KT_Result_OK;
    KECI_ReleaseMemory(handle, instance->hwMgr);
  }
  TakeManager(instance, nullptr);
  const KT_Result r = KECI_UnInitialize(handle);
  const bool done = ok && r == KT_Result_OK;
  kt::Warn(done, "result", "Kinetra uninitialization failed.");
  return done ? 1 : 0;
}

uint8_t KT_ReInitialize(KT_Instance* instance, const void* softKinetraTable, uint32_t softKinetraTableSize) {
  if (!InstanceValid(instance)) return 0;
  // Read before the teardown and passed to the new start, which writes it back into
  // keci.contextWord.
  const uint32_t context = instance->keci.contextWord;
  KT_UnInitialize(instance);
  // The new start goes ahead even if the teardown reported failure.
  return KT_Initialize_internal(instance, context, softKinetraTable, softKinetraTableSize);
}

}  // extern "C"
