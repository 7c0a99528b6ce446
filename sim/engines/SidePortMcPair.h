#pragma once
// The TN20 chip's own way to the north bridge's memory controller (the
// registers of sim/pci/NorthBridge.h), an index/data pair of the chip's
// registers (byte offsets):
//
//   0x28F8 MC_INDEX   bits 0-8 the register, bit 9 lets a write to the data
//                     register through; other bits kept as written
//   0x28FC MC_DATA    reads the indexed register; a write reaches it only
//                     with bit 9 of the index set
//
// On a board without a host bridge before the adapter the data register
// reads all ones and writes are lost.

#include <cstdint>

#include "sim/pci/NorthBridge.h"
#include "sim/regs/RegisterTable.h"

namespace sim {

class SidePortMcPair : public RegisterBlock {
 public:
  static constexpr uint32_t kIndex = 0x28F8;
  static constexpr uint32_t kData = 0x28FC;

  SidePortMcPair();
  void Connect(NorthBridge& bridge) { bridge_ = &bridge; }

 private:
  uint32_t OnRead(const RegisterRow& row, uint32_t value) override;
  void OnWrite(const RegisterRow& row, uint32_t value) override;

  NorthBridge* bridge_ = nullptr;
};

}  // namespace sim
