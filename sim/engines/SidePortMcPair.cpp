/*
 * Forwards the data register to the bridge's memory-controller registers using the stored index,
 * reading all ones and dropping writes while no bridge is connected.
 */
#include "sim/engines/SidePortMcPair.h"

namespace sim {
namespace {

constexpr RegisterRow kRows[] = {
    {.offset = SidePortMcPair::kIndex, .name = "MC_INDEX"},
    {.offset = SidePortMcPair::kData, .name = "MC_DATA", .hook = RegisterHook::kReadWrite},
};

}  // namespace

SidePortMcPair::SidePortMcPair() : RegisterBlock(kRows) {}

uint32_t SidePortMcPair::OnRead(const RegisterRow&, uint32_t) {
  return bridge_ != nullptr ? bridge_->Mc(Value(kIndex)) : ~0u;
}

void SidePortMcPair::OnWrite(const RegisterRow&, uint32_t value) {
  const uint32_t index = Value(kIndex);
  // The full index value, bit 9 included, is passed on to WriteMc.
  if (bridge_ != nullptr && (index & NorthBridge::kWriteEnable) != 0) bridge_->WriteMc(index, value);
}

}  // namespace sim
