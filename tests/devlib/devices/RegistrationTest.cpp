// The device IDs registered before main: 168 with the Talmo creator, 128
// with the Quessa creator; and the enumerator's choice between the registry
// and its fixed ranges, end to end.

#include <gtest/gtest.h>

#include <fstream>

#include "FamilyMachines.h"
#include "devlib/core/CGraphicsDeviceRegistry.h"
#include "devlib/devices/RegisterGraphicsDevices.h"
#include "support/AdapterMachines.h"
#include "support/RunVelmoran.h"
#include "support/TempDir.h"

using devlib::CGraphicsDeviceRegistry;
using devlib_test::FamilyAdapterText;

namespace {

// Counts each family's creator across the whole 16-bit ID space, then checks the registry at the
// edges of its ID ranges.
TEST(Registration, KnownIdsHaveTheirFamilysCreator) {
  // ASSERT rather than EXPECT, so a wrong registration total stops the test before the scan of
  // every ID.
  ASSERT_EQ(devlib::RegisterGraphicsDevices, 296);
  const CGraphicsDeviceRegistry& registry = *CGraphicsDeviceRegistry::Instance();
  int talmo = 0, quessa = 0;
  // The counter is 32-bit so that the loop can end: a uint16_t would wrap from 0xFFFF back to 0
  // and never fail `id <= 0xFFFF`.
  for (uint32_t id = 0; id <= 0xFFFF; ++id) {
    const auto creator = registry.Find(static_cast<uint16_t>(id));
    // Each comparison adds 0 or 1, so an ID with no creator, or with some other creator, counts
    // toward neither family.
    talmo += creator == devlib::CreateTalmoGraphicsDevice;
    quessa += creator == devlib::CreateQuessaGraphicsDevice;
  }
  EXPECT_EQ(talmo, devlib::kRegisteredTalmoIds);
  EXPECT_EQ(quessa, devlib::kRegisteredQuessaIds);
  // Pairs sit at range edges: a last registered ID then the first unregistered one, e.g. 0x941F
  // gives Talmo and 0x9420 gives nullptr, 0x9617 Talmo and 0x9618 nullptr.
  const std::pair<uint16_t, devlib::GraphicsDeviceCreator> cases[] = {
      {0x9400, devlib::CreateTalmoGraphicsDevice},  {0x941F, devlib::CreateTalmoGraphicsDevice},
      {0x9420, nullptr},                            {0x9440, devlib::CreateQuessaGraphicsDevice},
      {0x945F, devlib::CreateQuessaGraphicsDevice}, {0x9460, nullptr},
      {0x94BF, devlib::CreateQuessaGraphicsDevice}, {0x94C0, devlib::CreateTalmoGraphicsDevice},
      {0x94E0, nullptr},                            {0x955F, devlib::CreateQuessaGraphicsDevice},
      {0x9560, nullptr},                            {0x959F, devlib::CreateTalmoGraphicsDevice},
      {0x95DF, devlib::CreateTalmoGraphicsDevice},  {0x9610, devlib::CreateTalmoGraphicsDevice},
      {0x9617, devlib::CreateTalmoGraphicsDevice},  {0x9618, nullptr},
      {0x7142, nullptr},
  };
  // The stream is set to hex, so a failing case prints the ID the way the table writes it.
  for (const auto& [id, creator] : cases) EXPECT_EQ(registry.Find(id), creator) << std::hex << id;
}

TEST(Registration, EnumeratorTakesTheRegistryThenItsFixedRanges) {
  testing_support::TempDir dir;
  // 9610 only through the registry, 9420 and 9460 only through the fixed
  // ranges, 9560 through neither; 7142 is a Dorvo board; 01:04.1 is a
  // second function, never probed.
  const std::string second = FamilyAdapterText("talmo", 0x9400, 4, R"({"address": "01:04.1"})");
  // The third argument of FamilyAdapterText is the slot, so the device number is slot × 8, e.g.
  // slot 5 gives DN:40 below.
  const std::string machine = testing_support::PlatformText(
      "{}", testing_support::ListOf({FamilyAdapterText("talmo", 0x9610, 0), FamilyAdapterText("talmo", 0x9420, 1),
                                     FamilyAdapterText("quessa", 0x9460, 2), FamilyAdapterText("quessa", 0x9560, 3),
                                     second, FamilyAdapterText("dorvo", 0x7142, 5)}));
  // The temporary stream is flushed and closed at the end of this statement, before the probe
  // reads the file.
  std::ofstream(dir / "machine.json") << machine;
  const auto r = testing_support::RunProgram(DEVLIB_PROBE, {"init", "walk"}, dir.path(), dir / "machine.json");
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  // Slot 3 (9560, DN:24) and the second function are absent, and the remaining adapters are
  // numbered 0 to 3 in slot order.
  EXPECT_EQ(r.output,
            "init 1 []\n"
            "adapter 0 9610 VendorID: 0x1F3C DeviceID: 0x9610 SubsystemID: 0x0000 (BN:1, DN:0)\n"
            "adapter 1 9420 VendorID: 0x1F3C DeviceID: 0x9420 SubsystemID: 0x0000 (BN:1, DN:8)\n"
            "adapter 2 9460 VendorID: 0x1F3C DeviceID: 0x9460 SubsystemID: 0x0000 (BN:1, DN:16)\n"
            "adapter 3 7142 VendorID: 0x1F3C DeviceID: 0x7142 SubsystemID: 0x0000 (BN:1, DN:40)\n"
            "end\n");
}

}  // namespace
