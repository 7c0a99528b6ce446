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
//   0x30 PCIE_INDEX, 0x34 PCIE_DATA  PCI Express registers
//   0x38, 0x3C                       the PCI Express port registers
//   0x3F38-0x3F40                    the GPU clock counter (GpuClockCounter.h)
//   0xC40, 0xC50, 0xC80, 0xC84       the VIP host port (VipHostPort.h)
//
// and the status registers the board description says settle. The counter
// runs from the board's crystal: 27 MHz on Talmo boards, 100 MHz on Quessa
// boards unless the board says otherwise. MM_INDEX with bit 31 set reaches
// the board's memory (FrameBuffer.h); the memory controller's registers with
// behaviour are in MemoryControllers.h.

#include <memory>
#include <vector>

#include "sim/chips/Chip.h"
#include "sim/chips/ChipDorvo.h"
#include "sim/chips/DevlibChipConfig.h"
#include "sim/chips/FrameBuffer.h"
#include "sim/chips/GpuClockCounter.h"
#include "sim/chips/IndexedRegisters.h"
#include "sim/chips/MemoryControllers.h"
#include "sim/chips/MmIndexPair.h"
#include "sim/chips/VipHostPort.h"

namespace sim {

class ChipTalmo : public Chip {
 public:
  static constexpr uint32_t kTalmoCrystalKhz = 27000;
  static constexpr uint32_t kQuessaCrystalKhz = 100000;

  enum class Family { kTalmo, kQuessa };

  ChipTalmo(const Clock& clock, const DevlibChipConfig& config, Family family);

  void Attach(RegisterFile& registers) override;

  IndexedRegisters& pcie() { return pcie_; }
  MmIndexPair& mm() { return mm_; }
  GpuClockCounter& counter() { return counter_; }
  FrameBuffer& memory() { return memory_; }
  // The family's memory-controller model: the copy engine (Talmo) or the
  // channel broadcast and debug space (Quessa); the other is null.
  TalmoCopyEngine* copyEngine() { return copy_.get(); }
  QuessaMcChannels* channels() { return channels_.get(); }
  VipHostPort& vip() { return vip_; }

 private:
  FrameBuffer memory_;
  MmIndexPair mm_;
  std::unique_ptr<TalmoCopyEngine> copy_;
  std::unique_ptr<QuessaMcChannels> channels_;
  IndexedRegisters pcie_{kPcieBank};
  IndexedRegisters pciePort_{kPciePortBank};
  GpuClockCounter counter_;
  std::vector<std::unique_ptr<SettlingRegister>> settling_;
  VipHostPort vip_;
};

}  // namespace sim
