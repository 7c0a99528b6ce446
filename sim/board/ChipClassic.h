#pragma once
// The older graphics chip families (qel_tx03, qel_tx02, qel_tx01,
// qel_vanta128, qel_vantapro), which share one register layout. Beside plain
// registers they decode:
//
//   0x0F00 CHIP_ID   read only: the device ID in bits 16-31

#include <cstdint>

#include "sim/board/Chip.h"

namespace sim {

class ChipClassic : public Chip {
 public:
  static constexpr uint32_t kChipId = 0x0F00;
  static constexpr RegisterRow kRows[] = {
      {.offset = kChipId, .name = "CHIP_ID", .read_only = ~0u, .fields = kChipIdFields},
  };

  explicit ChipClassic(uint16_t device) : Chip(kRows) { SetField(kChipId, kDeviceId, device); }
};

}  // namespace sim
