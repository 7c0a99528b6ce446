#pragma once
// The Talmo and Quessa families of graphics chips (device IDs 9400-95FF and
// 9610-9617; Quessa: 9440-94BF, 9540-955F) as the device library reaches
// them. Beside plain registers (among them SPLL control 0x600, whose bit 25
// (Talmo) or bit 3 (Quessa) stays set until the chip is posted; ROM control
// 0x1600 and 0x710 (Talmo), 0x1600 (Quessa, dword 0x580); the ASIC serial
// 0x134/0x138 and straps 0x12C (Talmo) or 0x134/0x138/0x174 (Quessa); the
// display controllers and the idle bits) they decode:
//
//   0x00 MM_INDEX, 0x04 MM_DATA      the whole register file by byte offset
//   0x30 PCIE_INDEX, 0x34 PCIE_DATA  PCI Express core registers, and
//   0x38, 0x3C                       the port registers (PcieLink.h)
//   0x3F00, 0x3F2C, 0x3F30           the RLC's control and microcode RAM
//                                    (RlcBlock.h)
//   0x3F38-0x3F40                    the GPU clock counter (GpuClockCounter.h)
//   0x79C (Talmo), 0x6DC (Quessa)    the clock-measurement counter
//                                    (ClockMeasure.h)
//   0x7D30-0x7D74                    the display controller's I2C engine
//                                    (DcI2CEngine.h)
//   0x7D80-0x7D9C                    the generic I2C engine
//                                    (GenericI2CEngine.h), but on TX10 chips
//                                    (9400-941F)
//   0x7E00, 0x7E40, 0x7E50, 0x7E60   the pads of DDC lines 3, 0, 1, 2
//                                    (DdcLines.h)
//   0xC40, 0xC50, 0xC80, 0xC84       the VIP host port (VipHostPort.h)
//   0x600-0x7F0, 0x6534              Talmo: the DPM registers with their
//                                    profile engine, the engine PLL's lock
//                                    bit, the RLC's answer, the thermal
//                                    control and the vertical-blank status;
//   0x110-0x13C, 0x609C, 0x689C      the spare-eFuse reader and the CRTC
//                                    status (DpmBlock.h)
//   0x200-0x23C, 0x668, 0x66C        TX20 Quessa chips (9440-945F,
//                                    9480-949F, 9540-955F): the SMC with its
//                                    SRAM, mailbox and level status (Smc.h)
//   0x72C-0x78C (Quessa),            the chip's temperature sensor and fan
//   0x7F4-0x80C (Talmo after TX10)   controller (InternalThermal.h)
//   0x1798-0x17A4                    the GPIO pads with the board's pad
//                                    levels and, on TX17 (9500-951F) and
//                                    Quessa, the VID pads' inputs, shared
//                                    with a pad SPI ROM (ChipPads.h)
//   0x28F8, 0x28FC                   TN20 (9610-9617): the index/data pair
//                                    of the host bridge's memory controller
//                                    (SidePortMcPair.h)
//   0x3074, 0x307C                   TN20: the throttle's feedback divider
//                                    in use and idle count (Tn20Throttle.h)
//
// and the status registers, triggered units and index/data pairs the board
// description adds. The counter
// runs from the board's crystal: 27 MHz on Talmo boards, 100 MHz on Quessa
// boards unless the board says otherwise. MM_INDEX with bit 31 set reaches
// the board's memory (FrameBuffer.h); the memory controller's registers with
// behaviour are in MemoryControllers.h. Every chip but the TX10 (9400-941F)
// has a video decoder with its PLL (Xpll.h, VideoDecoder.h), in the TN20
// (9610-9617) and Quessa layouts where those differ; the PCI Express
// counters of the chips after the TX10 are the fixed ones.
//
// Which of these blocks a chip carries, and the variant of each, are the
// rows of the block registry (ChipBlockKinds.h); the memory, the MM_INDEX
// pair, the PCI Express link, the DDC lines and the units the board adds are
// the chip's own.

#include <memory>
#include <vector>

