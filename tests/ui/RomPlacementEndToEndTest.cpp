// Placing the ROM BARs that the firmware left without an address, as a user
// meets it: two adapters below one bridge, and each must still answer with
// its own BIOS, not with the other's registers.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/AdapterMachines.h"
#include "support/BridgedAdapters.h"
#include "support/RunVelmoran.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"

using namespace testing_support;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Bios(uint16_t device, const std::string& partNumber) {
  return tools::BiosImageBuilder()
      .BiosSize(0x8000)
      .ImageSize(kBridgedRomSize)
      .DeviceId(device)
      .PartNumber(partNumber)
      .Build();
}

TEST(RomPlacementEndToEnd, SideBySideAdaptersEachShowTheirOwnRom) {
  TempDir dir;
  const Bytes first = Bios(0x5460, "113-A5460-001");
  const Bytes second = Bios(0x5B60, "113-A5B60-002");
  const auto machine = SideBySideAdapters(dir, Rom(0x5460, 0x3000, first), Rom(0x5B60, 0x3001, second));

  const RunResult list = RunVelmoran({"-i"}, dir.path(), machine);
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_NE(list.output.find("   0    01 00 5460 Qel TX03 5460   M25P10/C         20000 pass 113-A5460-001  \n"),
            std::string::npos)
      << list.output;
  EXPECT_NE(list.output.find("   1    01 08 5B60 Qel TX03 5B60   M25P10/C         20000 pass 113-A5B60-002  \n"),
            std::string::npos)
      << list.output;

  for (const auto& [adapter, rom] : {std::pair{"0", &first}, std::pair{"1", &second}}) {
    const RunResult saved = RunVelmoran({"-s", adapter, "saved.rom", "20000"}, dir.path(), machine);
    EXPECT_EQ(saved.exit_code, 0) << saved.output;
    EXPECT_EQ(FileBytes(dir / "saved.rom"), *rom) << "adapter " << adapter;
  }
}

}  // namespace
