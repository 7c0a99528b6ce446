// The chips' own temperature sensor and fan controller: the TX20 layout on
// quessa and the TX1x layout on talmo after the TX10, read and driven
// through the register file.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "sim/config/MachineConfig.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

using testing_support::AdapterEntry;
using testing_support::InstalledMachine;
using testing_support::MachineWith;

namespace {

constexpr uint64_t kRegisters = 0xFD000000;

class InternalThermal : public ::testing::Test {
 protected:
  void Board(const char* chip, const char* device, const nlohmann::json& changes) {
    nlohmann::json entry = AdapterEntry({{"device", device}, {"chip", chip}});
    entry.merge_patch(changes);
    m_.emplace(MachineWith({entry}));
  }
  void Set(uint32_t reg, uint32_t value) { (*m_)->MemoryWrite(kRegisters + reg, value, 4); }
  uint32_t Get(uint32_t reg) { return static_cast<uint32_t>((*m_)->MemoryRead(kRegisters + reg, 4)); }
  std::optional<InstalledMachine> m_;
};

TEST_F(InternalThermal, TheTx20ReadsHalfDegreesWithTheAboveRangeBitAndTheFanFollowsItsMode) {
  Board("quessa", "0x9440",
        {{"thermal", {{"temperature", -5}, {"max_rpm", 3000}}},
         {"registers", {{"0x770", "0xC8"}, {"0x72C", "0x6000007"}}}});
  EXPECT_EQ(Get(0x740) >> 16 & 0x3FF, 0x1F6u);  // -5 degrees in half degrees
  EXPECT_EQ(Get(0x72C), 0x6000007u);            // event sources and CTF kept as given
  Set(0x740, 0);                                // the reading is read only
  EXPECT_EQ(Get(0x740) >> 16 & 0x3FF, 0x1F6u);

  // Mode 1: the host's duty of the full scale drives the fan; the period in
  // 10 kHz units of the 100 MHz crystal: 10000 x 60 / RPM, with the two
  // pulses of the fan set in 0x788.
  Set(0x788, 1);
  Set(0x76C, 100);
  Set(0x774, 1 << 11);
  EXPECT_EQ(Get(0x730) >> 9 & 0xFF, 100u);
  EXPECT_EQ(Get(0x78C), 10000u * 60 / 1500);
  // Four pulses set for a two-pulse fan: the period counts twice the pulses.
  Set(0x788, 3);
  EXPECT_EQ(Get(0x78C), 2 * 10000u * 60 / 1500);
  // Mode 5: the fan is brought to the target period (bits 3-31 x 8).
  Set(0x76C, 0);
  Set(0x788, 50 << 3 | 1);  // 400: 1500 RPM
  Set(0x774, 5 << 11);
  EXPECT_EQ(Get(0x78C), 400u);
  EXPECT_EQ(Get(0x730) >> 9 & 0xFF, 100u);  // 1500 of 3000 RPM at full scale 200
  // Other modes: automatic, the lowest duty at -5 degrees: the fan stands.
  Set(0x774, 2 << 11);
  EXPECT_EQ(Get(0x730) >> 9 & 0xFF, 0u);
  EXPECT_EQ(Get(0x78C), 0u);

}

TEST_F(InternalThermal, ReadingsOfBothLayoutsAndAStoppedFan) {
  const struct {
    const char* chip;
    const char* device;
    double celsius;
    uint32_t field;  // TX20: bits 16-25 of 0x740; TX1x: bits 0-8 of 0x7F4
  } readings[] = {
      {"quessa", "0x9440", 85, 0x0AA},     {"quessa", "0x9440", 127.5, 0x0FF}, {"quessa", "0x9440", 128, 0x2FF},
      {"quessa", "0x9440", -128, 0x100},   {"quessa", "0x9440", -200, 0x100}, {"quessa", "0x9440", -0.25, 0x1FF},
      {"talmo", "0x94C0", 85.75, 0x055},   {"talmo", "0x94C0", -5, 0x1FB},     {"talmo", "0x94C0", 300, 0x0FF},
  };
  for (const auto& r : readings) {
    Board(r.chip, r.device, {{"thermal", {{"temperature", r.celsius}}}});
    const bool tx20 = std::string(r.chip) == "quessa";
    EXPECT_EQ(tx20 ? Get(0x740) >> 16 & 0x3FF : Get(0x7F4) & 0x1FF, r.field) << r.chip << " " << r.celsius;
  }
  // Without a board temperature the power-on register says it.
  Board("talmo", "0x9500", {{"registers", {{"0x7F4", "0x12345"}}}});
  EXPECT_EQ(Get(0x7F4) & 0x1FF, 0x145u);

  // TX1x: full scale 200, mode 1, the host's duty 50 in 0x804; a stopped fan
  // still reports its duty; the TX20's period reads 0.
  Board("talmo", "0x94C0", {{"registers", {{"0x808", "0xC8"}, {"0x804", "50"}, {"0x80C", "0x800"}}}});
  EXPECT_EQ(Get(0x7F4) >> 9 & 0xFF, 50u);
  Board("quessa", "0x9440",
        {{"thermal", {{"max_rpm", 3000}}},
         {"faults", {{"fan_stopped", true}}},
         {"registers", {{"0x770", "0xC8"}, {"0x76C", "0xC8"}, {"0x774", "0x800"}}}});
  EXPECT_EQ(Get(0x730) >> 9 & 0xFF, 200u);
  EXPECT_EQ(Get(0x78C), 0u);
}

TEST_F(InternalThermal, ABoardTheSensorCannotHaveIsRefused) {
  const struct {
    nlohmann::json thermal;
    const char* message;
  } refused[] = {
      {{{"pulses", 9}}, "thermal pulses must be 1-8"},
      {{{"temperature", "hot"}}, "temperature must be a decimal number"},
      {{{"temperature", 1200}}, "thermal temperature is not -256 to 1000"},
  };
  for (const auto& r : refused) {
    try {
      Board("quessa", "0x9440", {{"thermal", r.thermal}});
      ADD_FAILURE() << r.message;
    } catch (const sim::MachineFileError& error) {
      EXPECT_NE(std::string(error.what()).find(r.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
