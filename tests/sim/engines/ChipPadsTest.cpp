// The Talmo and Quessa GPIO pads as the input register 0x17A4 reads them: an
// enabled GPIO output drives its A bit, an undriven pad reads the board's
// level from the machine file; the VID pads and a pad SPI ROM's pins keep
// their own levels beside them.

#include <gtest/gtest.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "support/AdapterMachines.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"

using nlohmann::json;
using testing_support::AdapterEntry;
using testing_support::InstalledMachine;
using testing_support::MachineWith;

namespace {

constexpr uint64_t kRegisters = 0xFD000000;
constexpr uint32_t kMask = 0x1798;
constexpr uint32_t kA = 0x179C;
constexpr uint32_t kEnable = 0x17A0;
constexpr uint32_t kY = 0x17A4;

class ChipPads : public ::testing::Test {
 protected:
  ChipPads() { dir_.Write("bios.rom", testing_support::AsText(testing_support::BiosImage(0x8000))); }
  void Board(const char* chip, const char* device, const json& changes) {
    json entry = AdapterEntry({{"device", device}, {"chip", chip}});
    entry.merge_patch(changes);
    m_.emplace(MachineWith({entry}), dir_.path().string());
  }
  void Set(uint32_t reg, uint32_t value) { (*m_)->MemoryWrite(kRegisters + reg, value, 4); }
  uint32_t Get(uint32_t reg) { return (*m_)->MemoryRead(kRegisters + reg, 4); }

  testing_support::TempDir dir_;
  std::optional<InstalledMachine> m_;
};

TEST_F(ChipPads, EnabledOutputsDriveTheirPadsAndTheOthersReadTheBoardLevels) {
  struct Case {
    const char* chip;
    const char* device;
    json rom_part;
  };
  const json spi = {{"kind", "tx10_spi"}, {"part", "M25P10"}, {"image", "bios.rom"}};
  const Case cases[] = {
      {"talmo", "0x94C0", nullptr},  // TX1x without VID pads
      {"talmo", "0x9420", spi},      // TX10 with the ROM on its pads
      {"talmo", "0x9500", nullptr},  // TX17
      {"quessa", "0x9442", nullptr},
  };
  // Pads 0-3 and 17 (no VID or SPI pad on any of these chips); levels high
  // on pads 0, 2 and 17.
  constexpr uint32_t kPads = 0xF | 1u << 17;
  for (const Case& c : cases) {
    json changes = {{"pad_levels", "0x00020005"}};
    if (!c.rom_part.is_null()) changes["rom_part"] = c.rom_part;
    Board(c.chip, c.device, changes);
    EXPECT_EQ(Get(kY) & kPads, 0x20005u) << c.device << ": power-on, nothing driven";

    // Pads 0 and 1 driven against the board; 2 and 3 under GPIO control as
    // inputs; 17 enabled but not under GPIO control.
    Set(kMask, 0xF);
    Set(kEnable, 0x3 | 1u << 17);
    Set(kA, 0x2);
    EXPECT_EQ(Get(kY) & kPads, 0x20006u) << c.device;
    Set(kY, 0);
    EXPECT_EQ(Get(kY) & kPads, 0x20006u) << c.device << ": the input register ignores writes";
    if (!c.rom_part.is_null()) {
      EXPECT_EQ(Get(kY) & 1u << 8, 1u << 8) << "the ROM's data in reads its pull-up";
    }
  }
}

TEST_F(ChipPads, VidPadsKeepTheirOwnLevelsWhateverTheBoardLevels) {
  struct Case {
    const char* chip;
    const char* device;
    const char* levels;
    int pad18;
  };
  const Case cases[] = {
      {"talmo", "0x9500", "0x0", 1},
      {"talmo", "0x9500", "0xFFFFFFFF", 0},
      {"quessa", "0x9442", "0x0", 1},
      {"quessa", "0x9442", "0xFFFFFFFF", 0},
  };
  // Pads 21, 15 and 20 read their pull-ups while undriven; pad 18 reads
  // pad18_level, not its bit of pad_levels.
  constexpr uint32_t kVidPads = 1u << 21 | 1u << 18 | 1u << 15 | 1u << 20;
  for (const Case& c : cases) {
    Board(c.chip, c.device, {{"pad_levels", c.levels}, {"pad18_level", c.pad18}});
    const uint32_t expected = (1u << 21 | 1u << 15 | 1u << 20) | (c.pad18 != 0 ? 1u << 18 : 0);
    EXPECT_EQ(Get(kY) & kVidPads, expected) << c.device << " " << c.levels;
  }
}

}  // namespace
