/*
 * Carries single-byte register reads and writes to the board's thermal controller over I2C. It
 * also gives the drivers two helpers: rounded scaling, and the fan-speed description of a fan
 * driven by percent. Each access builds a zeroed request and a zeroed response, fills in the fixed
 * header words, the controller's address and one register, and runs them through KECI_ExecuteI2C.
 */
#include "power/thermal/KT_ThermalI2C.h"

#include "power/core/KT_Check.h"

namespace {

KT_Result Execute(KHM_HwMgr* hwMgr, uint8_t registerIndex, const uint8_t* written, uint8_t* read) {
  KT_I2CRequest request;
  KT_I2CResponse response;
  // Zeroing both records leaves every unused count and data byte at 0.
  KECI_ZeroMemory(hwMgr->pKECI, &request, sizeof request);
  KECI_ZeroMemory(hwMgr->pKECI, &response, sizeof response);
  request.size = KT_I2CRecordSize;
  request.word1 = KT_I2CRequestWord1;
  request.line = KT_I2CThermalLine;
  request.address = hwMgr->thermalControllerI2CAddress;
  request.registerIndex = registerIndex;
  request.word5 = KT_I2CRequestWord5;
  // Exactly one of writeCount and readCount is set to 1, and that choice sets the direction of the
  // transfer.
  if (written != nullptr) {
    request.writeCount = 1;
    request.writeData[0] = *written;
  } else {
    request.readCount = 1;
  }
  // The caller sets the response's size before the request runs.
  response.size = KT_I2CRecordSize;
  const KT_Result result = KECI_ExecuteI2C(hwMgr->pKECI, &request, &response);
  if (read != nullptr) *read = response.data[0];
  return result;
}

}  // namespace

extern "C" {

KT_Result KT_ThermalI2C_ReadRegister(KHM_HwMgr* hwMgr, uint8_t registerIndex, uint8_t* value) {
  const KT_Result result = Execute(hwMgr, registerIndex, nullptr, value);
  kt::Warn(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to read data from thermal controller!");
  return result;
}

KT_Result KT_ThermalI2C_WriteRegister(KHM_HwMgr* hwMgr, uint8_t registerIndex, uint8_t value) {
  const KT_Result result = Execute(hwMgr, registerIndex, &value, nullptr);
  kt::Warn(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to write data to thermal controller!");
  return result;
}

uint32_t KT_ThermalScaleRounded(uint32_t value, uint32_t multiplier, uint32_t divisor) {
  if (divisor == 0) return 0;
  const uint64_t product = uint64_t{value} * multiplier;
  // Adds one when the first binary digit after the quotient is set, which rounds halves up. 5 x 1
  // / 3 gives 1 + (10 / 3 & 1) = 2, while 4 x 1 / 3 gives 1 + (8 / 3 & 1) = 1.
  return static_cast<uint32_t>(product / divisor + ((product * 2 / divisor) & 1));
}

KT_Result KT_ThermalFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info, uint8_t withRPM) {
  const KT_Result result = KECI_ZeroMemory(hwMgr->pKECI, info, sizeof *info);
  if (!kt::Check(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to zero out Fan Speed Info structure.")) {
    return result;
  }
  // Without a fan, the zeroed record is the answer, and the result is still OK.
  if (hwMgr->noFan != 0) return KT_Result_OK;
  info->supportsPercentRead = 1;
  info->supportsPercentWrite = 1;
  info->minPercent = 0;
  info->maxPercent = 100;
  if (withRPM != 0 && hwMgr->fanTachometerPulses != 0) {
    info->supportsRPMRead = 1;
    info->minRPM = hwMgr->fanMinRPM;
    info->maxRPM = hwMgr->fanMaxRPM;
  }
  return KT_Result_OK;
}

}  // extern "C"
