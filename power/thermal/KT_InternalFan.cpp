#include "power/thermal/KT_InternalFan.h"

#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KT_Check.h"
#include "power/thermal/KT_ThermalI2C.h"

namespace {

constexpr int32_t kHighestTemperature = 255000;

}  // namespace

extern "C" {

void KT_InternalFan_WriteField(KHM_HwMgr* hwMgr, uint32_t index, uint32_t mask, uint32_t shift, uint32_t value) {
  const uint32_t old = KHM_ReadRegister(hwMgr, index);
  KHM_WriteRegister(hwMgr, index, (old & ~mask) | ((value << shift) & mask));
}

uint32_t KT_InternalFan_ReadField(KHM_HwMgr* hwMgr, uint32_t index, uint32_t shift, uint32_t mask) {
  return (KHM_ReadRegister(hwMgr, index) >> shift) & mask;
}

KT_Result KT_InternalFan_GetPercent(KHM_HwMgr* hwMgr, uint32_t fullScaleRegister, uint32_t statusRegister,
                                    uint32_t* percent) {
  if (hwMgr->noFan != 0) return KT_Result_NotSupported;
  const uint32_t full = KT_InternalFan_ReadField(hwMgr, fullScaleRegister, 0, 0xFF);
  const uint32_t duty = KT_InternalFan_ReadField(hwMgr, statusRegister, 9, 0xFF);
  if (full == 0) return KT_Result_Failed;
  const uint32_t scaled = KT_ThermalScaleRounded(duty, 100, full);
  *percent = scaled < 100 ? scaled : 100;
  return KT_Result_OK;
}

int32_t KT_InternalFan_SignExtend9(uint32_t field) {
  const auto value = static_cast<int32_t>(field & 0x1FF);
  return (field & 0x100) != 0 ? value - 0x200 : value;
}

KT_InternalFanPrivate* KT_InternalFan_Private(KHM_HwMgr* hwMgr) {
  auto* data = static_cast<KT_InternalFanPrivate*>(hwMgr->pThermalPrivateData);
  kt::Check(data != nullptr, "(NULL != pPrivate)", "Missing private data.");
  return data;
}

KT_Result KT_InternalFan_SetDefaultMode(KHM_HwMgr* hwMgr, uint32_t controlRegister) {
  KT_InternalFanPrivate* data = KT_InternalFan_Private(hwMgr);
  if (data == nullptr) return KT_Result_Failed;
  if (data->defaultMode == 0) {
    KT_InternalFan_WriteField(hwMgr, controlRegister, KT_InternalFan_ModeMask, KT_InternalFan_ModeShift,
                              data->savedFanMode);
    KT_InternalFan_WriteField(hwMgr, controlRegister, KT_InternalFan_ValueMask, 0, data->savedFanValue);
    data->defaultMode = 1;
  }
  return KT_Result_OK;
}

KT_Result KT_InternalFan_Initialize(KHM_HwMgr* hwMgr, const KHM_MasterTableHeader* startTable,
                                    const KHM_MasterTableHeader* rangeTable, const KT_TX20ThermalBackEnd* backEnd) {
  auto* data = static_cast<KT_InternalFanPrivate*>(KECI_AllocateMemory(hwMgr->pKECI, sizeof(KT_InternalFanPrivate), 1));
  if (data == nullptr) return KT_Result_Failed;
  KT_Result result = KHM_ConstructTable(hwMgr, rangeTable, &hwMgr->setTemperatureRangeTable);
  if (result == KT_Result_OK) {
    result = KHM_ConstructTable(hwMgr, startTable, &hwMgr->startThermalControllerTable);
    if (result != KT_Result_OK) KHM_DestroyTable(hwMgr, &hwMgr->setTemperatureRangeTable);
  }
  if (result != KT_Result_OK) {
    KECI_ReleaseMemory(hwMgr->pKECI, data);
    kt::Check(false, "(KT_Result_OK == result)", "Could not Initialize Thermal Controller!");
    return result;
  }
  data->defaultMode = 1;
  data->savedFanMode = 0;
  data->savedFanValue = 0;
  data->backEnd = backEnd;
  hwMgr->pThermalPrivateData = data;
  return KT_Result_OK;
}

uint8_t KT_InternalFan_Range(const KHM_TemperatureRange* range, uint32_t* lowDegrees, uint32_t* highDegrees) {
  const int32_t low = range->minTemperature > 0 ? range->minTemperature : 0;
  const int32_t high = range->maxTemperature < kHighestTemperature ? range->maxTemperature : kHighestTemperature;
  if (!kt::Check(high >= low, "(maxTemperature >= minTemperature)",
                 "Minimum temperature is higher than maximum temperature.")) {
    return 0;
  }
  *lowDegrees = static_cast<uint32_t>(low / 1000);
  *highDegrees = static_cast<uint32_t>(high / 1000);
  return 1;
}

}  // extern "C"
