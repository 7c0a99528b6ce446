#include "power/thermal/KT_ThermalController.h"

#include <array>

#include "power/KT_Check.h"
#include "power/thermal/KT_NoThermalController.h"

namespace {

constexpr uint32_t kThermalI2CLine = 1;

// A driver whose code is not in the library yet.
KT_Result NotBuilt(KHM_HwMgr*) { return KT_Result_NotSupported; }

constexpr std::array<KT_ThermalControllerRow, 6> kControllers = {{
    {.type = 0, .name = "none", .setup = KT_NoThermalController_Initialize},
    {.type = 1, .name = "LM63", .setup = NotBuilt},
    {.type = 5, .name = "LM64", .setup = NotBuilt},
    {.type = 7, .name = "TX1x internal", .setup = NotBuilt},
    {.type = 8, .name = "TX20 internal", .setup = NotBuilt},
    {.type = 9, .name = "ADT7473", .setup = NotBuilt},
}};

}  // namespace

extern "C" {

const KT_ThermalControllerRow* KT_FindThermalController(uint8_t type) {
  for (const KT_ThermalControllerRow& row : kControllers) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

KT_Result KT_ThermalController_Initialize(KHM_HwMgr* hwMgr) {
  if (hwMgr->thermalControllerI2CLine != 0) {
    const KT_Result result = KECI_RegisterI2CChannel(hwMgr->pKECI, kThermalI2CLine, hwMgr->thermalControllerI2CLine);
    if (!kt::Check(result == KT_Result_OK, "result == KT_Result_OK", "Failed to register I2C line for TC.")) {
      return result;
    }
  }
  KT_FanCtrl_InstallDefaults(hwMgr);
  const KT_ThermalControllerRow* row = KT_FindThermalController(hwMgr->thermalControllerType);
  if (!kt::Warn(row != nullptr, "FALSE", "Unknown thermal controller type!")) return KT_Result_Failed;
  return row->setup(hwMgr);
}

}  // extern "C"
