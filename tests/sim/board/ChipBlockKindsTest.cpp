// The blocks a chip carries follow its family and device ID as the rows say:
// the qel_tx04 model carries the I2C engines the device library drives on the
// Talmo, Quessa and Dorvo IDs it serves, and those engines reach the board's
// DDC lines as on the device-library families' own models.

#include <gtest/gtest.h>

#include "sim/board/Adapter.h"
#include "sim/board/ChipTx04.h"
#include "sim/engines/DcI2CEngine.h"
#include "sim/engines/DorvoI2CEngine.h"
#include "sim/engines/GenericI2CEngine.h"
#include "support/AdapterMachines.h"

using testing_support::AdapterMachine;
using testing_support::InstalledMachine;

namespace {

constexpr uint64_t kRegisters = 0xFD000000;

sim::ChipTx04& Tx04(InstalledMachine& m) {
  return dynamic_cast<sim::ChipTx04&>(*dynamic_cast<sim::Adapter&>(*m->pci().Find(1, 0)).chip());
}

TEST(ChipBlockKinds, Tx04ChipsCarryTheI2CEnginesOfTheDeviceLibrarysFamilies) {
  struct Case {
    const char* device;
    bool dc;
    bool generic;
    bool dorvo;
  };
  const Case cases[] = {
      {"0x9402", true, false, false},  // TX10: the display controller's engine alone
      {"0x9420", true, true, false},   {"0x9440", true, true, false}, {"0x9501", true, true, false},
      {"0x955F", true, true, false},   {"0x9560", false, false, false},  // no chip of the library's
      {"0x95FF", true, true, false},   {"0x7142", false, false, true},   // Dorvo
      {"0x7100", false, false, false}, {"0x6700", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    InstalledMachine m = AdapterMachine(std::string(R"({"device": ")") + c.device + R"("})");
    sim::ChipTx04& chip = Tx04(m);
    EXPECT_EQ(chip.Block<sim::DcI2CEngine>() != nullptr, c.dc);
    EXPECT_EQ(chip.Block<sim::GenericI2CEngine>() != nullptr, c.generic);
    EXPECT_EQ(chip.Block<sim::DorvoI2CEngine>() != nullptr, c.dorvo);
  }
}

// Sends the address byte alone on line 0 through the display controller's
// engine and gives the status once the transfer is done.
uint32_t Probe(InstalledMachine& m, uint8_t address) {
  m->MemoryWrite(kRegisters + sim::DcI2CEngine::kFifo, 0x80000000u | (uint32_t{address} << 8), 4);
  m->MemoryWrite(kRegisters + sim::DcI2CEngine::kTransaction, (1u << 12) | (1u << 13), 4);
  m->MemoryWrite(kRegisters + sim::DcI2CEngine::kControl, 1, 4);
  for (int poll = 0; poll < 1000; ++poll) {
    const uint32_t status = m->MemoryRead(kRegisters + sim::DcI2CEngine::kStatus, 4);
    if (status & sim::DcI2CEngine::kDone) return status;
    m->clock().Advance(sim::Microseconds(10));
  }
  return 0;
}

TEST(ChipBlockKinds, ATx10ChipsEngineAnswersFromTheBoardsLines) {
  InstalledMachine m = AdapterMachine(
      R"({"device": "0x9402", "i2c_lines": [{"line": 0, "slaves": [{"kind": "eeprom", "address": "0xA0"}]}]})");
  EXPECT_EQ(Probe(m, 0xA0), sim::DcI2CEngine::kDone);
  EXPECT_EQ(Probe(m, 0xB0), sim::DcI2CEngine::kDone | sim::DcI2CEngine::kNak);
  ASSERT_NE(Tx04(m).ddc().Slave(0, 0xA0), nullptr);
}

}  // namespace
