/*
 * Models the bridge's index/data pair. A write to kIndex selects a register, and an access at any
 * other offset acts on the selected one.
 */
#include "sim/SepromBridge.h"

namespace sim {

uint32_t SepromBridge::Indexed(uint32_t index) const {
  const auto found = registers_.find(index);
  // An index that was never set reads as 0.
  return found == registers_.end() ? 0 : found->second;
}

uint32_t SepromBridge::Read(uint32_t offset) {
  if (offset == kIndex) return index_;
  // The two engine control indexes go to the engine and never touch the map.
  switch (index_) {
    case SepromEngine::kControl1: return engine_.ReadControl1();
    case SepromEngine::kControl2: return engine_.ReadControl2();
    default: return Indexed(index_);
  }
}

void SepromBridge::Write(uint32_t offset, uint32_t value) {
  if (offset == kIndex) {
    index_ = value;
    return;
  }
  switch (index_) {
    case SepromEngine::kControl1: engine_.WriteControl1(value); break;
    case SepromEngine::kControl2: engine_.WriteControl2(value); break;
    default: registers_[index_] = value; break;
  }
}

}  // namespace sim
