#include "sim/board/ChipKinds.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

// Each device ID belongs to one family at most: the rows' ranges never
// overlap, and every ID of a range is found in its own family.
TEST(ChipKinds, FamiliesOwnTheirDeviceIdsAlone) {
  for (uint32_t id = 0; id <= 0xFFFF; ++id) {
    int owners = 0;
    const char* owner = "none";
    for (const ChipFamily& family : ChipFamilies()) {
      for (const DeviceRange& range : family.devices) {
        if (id >= range.first && id <= range.last) {
          ++owners;
          owner = family.name;
        }
      }
    }
    ASSERT_LE(owners, 1) << std::hex << id;
    ASSERT_EQ(ChipFamilyOf(static_cast<uint16_t>(id)), owner) << std::hex << id;
  }
}

TEST(ChipKinds, TheRowsDecideTheModelAndTheMessage) {
  AdapterConfig adapter;
  const Clock clock;
  EXPECT_NE(MakeChip(adapter, 0x9402, clock), nullptr);  // tx04
  EXPECT_EQ(MakeChip(adapter, 0x7A7A, clock), nullptr);  // pontil: its registers come with the ROM part
  adapter.chip = "tx02";
  EXPECT_NE(MakeChip(adapter, 0x7A7A, clock), nullptr);
  adapter.chip = "tx05";
  try {
    MakeChip(adapter, 0x9402, clock);
    FAIL() << "accepted";
  } catch (const MachineFileError& error) {
    EXPECT_STREQ(error.what(),
                 "chip \"tx05\" is not one of tx04, tx03, tx02, tx01, vanta128, vantapro, kento, pontil, dorvo, "
                 "talmo, quessa, none");
  }
}

}  // namespace
}  // namespace sim
