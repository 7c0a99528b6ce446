/* The thermal set-up of every real back end: registers the controller's
   I2C line, installs the fan defaults and lets the driver of the power-state
   table's controller type fill the manager's thermal part. One row per
   controller type. Plain C. */
#ifndef VELMORAN_POWER_THERMAL_KT_THERMALCONTROLLER_H
#define VELMORAN_POWER_THERMAL_KT_THERMALCONTROLLER_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef KT_Result (*KT_ThermalControllerSetup)(KHM_HwMgr* hwMgr);

typedef struct KT_ThermalControllerRow {
  uint8_t type;
  const char* name;
  KT_ThermalControllerSetup setup;
} KT_ThermalControllerRow;

/* The row of a controller type, or null. */
const KT_ThermalControllerRow* KT_FindThermalController(uint8_t type);

/* An unknown type is a warning and KT_Result_Failed. */
KT_Result KT_ThermalController_Initialize(KHM_HwMgr* hwMgr);

#ifdef __cplusplus
}
#endif

#endif
