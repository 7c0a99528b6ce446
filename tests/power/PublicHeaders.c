/* The power library's public headers as a C11 program sees them. */
#include "power/core/KECI.h"
#include "power/core/KECI_Host.h"
#include "power/core/KHM_AsicIdentity.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KHM_StartUp.h"
#include "power/core/KHM_HwMgr.h"
#include "power/core/KHM_Tables.h"
#include "power/core/KT_Debug.h"
#include "power/KT_Instance.h"
#include "power/core/KT_Result.h"
#include "power/KHM_BackEnds.h"
#include "power/backends/dummy/KhwDummy.h"
#include "power/thermal/KT_ADT7473.h"
#include "power/thermal/KT_InternalFan.h"
#include "power/thermal/KT_LM6x.h"
#include "power/thermal/KT_NoThermalController.h"
#include "power/thermal/KT_TX1xThermal.h"
#include "power/thermal/KT_TX20Thermal.h"
#include "power/thermal/KT_ThermalI2C.h"

/* Compiled as C, these checks stop the build, not a test run, if the result type's width or its
   success value differs from what C callers compare against. */
_Static_assert(sizeof(KT_Result) == 4, "KT_Result is a uint32_t");
_Static_assert(KT_Result_OK == 1, "success is 1");

/* Reading a member's address through the manager pointer needs the complete KHM_HwMgr type, not a
   forward declaration, and calling the dispatcher checks its prototype under C11. */
KT_Result PowerHeadersCompileAsC(KHM_HwMgr* hwMgr) { return KHM_DispatchTable(hwMgr, &hwMgr->setupAsicTable, 0, 0); }
