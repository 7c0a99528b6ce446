// The library-driven power-state control of the Talmo chips after the TX10
// on sim adapters: the RLC microcode load (the chip's RAM and the access
// log) and state switches through the power library's dummy back end, with
// "ktreg.dat" in a temporary current directory.

#include <gtest/gtest.h>

#include <vector>

#include "KinetraBoard.h"
#include "devlib/controls/powerstate/CZembraKinetraControl.h"
#include "devlib/controls/powerstate/RlcMicrocode.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/devices/Tool.h"
#include "power/CRegistryStore.h"
#include "support/TempDir.h"

using kinetra_test::Adapter;
using kinetra_test::Bios;
using kinetra_test::KinetraBoard;
using kinetra_test::kModeRegister;
using kinetra_test::ThreeStates;
using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

namespace {

constexpr uint16_t kZembra = 0x9580;
const std::vector<uint32_t> kRlcRegisters = {0x3F00, 0x3F2C, 0x3F30, 0xC124, 0x7C0};

Adapter Zembra(const char* changes = "{}") {
  Adapter adapter{.bios = Bios{.table = ThreeStates()}, .changes = changes};
  adapter.device = kZembra;
  return adapter;
}

// The writes of a whole load: RLC off, interrupts masked, each word at its
// address, RLC on, interrupts back, the status cleared.
Writes Load(uint32_t interrupts) {
  const uint32_t masked = interrupts & ~(1u << 1 | 1u << 19 | 1u << 20);
  Writes writes = {{0x3F00, 0}, {0xC124, masked}, {0x3F2C, 0}};
  for (uint32_t i = 0; i < devlib::kZembraRlcMicrocode.size(); ++i) {
    writes.emplace_back(0x3F2C, i);
    writes.emplace_back(0x3F30, devlib::kZembraRlcMicrocode[i]);
  }
  writes.insert(writes.end(), {{0x3F2C, 0}, {0x3F00, 1}, {0xC124, masked | 1u << 19 | 1u << 20}, {0x7C0, 0}});
  return writes;
}

TEST(ZembraKinetraControl, LoadsTheRlcImageWhenBuiltUnlessTheRlcRuns) {
  KinetraBoard board({Zembra(R"({"registers": {"0xC124": "0xFFFFFFFF", "0x7C0": "0x55"}})")});
  devlib::CZembraKinetraControl control(&board.Device(0));
  EXPECT_EQ(board.Writes(0, kRlcRegisters), Load(0xFFFFFFFF));
  const std::vector<uint32_t> ram = board.RlcRam(0);
  EXPECT_EQ(ram, std::vector<uint32_t>(devlib::kZembraRlcMicrocode.begin(), devlib::kZembraRlcMicrocode.end()));

  devlib::CZembraKinetraControl second(&board.Device(0));
  EXPECT_EQ(board.Writes(0, kRlcRegisters), Writes{});

  EXPECT_EQ(control.LoadRLCMicrocode(true), 1);
  EXPECT_EQ(board.Writes(0, kRlcRegisters), Load(0xFFFFFFFD | 1u << 19 | 1u << 20));
  EXPECT_EQ(board.RlcRam(0), ram);
}

}  // namespace
