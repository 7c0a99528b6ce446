#pragma once
// The host bridge of the boards with an integrated TN20 chip: beside its
// header it holds the memory controller of the side-port memory, whose
// registers (0-0x1FF) are reached through an index/data pair in its
// configuration space:
//
//   0xE8 MC index   bits 0-8 the register, bit 9 writes enable; kept as
//                   written (bits 0-9)
//   0xEC MC data    reads the indexed register; a write reaches it only with
//                   bit 9 of the index set
//
// Registers keep what is written, but for:
//
//   0  MC_SYSTEM_STATUS      bit 3 (read only): the memory clock comes from
//                            register 11's PLL (clear: register 7's)
//   7  MC_MPLL_CONTROL2      first PLL: bits 0-2 M-1, 3-8 F-1, 9-13 R-1,
//                            14-15 P-1
//   9  MC_MPLL_FREQ_CONTROL  bit 1 selects register 11's PLL; a write that
//                            changes it sets bit 6 (busy, read only) for
//                            10 us, after which register 0's bit 3 follows
//                            it. Fault mclk_switch_stuck: busy stays set and
//                            the clock never moves.
//   11 MC_MPLL_DIV_CONTROL   second PLL, fields as register 7
//
// The side-port memory clock is 100 MHz x M x F / P / R of the PLL that
// drives it.

#include <array>
#include <cstdint>
#include <map>

#include "sim/bus/Clock.h"
#include "sim/pci/PciFunction.h"

namespace sim {

class NorthBridge : public PciFunction {
 public:
  static constexpr uint16_t kIndex = 0xE8;
  static constexpr uint16_t kData = 0xEC;
  static constexpr uint32_t kRegisters = 0x200;
  static constexpr uint32_t kWriteEnable = 0x200;
  static constexpr uint32_t kSystemStatus = 0;
  static constexpr uint32_t kMpllControl2 = 7;
  static constexpr uint32_t kMpllFreqControl = 9;
  static constexpr uint32_t kMpllDivControl = 11;
  static constexpr uint32_t kFromSecond = 1u << 3;
  static constexpr uint32_t kSelectSecond = 1u << 1;
  static constexpr uint32_t kSwitchBusy = 1u << 6;
  static constexpr uint64_t kSwitchNs = 10'000;
  static constexpr uint32_t kReferenceClock = 10000;  // 10 kHz units

  // mc: power-on values by register; register 0's bit 3 starts as register
  // 9's bit 1 says.
  NorthBridge(uint16_t vendor, uint16_t device, const Clock& clock, const std::map<uint32_t, uint32_t>& mc,
              bool switch_stuck);

  uint32_t ConfigRead(uint16_t reg, int width) override;
  void ConfigWrite(uint16_t reg, uint32_t value, int width) override;

  // A register as a read through the pair would give it.
  uint32_t Mc(uint32_t reg);
  // The side-port memory clock in 10 kHz units.
  uint32_t SidePortClock();

 private:
  void WriteMc(uint32_t reg, uint32_t value);
  void Settle();

  const Clock& clock_;
  bool switch_stuck_;
  std::array<uint32_t, kRegisters> mc_{};
  bool switching_ = false;
  uint64_t switched_at_ = 0;
};

}  // namespace sim
