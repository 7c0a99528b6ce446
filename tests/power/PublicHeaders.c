/* The power library's public headers as a C11 program sees them. */
#include "power/KECI.h"
#include "power/KECI_Host.h"
#include "power/KHM_AsicIdentity.h"
#include "power/KHM_EntryPoints.h"
#include "power/KHM_StartUp.h"
#include "power/KHM_HwMgr.h"
#include "power/KHM_Tables.h"
#include "power/KT_Debug.h"
#include "power/KT_Instance.h"
#include "power/KT_Result.h"
#include "power/backends/KHM_BackEnds.h"
#include "power/backends/KhwDummy.h"
#include "power/thermal/KT_ADT7473.h"
#include "power/thermal/KT_InternalFan.h"
#include "power/thermal/KT_LM6x.h"
#include "power/thermal/KT_NoThermalController.h"
#include "power/thermal/KT_TX1xThermal.h"
#include "power/thermal/KT_TX20Thermal.h"
#include "power/thermal/KT_ThermalI2C.h"

_Static_assert(sizeof(KT_Result) == 4, "KT_Result is a uint32_t");
_Static_assert(KT_Result_OK == 1, "success is 1");

KT_Result PowerHeadersCompileAsC(KHM_HwMgr* hwMgr) { return KHM_DispatchTable(hwMgr, &hwMgr->setupAsicTable, 0, 0); }
