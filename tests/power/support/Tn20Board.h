#pragma once
// A TN20 board of its own for each test: a host bridge whose memory
// controller and faults the test gives, and a talmo 0x9610 adapter with both
// displays enabled, a video BIOS with data tables 4, 15 (20-byte clock
// infos), 30 (the integrated-system information, of any length) and command
// table 60 (engine dividers 0x07012C02 for every clock), as the current
// device of the device library. The extended host with the TN20 entries
// stands for the board's platform; the library starts on demand.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devlib/core/CGraphicsDevice.h"
#include "devlib/core/DeviceList.h"
#include "power/KT_Instance.h"
#include "sim/pci/NorthBridge.h"
#include "power/support/ExtendedHost.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"
#include "power/support/Tn20HostEntries.h"
#include "tools/QupaDataTables.h"

namespace power_test {

// The board's integrated-system information (data table 30): clocks 300.00
// MHz boot, 200.00 MHz default and low, 400.00 MHz high; the driver programs
// the link (flag bit 4); side-port memory type 1; north-bridge voltages
// high 0x50, low 0x40, control 0x30; link 200000 by default, selectors
// 170000 (1) and 200000 (2), widths 8 to 16.
tools::qupa::IntegratedSystemInfo SystemInfo();

// Platform flags of the power-state table: caps 33, 34 and 37 (voltage,
// memory clock and link switching).
constexpr uint32_t kTn20PlatformFlags = 1u << 8 | 1u << 9 | 1u << 11;

// The power-state table of the board: state 0 the low memory clock and a
// link of 200000 x 16, state 1 the high memory clock and 170000 x 8, state 2
// the default memory clock and link (selectors 0). The VDDC code 3 gives
// levels 2 and 1.
tools::qupa::KinetraTable Tn20States();

struct Tn20Setup {
  tools::qupa::IntegratedSystemInfo info = SystemInfo();
  tools::qupa::KinetraTable states;
  std::map<uint32_t, uint32_t> mc;           // the memory controller at power-on
  std::vector<std::string> bridgeFaults;
  uint32_t activityPercent = 0;  // the chip's busy share (its idle count follows)
};

class Tn20Board {
 public:
  explicit Tn20Board(const Tn20Setup& setup);
  ~Tn20Board();
  Tn20Board(const Tn20Board&) = delete;
  Tn20Board& operator=(const Tn20Board&) = delete;

  // KT_Initialize's answer; the instance stays for the test.
  uint8_t Start();
  KT_Instance* instance() { return instance_; }
  KHM_HwMgr* hwMgr() { return instance_->hwMgr; }
  // Power state n of the table (read on first use).
  KT_PowerState* State(uint32_t index);

  Tn20HostEntries& host() { return *entries_; }
  sim::NorthBridge& bridge();
  uint32_t Reg(uint32_t index);  // a chip register by dword index
  void SetReg(uint32_t index, uint32_t value);
  // The hidden function's dwords, whatever its access bit, and the bridge's
  // miscellaneous registers (0x70/0x74).
  uint32_t Function3(uint32_t dword);
  void SetFunction3(uint32_t dword, uint32_t value);
  uint32_t Misc(uint32_t reg);
  void SetMisc(uint32_t reg, uint32_t value);
  uint64_t NowUs();

 private:
  void WithFunction3Open(const std::function<void(sim::PciFunction&)>& use);

  testing_support::TempDir dir_;
  std::unique_ptr<testing_support::InstalledMachine> machine_;
  devlib::DeviceList list_;
  devlib::DeviceList* savedList_;
  devlib::CGraphicsDevice* savedDevice_;
  ExtendedHost host_;
  std::unique_ptr<Tn20HostEntries> entries_;
  KT_Instance* instance_ = nullptr;
  std::vector<KT_PowerState*> states_;
};

}  // namespace power_test
