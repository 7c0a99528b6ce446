/*
 * Registers and unregisters the chip's high and low internal thermal interrupts with the host
 * through KECI, each under its own fixed source. Both records are built from the same caller info
 * and carry no handlers, so only the source tells them apart. Registration stops at the first
 * failure. Unregistration always tries both and always answers OK.
 */
#include "power/core/KHM_ThermalInterrupts.h"

#include "power/core/KT_Check.h"

namespace {

// The host's sources of the chip's internal thermal interrupts.
constexpr uint32_t kHighThermalSource = 0xFF00002C;
constexpr uint32_t kLowThermalSource = 0xFF00002D;

}  // namespace

extern "C" {

KECI_InterruptRecord KHM_ThermalInterruptRecord(const KHM_ThermalInterruptInfo* info) {
  // The third word is always 0 and both pointers are null.
  return {{info->word0, info->word1, 0}, nullptr, nullptr};
}

KT_Result KHM_RegisterInternalThermalInterrupts(KHM_HwMgr* hwMgr, KECI_InterruptRecord* high, KECI_InterruptRecord* low,
                                                const KHM_ThermalInterruptInfo* info) {
  *high = KHM_ThermalInterruptRecord(info);
  *low = KHM_ThermalInterruptRecord(info);
  const KT_Result result = KECI_RegisterInterrupt(hwMgr->pKECI, high, kHighThermalSource, 0);
  if (result != KT_Result_OK) return result;
  // This is reached only when the high interrupt registered; if it fails, the high one stays
  // registered.
  return KECI_RegisterInterrupt(hwMgr->pKECI, low, kLowThermalSource, 0);
}

KT_Result KHM_UnregisterInternalThermalInterrupts(KHM_HwMgr* hwMgr, KECI_InterruptRecord* high,
                                                  KECI_InterruptRecord* low) {
  kt::Check(KECI_UnregisterInterrupt(hwMgr->pKECI, high, kHighThermalSource) == KT_Result_OK,
            "(KT_Result_OK == result)", "Failed to unregister high thermal interrupt!");
  // This is attempted whether or not the high interrupt unregistered.
  kt::Check(KECI_UnregisterInterrupt(hwMgr->pKECI, low, kLowThermalSource) == KT_Result_OK,
            "(KT_Result_OK == result)", "Failed to unregister low thermal interrupt!");
  return KT_Result_OK;
}

}  // extern "C"
