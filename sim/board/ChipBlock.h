#pragma once
// One block of a device-library chip (an engine, a register unit of
// sim/engines) as the chip holds it: built by its row of the block registry
// (ChipBlockKinds.h), attached to the adapter's register file with the
// chip, and found by its model's type. The chip owns its blocks.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sim/bus/Clock.h"
#include "sim/config/BlockChipConfig.h"
#include "sim/config/Fault.h"

namespace sim {

class DdcLines;
class FrameBuffer;
class NorthBridge;
class RegisterFile;

// The chip families whose models carry blocks from the rows, as bits.
enum class BlockFamily : uint8_t { kNone = 0, kTx04 = 1, kDorvo = 2, kTalmo = 4, kQuessa = 8 };
using BlockFamilies = uint8_t;
constexpr BlockFamilies Bits(BlockFamily family) { return static_cast<BlockFamilies>(family); }

// What a block's factory builds from: the chip it goes into.
struct ChipBlockContext {
  const Clock& clock;
  BlockFamily family;
  uint16_t device;
  const BlockChipConfig& config;  // the chip's fields
  const FaultConfig& faults;      // the adapter's
  DdcLines& ddc;                  // the board's DDC lines
  uint32_t crystal_khz = 0;       // the board's crystal (talmo, quessa)
  FrameBuffer* memory = nullptr;  // the board's memory (talmo, quessa)
};

class ChipBlock {
 public:
  virtual ~ChipBlock() = default;
  virtual void Attach(RegisterFile& registers) = 0;
  // The board's host bridge, for blocks that reach its memory controller.
  virtual void ConnectNorthBridge(NorthBridge&) {}
};

// A block that is one model with Attach(RegisterFile&).
template <typename Model>
class ModelBlock : public ChipBlock {
 public:
  template <typename... Args>
  explicit ModelBlock(Args&&... args) : model(std::forward<Args>(args)...) {}
  void Attach(RegisterFile& registers) override { model.Attach(registers); }

  Model model;
};

// The model of the chip's block of that type; null when the chip has none.
template <typename Model>
Model* FindBlock(const std::vector<std::unique_ptr<ChipBlock>>& blocks) {
  for (const auto& block : blocks) {
    if (auto* held = dynamic_cast<ModelBlock<Model>*>(block.get())) return &held->model;
  }
  return nullptr;
}

}  // namespace sim
