#pragma once
// The older graphics chip families (qel_tx03, qel_tx02, qel_tx01,
// qel_vanta128, qel_vantapro), which share one register layout. Beside plain
// registers they decode:
//
//   0x0F00 CHIP_ID   read only: the device ID in bits 16-31

#include <cstdint>

#include "sim/chips/Chip.h"

namespace sim {

class ChipClassic : public Chip {
 public:
  static constexpr uint32_t kChipId = 0x0F00;

  explicit ChipClassic(uint16_t device) : device_(device) {}

  std::vector<uint32_t> Registers() const override { return {kChipId}; }
  uint32_t Read(uint32_t offset) override;
  void Write(uint32_t, uint32_t) override {}

 private:
  uint16_t device_;
};

}  // namespace sim
