#pragma once
// The index/data register pair of the qel_pontil bus-bridge chip (index at
// register 0xA0, data at 0xA4). Indexes 0x1C0 and 0x1C4 reach the control
// registers of the bridge's SEPROM engine; every other index is a plain
// 32-bit register of the bridge, whose values a machine sets up (detection
// signature, straps). The index register reads back what was written.

#include <cstdint>
#include <map>

#include "sim/SepromEngine.h"

namespace sim {

class SepromBridge {
 public:
  static constexpr uint32_t kIndex = 0xA0;
  static constexpr uint32_t kData = 0xA4;

  explicit SepromBridge(SepromEngine& engine) : engine_(engine) {}

  // Accesses of the register window at kIndex or kData.
  uint32_t Read(uint32_t offset);
  void Write(uint32_t offset, uint32_t value);

  uint32_t index() const { return index_; }
  void SetIndexed(uint32_t index, uint32_t value) { registers_[index] = value; }
  uint32_t Indexed(uint32_t index) const;

 private:
  SepromEngine& engine_;
  uint32_t index_ = 0;
  std::map<uint32_t, uint32_t> registers_;
};

}  // namespace sim
