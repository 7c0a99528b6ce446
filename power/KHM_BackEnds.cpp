/*
 * Table of power back ends, searched by chip family. KHM_FindBackEnd returns the first entry that
 * lists the family. It returns null for family 0 and for any family no entry lists. The dummy
 * entry is reached only through KHM_DummyBackEnd.
 */
#include "power/KHM_BackEnds.h"

#include <array>

#include "power/backends/dummy/KhwDummy.h"
#include "power/backends/tn20/KhwTN20.h"
#include "power/backends/tx10/KhwTX10.h"
#include "power/backends/tx1x/KhwTX1x.h"
#include "power/backends/tx20/KhwTX20.h"
#include "power/thermal/KT_ThermalController.h"

namespace {

// Each entry names up to two families, and 0 fills an unused slot. This is why family 0 is
// rejected before the search: otherwise it would match the TX10 entry's empty slot.
constexpr std::array<KHM_BackEnd, 5> kBackEnds = {{
    {.name = "TX10",
     .families = {KHM_ChipFamily_TX10, 0},
     .initialize = KhwTX10_Initialize,
     .initializeThermal = KT_ThermalController_Initialize,
     .registerWriteRing = 1},
    {.name = "TX1x",
     .families = {KHM_ChipFamily_TX1x, KHM_ChipFamily_TX1xB},
     .initialize = KhwTX1x_Initialize,
     .initializeThermal = KT_ThermalController_Initialize,
     .registerWriteRing = 1},
    {.name = "TN20",
     .families = {KHM_ChipFamily_TN20, 0},
     .initialize = KhwTN20_Initialize,
     .initializeThermal = KT_ThermalController_Initialize,
     .registerWriteRing = 1},
    {.name = "TX20",
     .families = {KHM_ChipFamily_TX20, KHM_ChipFamily_TX23},
     .initialize = KhwTX20_Initialize,
     .initializeThermal = KT_ThermalController_Initialize,
     .registerWriteRing = 1},
    {.name = "Dummy",
     .families = {0, 0},
     .initialize = KhwDummy_Initialize,
     .initializeThermal = KhwDummy_InitializeThermalController,
     .registerWriteRing = 0},
}};

// This reference names the dummy entry only while that entry stays last in kBackEnds.
constexpr const KHM_BackEnd& kDummy = kBackEnds.back();

}  // namespace

extern "C" {

const KHM_BackEnd* KHM_FindBackEnd(uint32_t chipFamily) {
  if (chipFamily == 0) return nullptr;
  for (const KHM_BackEnd& backEnd : kBackEnds) {
    for (uint32_t family : backEnd.families) {
      if (family == chipFamily) return &backEnd;
    }
  }
  return nullptr;
}

const KHM_BackEnd* KHM_DummyBackEnd(void) { return &kDummy; }

}  // extern "C"
