#pragma once
// The Dorvo family of graphics chips (device IDs 7140-72FF) as the device
// library reaches them. Beside plain registers (display controllers 0x6080
// and 0x6880, VGA_RENDER_CONTROL 0x300, GUI status 0xE40 with busy in bit 31)
// they decode:
//
//   0x00 MM_INDEX, 0x04 MM_DATA   the whole register file by byte offset
//   0x08 PLL_INDEX, 0x0C PLL_DATA PLL registers 0-0x7F; bit 7 of the index
//                                 enables writes
//   0x30 PCIE_INDEX, 0x34 PCIE_DATA  PCI Express core registers, and
//   0x38, 0x3C                    the port registers (PcieLink.h)
//   0x70 MC_INDEX, 0x74 MC_DATA   memory-controller registers 0-0xFFFF;
//                                 index bits 16-23 all set enable writes
//   0x7D30-0x7D50                 the I2C engine (DorvoI2CEngine.h) on the
//                                 board's DDC lines, a row of the block
//                                 registry (ChipBlockKinds.h)
//
// and the status registers, triggered units and index/data pairs the board
// description adds.

#include <memory>
#include <vector>

#include "sim/board/Chip.h"
#include "sim/board/AddedRegisterUnits.h"
#include "sim/board/ChipBlock.h"
#include "sim/engines/DdcLines.h"
#include "sim/engines/DorvoI2CEngine.h"
#include "sim/config/BlockChipConfig.h"
#include "sim/regs/IndexedRegisters.h"
#include "sim/engines/MmIndexPair.h"
#include "sim/engines/PcieLink.h"

namespace sim {

class ChipDorvo : public Chip {
 public:
  static constexpr IndexedBankLayout kPllBank{.index_register = 0x08, .data_register = 0x0C,
                                              .address_mask = 0x7F, .write_enable_mask = 0x80};
  static constexpr IndexedBankLayout kMcBank{.index_register = 0x70, .data_register = 0x74,
                                             .address_mask = 0xFFFF, .write_enable_mask = 0xFF0000};

  ChipDorvo(const Clock& clock, const BlockChipConfig& config, const FaultConfig& faults, uint16_t device);

  void Attach(RegisterFile& registers) override;
  bool AnswersConfigCycles() const override { return link_.Up(); }
  void WatchLink(std::function<void()> down) override { link_.WatchDown(std::move(down)); }
  TrainedLink Trained() const override { return link_.Up() ? TrainedLink{link_.retrains(), link_.lanes(), link_.speed()} : TrainedLink{}; }

  IndexedRegisters& pll() { return pll_; }
  IndexedRegisters& mc() { return mc_; }
  IndexedRegisters& pcie() { return link_.core(); }
  PcieLink& link() { return link_; }
  MmIndexPair& mm() { return mm_; }
  DdcLines& ddc() { return ddc_; }
  DorvoI2CEngine& i2c() { return *FindBlock<DorvoI2CEngine>(blocks_); }
  TriggeredStatus& triggered(size_t i) { return units_.triggered(i); }
  IndexedRegisters& indexPair(size_t i) { return units_.indexPair(i); }

 private:
  MmIndexPair mm_;
  IndexedRegisters pll_{kPllBank};
  IndexedRegisters mc_{kMcBank};
  PcieLink link_;
  AddedRegisterUnits units_;
  DdcLines ddc_;
  std::vector<std::unique_ptr<ChipBlock>> blocks_;
};

}  // namespace sim
