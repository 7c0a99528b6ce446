#pragma once
// The host bridge of the boards with an integrated TN20 chip, and its hidden
// second function. Beside its header the bridge holds the memory controller
// of the side-port memory and the HyperTransport link to the processor.
//
// Configuration registers (byte offsets) beyond the header:
//
//   0x4C             bit 0 opens the hidden function (00:00.1 when the
//                    bridge is 00:00.0): while it is clear that function
//                    answers no cycle (reads all ones, writes are lost)
//   0x70 misc index  bits 0-6 a miscellaneous register, bit 23 lets a write
//                    to 0x74 through; kept as written
//   0x74 misc data   the indexed miscellaneous register (0-0x7F, plain)
//   0x94 link index  bits 0-6 a link register, bit 8 set: the access is a
//                    read (0x98 writes are then lost); kept as written
//   0x98 link data   the indexed link register (0-0x7F, plain but 0x51)
//   0xE8 MC index    bits 0-8 the register, bit 9 writes enable; kept as
//                    written (bits 0-9)
//   0xEC MC data     reads the indexed register; a write reaches it only with
//                    bit 9 of the index set
//
// The memory controller's registers (0-0x1FF; the TN20 chip reaches the same
// ones through its own index/data pair) keep what is written, but for:
//
//   0  MC_SYSTEM_STATUS      bit 3 (read only): the memory clock comes from
//                            register 11's PLL (clear: register 7's)
//   7  MC_MPLL_CONTROL2      first PLL: bits 0-2 M-1, 3-8 F-1, 9-13 R-1,
//                            14-15 P-1
//   9  MC_MPLL_FREQ_CONTROL  bit 1 selects register 11's PLL; a write that
//                            changes it sets bit 6 (busy, read only) for
//                            10 us, after which register 0's bit 3 follows
//                            it. Fault mc_busy_stuck: busy stays set (and
//                            the clock never moves); fault
//                            mclk_switch_stuck: busy ends, but the clock
//                            never moves.
//   11 MC_MPLL_DIV_CONTROL   second PLL, fields as register 7
//   0x29                     link settings to apply: bits 5-7 width code,
//                            bits 11-14 frequency code
//   0x2C                     bits 20-21: a pulse (set, then cleared) applies
//                            register 0x29 to the link: 20 us after the
//                            pulse ends, link register 0x51 takes the width
//                            code into bits 4-6 and 7-9 and the frequency
//                            code into bits 10-13 (the other bits kept).
//                            Fault ht_link_stuck: the link never takes them.
//
// The side-port memory clock is 100 MHz x M x F / P / R of the PLL that
// drives it.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "sim/bus/Clock.h"
#include "sim/pci/PciFunction.h"

namespace sim {

class NorthBridge : public PciFunction {
 public:
  static constexpr uint16_t kFunction3Access = 0x4C;
  static constexpr uint16_t kMiscIndex = 0x70;
  static constexpr uint16_t kMiscData = 0x74;
  static constexpr uint16_t kLinkIndex = 0x94;
  static constexpr uint16_t kLinkData = 0x98;
  static constexpr uint16_t kIndex = 0xE8;
  static constexpr uint16_t kData = 0xEC;
  static constexpr uint32_t kRegisters = 0x200;
  static constexpr uint32_t kWriteEnable = 0x200;
  static constexpr uint32_t kMiscWriteEnable = 1u << 23;
  static constexpr uint32_t kLinkRead = 1u << 8;
  static constexpr uint32_t kSystemStatus = 0;
  static constexpr uint32_t kMpllControl2 = 7;
  static constexpr uint32_t kMpllFreqControl = 9;
  static constexpr uint32_t kMpllDivControl = 11;
  static constexpr uint32_t kLinkSettings = 0x29;
  static constexpr uint32_t kLinkPulse = 0x2C;
  static constexpr uint32_t kLinkStatus = 0x51;
  static constexpr uint32_t kFromSecond = 1u << 3;
  static constexpr uint32_t kSelectSecond = 1u << 1;
  static constexpr uint32_t kSwitchBusy = 1u << 6;
  static constexpr uint32_t kPulseBits = 3u << 20;
  static constexpr uint64_t kSwitchNs = 10'000;
  static constexpr uint64_t kLinkNs = 20'000;
  static constexpr uint32_t kReferenceClock = 10000;  // 10 kHz units

  struct Faults {
    bool switch_stuck = false;  // mclk_switch_stuck
    bool busy_stuck = false;    // mc_busy_stuck
    bool link_stuck = false;    // ht_link_stuck
  };

  // mc: power-on values by register; register 0's bit 3 starts as register
  // 9's bit 1 says.
  NorthBridge(uint16_t vendor, uint16_t device, const Clock& clock, const std::map<uint32_t, uint32_t>& mc,
              Faults faults);

  uint32_t ConfigRead(uint16_t reg, int width) override;
  void ConfigWrite(uint16_t reg, uint32_t value, int width) override;

  // The hidden function, answering while 0x4C bit 0 is set; its dwords from
  // 0x40 up are plain. The bus owns it beside the bridge.
  std::unique_ptr<PciFunction> MakeHiddenFunction();
  bool HiddenFunctionOpen() const { return (Raw(kFunction3Access, 4) & 1) != 0; }

  // A memory-controller register as a read gives it, and a write to one
  // (both paths to the controller come here).
  uint32_t Mc(uint32_t reg);
  void WriteMc(uint32_t reg, uint32_t value);
  uint32_t Link(uint32_t reg);
  // The side-port memory clock in 10 kHz units.
  uint32_t SidePortClock();

 private:
  void Settle();

  const Clock& clock_;
  Faults faults_;
  std::array<uint32_t, kRegisters> mc_{};
  std::array<uint32_t, 0x80> misc_{};
  std::array<uint32_t, 0x80> link_{};
  bool switching_ = false;
  uint64_t switched_at_ = 0;
  std::optional<uint64_t> link_at_;  // the end of a pulse plus the link's time
  uint32_t link_settings_ = 0;       // register 0x29 at the end of the pulse
};

}  // namespace sim
