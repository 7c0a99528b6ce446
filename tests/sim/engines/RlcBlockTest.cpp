// The RLC's microcode RAM behind its address/data pair: words land where the
// address register points, only while the RLC is halted and inside the RAM.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/board/Adapter.h"
#include "sim/board/ChipTalmo.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

using testing_support::AdapterEntry;
using testing_support::InstalledMachine;
using testing_support::MachineWith;

namespace {

constexpr uint64_t kRegisters = 0xFD000000;

struct Rlc {
  explicit Rlc(const char* chip, const char* device)
      : m(MachineWith({AdapterEntry({{"device", device}, {"chip", chip}})})) {}
  void Set(uint32_t reg, uint32_t value) { m->MemoryWrite(kRegisters + reg, value, 4); }
  uint32_t Get(uint32_t reg) { return m->MemoryRead(kRegisters + reg, 4); }
  std::span<const uint32_t> Ram() {
    return dynamic_cast<sim::ChipTalmo&>(*dynamic_cast<sim::Adapter&>(*m->pci().Find(1, 0)).chip()).rlc().Ram();
  }
  InstalledMachine m;
};

TEST(RlcBlock, WordsLandAtTheAddressWhileHaltedAndInsideTheRam) {
  struct Case {
    const char* chip;
    const char* device;
    size_t words;
  };
  for (const Case& c : {Case{"talmo", "0x9580", 768}, Case{"quessa", "0x9440", 1024}}) {
    Rlc rlc(c.chip, c.device);
    ASSERT_EQ(rlc.Ram().size(), c.words) << c.chip;
    rlc.Set(0x3F2C, 5);
    rlc.Set(0x3F30, 0xA5A5);
    rlc.Set(0x3F30, 0xB6B6);  // the address stays: this word replaces it
    rlc.Set(0x3F2C, static_cast<uint32_t>(c.words - 1));
    rlc.Set(0x3F30, 0x1234);
    rlc.Set(0x3F2C, static_cast<uint32_t>(c.words));  // past the RAM
    rlc.Set(0x3F30, 0xDEAD);
    EXPECT_EQ(rlc.Get(0x3F30), 0u) << c.chip;
    rlc.Set(0x3F00, 1);  // running: the RAM takes no word
    rlc.Set(0x3F2C, 0);
    rlc.Set(0x3F30, 0xBEEF);
    EXPECT_EQ(rlc.Get(0x3F30), 0u) << c.chip;
    EXPECT_EQ(rlc.Get(0x3F00), 1u) << c.chip;
    rlc.Set(0x3F00, 0);
    rlc.Set(0x3F2C, 5);
    EXPECT_EQ(rlc.Get(0x3F30), 0xB6B6u) << c.chip;
    std::vector<uint32_t> expected(c.words, 0);
    expected[5] = 0xB6B6;
    expected[c.words - 1] = 0x1234;
    EXPECT_EQ(std::vector<uint32_t>(rlc.Ram().begin(), rlc.Ram().end()), expected) << c.chip;
  }
}

}  // namespace
