// The device-creator registry with creators of the tests' own: an unknown
// ID, a replaced creator, and a creator that throws.

#include "devlib/core/CGraphicsDeviceRegistry.h"

#include <gtest/gtest.h>

#include "DevlibFixtures.h"
#include "devlib/core/CToolException.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

using devlib_test::FakeGraphicsDevice;
using testing_support::AdapterMachine;
using testing_support::InstalledMachine;

namespace {

// MakeFake adds 1 per call and MakeOther adds 100, so the count shows which creator ran.
// g_registerBase records the regLo argument passed to MakeFake.
int g_calls = 0;
uint32_t g_registerBase = 0;

std::unique_ptr<devlib::CGraphicsDevice> MakeFake(uint8_t bus, uint8_t devfn, uint32_t regLo, uint32_t, uint32_t,
                                                  uint32_t, uint16_t) {
  ++g_calls;
  g_registerBase = regLo;
  return std::make_unique<FakeGraphicsDevice>(bus, devfn, regLo);
}

std::unique_ptr<devlib::CGraphicsDevice> MakeOther(uint8_t, uint8_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                                   uint16_t) {
  g_calls += 100;
  return nullptr;
}

std::unique_ptr<devlib::CGraphicsDevice> MakeThrowing(uint8_t, uint8_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                                      uint16_t) {
  throw devlib::CToolException("no such board");
}

// An unknown ID gives null without calling any creator. The fake reads device ID 0x9400 from the
// adapter machine. Registering the same ID again replaces the creator without adding an entry, so
// size stays 1. The creator's exception comes out of Create unchanged.
TEST(Registry, CreatesByIdReplacesAndPassesExceptions) {
  InstalledMachine m = AdapterMachine(R"({"device": "0x9400"})");
  devlib::CGraphicsDeviceRegistry registry;
  g_calls = 0;
  EXPECT_EQ(registry.Create(0x1234, 1, 0, 0xFD000000, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(g_calls, 0);

  registry.Register(0x1234, MakeFake);
  auto device = registry.Create(0x1234, 1, 0, 0xFD000000, 0, 0, 0, 0xE000);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetDeviceID(), 0x9400);
  EXPECT_EQ(g_registerBase, 0xFD000000u);

  registry.Register(0x1234, MakeOther);  // the later registration wins
  g_calls = 0;
  EXPECT_EQ(registry.Create(0x1234, 1, 0, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(g_calls, 100);
  EXPECT_EQ(registry.size(), 1u);

  registry.Register(0x4321, MakeThrowing);
  try {
    registry.Create(0x4321, 1, 0, 0, 0, 0, 0, 0);
    FAIL() << "no exception";
  } catch (const devlib::CToolException& e) {
    EXPECT_STREQ(e.what(), "no such board");
  }
}

}  // namespace
