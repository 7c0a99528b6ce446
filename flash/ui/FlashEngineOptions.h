#pragma once
// The switches of the flash engine that the command line sets: bus filters,
// detection overrides, the family exclusion list and the SiI1930 GPIO pins.
// The command object owns one and hands it to the option parser.

#include <cstdint>
#include <vector>

namespace flash {

struct FlashEngineOptions {
  int16_t m_bScanOverride = 0;
  int16_t m_bNoPCI = 0;
  int16_t m_bPCIOnly = 0;
  int16_t m_bAGP = 0;
  int16_t m_bNoAGP = 0;
  int16_t m_bPCIE = 0;
  int16_t m_bNoPCIE = 0;
  int16_t m_bPCI = 0;
  int16_t m_bRemap = 1;
  int16_t m_bSerialI2C = 1;
  int16_t m_bSoftSPI = 0;
  int16_t m_bNoAperture = 0;
  int16_t m_bAlignReg = 0;
  int16_t m_bVaskVendor = 0;
  // Families whose chips detection leaves alone; family 8 (DDC) by default.
  std::vector<int> m_ExcludedFamilies{8};
  int32_t m_nSiIResetGpio = -1;
  int32_t m_nSiIUprogGpio = -1;
};

}  // namespace flash
