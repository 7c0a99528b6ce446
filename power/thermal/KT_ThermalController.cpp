/*
 * Chooses the thermal driver by the manager's controller type from a fixed table of six rows, and
 * runs that driver's set-up after the shared preparation. A type that is not in the table, such as
 * 2 or 6, finds no row.
 */
#include "power/thermal/KT_ThermalController.h"

#include <array>

#include "power/core/KT_Check.h"
#include "power/thermal/KT_ADT7473.h"
#include "power/thermal/KT_LM6x.h"
#include "power/thermal/KT_NoThermalController.h"
#include "power/thermal/KT_TX1xThermal.h"
#include "power/thermal/KT_TX20Thermal.h"

namespace {

constexpr uint32_t kThermalI2CLine = 1;

// The ADT7473 on its first sensor and first fan.
KT_Result ADT7473OnFirstSensorAndFan(KHM_HwMgr* hwMgr) { return KT_ADT7473_Initialize(hwMgr, 0, 0); }

constexpr std::array<KT_ThermalControllerRow, 6> kControllers = {{
    {.type = 0, .name = "none", .setup = KT_NoThermalController_Initialize},
    {.type = 1, .name = "LM63", .setup = KT_LM63_Initialize},
    {.type = 5, .name = "LM64", .setup = KT_LM64_Initialize},
    {.type = 7, .name = "TX1x internal", .setup = KT_TX1x_Thermal_Initialize},
    {.type = 8, .name = "TX20 internal", .setup = KT_TX20_Thermal_Initialize},
    {.type = 9, .name = "ADT7473", .setup = ADT7473OnFirstSensorAndFan},
}};

}  // namespace

extern "C" {

const KT_ThermalControllerRow* KT_FindThermalController(uint8_t type) {
  for (const KT_ThermalControllerRow& row : kControllers) {
    // The search is linear, and the first row with a matching type wins.
    if (row.type == type) return &row;
  }
  return nullptr;
}

KT_Result KT_ThermalController_Initialize(KHM_HwMgr* hwMgr) {
  // Zero means the board names no line, and then no channel is registered.
  if (hwMgr->thermalControllerI2CLine != 0) {
    const KT_Result result = KECI_RegisterI2CChannel(hwMgr->pKECI, kThermalI2CLine, hwMgr->thermalControllerI2CLine);
    if (!kt::Check(result == KT_Result_OK, "result == KT_Result_OK", "Failed to register I2C line for TC.")) {
      return result;
    }
  }
  // The defaults go in first, so a driver's set-up overrides only the fan hooks it supports.
  KT_FanCtrl_InstallDefaults(hwMgr);
  const KT_ThermalControllerRow* row = KT_FindThermalController(hwMgr->thermalControllerType);
  if (!kt::Warn(row != nullptr, "FALSE", "Unknown thermal controller type!")) return KT_Result_Failed;
  return row->setup(hwMgr);
}

}  // extern "C"