#include "sim/board/AddedRegisterUnits.h"
#include "sim/board/Chip.h"
#include "sim/board/ChipBlock.h"
#include "sim/config/BlockChipConfig.h"
#include "sim/engines/ChipPads.h"
#include "sim/engines/ClockMeasure.h"
#include "sim/engines/DcI2CEngine.h"
#include "sim/engines/DdcLines.h"
#include "sim/engines/DpmBlock.h"
#include "sim/engines/FrameBuffer.h"
#include "sim/engines/GenericI2CEngine.h"
#include "sim/engines/GpuClockCounter.h"
#include "sim/engines/InternalThermal.h"
#include "sim/engines/MemoryControllers.h"
#include "sim/engines/MmIndexPair.h"
#include "sim/engines/PcieLink.h"
#include "sim/engines/RlcBlock.h"
#include "sim/engines/Smc.h"
#include "sim/engines/VideoDecoder.h"
#include "sim/engines/VipHostPort.h"
#include "sim/engines/Xpll.h"
#include "sim/regs/IndexedRegisters.h"

namespace sim {

class ChipTalmo : public Chip {
 public:
  static constexpr uint32_t kTalmoCrystalKhz = 27000;
  static constexpr uint32_t kQuessaCrystalKhz = 100000;
  static constexpr uint16_t kTx10First = 0x9400;
  static constexpr uint16_t kTx10Last = 0x941F;

  enum class Family { kTalmo, kQuessa };

  // device: the chip's device ID, which decides the blocks it carries.
  ChipTalmo(const Clock& clock, const BlockChipConfig& config, const FaultConfig& faults, Family family,
            uint16_t device);

  void Attach(RegisterFile& registers) override;
  bool AnswersConfigCycles() const override { return link_.Up(); }
  void WatchLink(std::function<void()> down) override { link_.WatchDown(std::move(down)); }
  TrainedLink Trained() const override { return link_.Up() ? TrainedLink{link_.retrains(), link_.lanes(), link_.speed()} : TrainedLink{}; }

  IndexedRegisters& pcie() { return link_.core(); }
  PcieLink& link() { return link_; }
  // Null on a chip without a video decoder.
  Xpll* xpll() { return FindBlock<Xpll>(blocks_); }
  VideoDecoder* decoder() { return FindBlock<VideoDecoder>(blocks_); }
  MmIndexPair& mm() { return mm_; }
  TriggeredStatus& triggered(size_t i) { return units_.triggered(i); }
  IndexedRegisters& indexPair(size_t i) { return units_.indexPair(i); }
  GpuClockCounter& counter() { return *FindBlock<GpuClockCounter>(blocks_); }
  RlcBlock& rlc() { return *FindBlock<RlcBlock>(blocks_); }
  ClockMeasure& measure() { return *FindBlock<ClockMeasure>(blocks_); }
  FrameBuffer& memory() { return memory_; }
  // The family's memory-controller model: the copy engine (Talmo) or the
  // channel broadcast and debug space (Quessa); the other is null.
  TalmoCopyEngine* copyEngine() { return FindBlock<TalmoCopyEngine>(blocks_); }
  QuessaMcChannels* channels() { return FindBlock<QuessaMcChannels>(blocks_); }
  DdcLines& ddc() { return ddc_; }
  DcI2CEngine& dcI2C() { return *FindBlock<DcI2CEngine>(blocks_); }
  // Null on TX10 chips.
  GenericI2CEngine* genericI2C() { return FindBlock<GenericI2CEngine>(blocks_); }
  VipHostPort& vip() { return *FindBlock<VipHostPort>(blocks_); }
  // The DPM registers (Talmo family only; null on Quessa).
  DpmBlock* dpm() { return FindBlock<DpmBlock>(blocks_); }
  // The SMC (TX20 Quessa chips only; null elsewhere).
  Smc* smc() { return FindBlock<Smc>(blocks_); }
  // The temperature sensor and fan controller (null on TX10 chips).
  InternalThermal* thermal() { return FindBlock<InternalThermal>(blocks_); }
  // The GPIO pads (with the VID pads on TX17 chips 9500-951F and Quessa
  // chips).
  ChipPads* Pads() override { return FindBlock<ChipPads>(blocks_); }
  void ConnectNorthBridge(NorthBridge& bridge) override {
    for (auto& block : blocks_) block->ConnectNorthBridge(bridge);
  }

 private:
  FrameBuffer memory_;
  MmIndexPair mm_;
  PcieLink link_;
  AddedRegisterUnits units_;
  DdcLines ddc_;
  std::vector<std::unique_ptr<ChipBlock>> blocks_;
};

}  // namespace sim
