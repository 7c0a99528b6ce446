#include "power/backends/tx20/KhwTX20SmcLayout.h"

#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_QupaCtrl.h"
#include "power/backends/tx20/KhwTX20Registers.h"

namespace {

using kt::Check;
using namespace tx20;

constexpr uint8_t kVddc = 1;

}  // namespace

extern "C" {

void KhwTX20_PutBig32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}
void KhwTX20_PutBig16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}
uint32_t KhwTX20_GetBig32(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

KT_Result KhwTX20_PopulateVoltageValue(KHM_HwMgr* hwMgr, uint16_t vddc, uint8_t* out) {
  uint32_t value = 0;
  uint32_t mask = 0;
  const KT_Result result = KT_QupaCtrl_GetVoltageGPIOSettings(hwMgr->pKECI, vddc, kVddc, &value, &mask);
  if (!Check(result == KT_Result_OK, "KT_Result_OK == result", "Could not retrieve VDDC parameters from BIOS.")) {
    return result;
  }
  KhwTX20_PutBig16(out, vddc);
  out[3] = 0;
  KhwTX20_PutBig32(out + 4, value);
  return KT_Result_OK;
}

uint8_t KhwTX20_CalculateTimingByte(KHM_HwMgr* hwMgr, uint32_t engineClock) {
  const uint32_t ras = KHM_ReadRegister(hwMgr, mmMC_SEQ_RAS_TIMING) & 3;
  const uint32_t dram = KHM_ReadRegister(hwMgr, mmMC_ARB_DRAM_TIMING) >> 3 & 7;
  const uint32_t scaled = engineClock * (1u << (ras + 3)) * 10 / (1u << (dram + 10));
  return static_cast<uint8_t>((scaled - 32) >> 6);
}

}  // extern "C"
