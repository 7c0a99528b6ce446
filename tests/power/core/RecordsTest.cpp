// The hardware manager's records: the caps array, the power state's hardware
// area, the chip identity and the back-end rows.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "power/support/FakeKeciHost.h"
#include "power/core/KHM_AsicIdentity.h"
#include "power/KHM_BackEnds.h"
#include "power/core/KHM_HwMgr.h"

namespace {

// Cap n is bit n % 32 of word n / 32. For example, cap 45 is bit 13 of word 1. Setting a cap
// leaves the other word at 0, and unsetting it clears both words again.
TEST(PlatformCaps, EachCapIsItsOwnBitAcrossBothWords) {
  for (uint32_t n : {0u, 31u, 32u, 45u, 63u}) {
    uint32_t caps[KHM_PlatformCapsWords] = {};
    KHM_SetCap(caps, n);
    EXPECT_EQ(KHM_CapEnabled(caps, n), 1u) << n;
    EXPECT_EQ(caps[n / 32], 1u << (n % 32)) << n;
    EXPECT_EQ(caps[1 - n / 32], 0u) << n;
    KHM_UnsetCap(caps, n);
    EXPECT_EQ(caps[0] | caps[1], 0u) << n;
  }
  uint32_t caps[KHM_PlatformCapsWords + 1] = {0, 0, 0xFFFFFFFF};  // a cap past the array is neither read nor set
  // Cap 64 reads as 0 even though the word after the array is all ones, and setting it leaves
  // words 0 and 1 at zero.
  EXPECT_EQ(KHM_CapEnabled(caps, 64), 0u);
  KHM_SetCap(caps, 64);
  EXPECT_EQ(caps[0] | caps[1], 0u);
}

// The library's extension size equals sizeof(KHM_HwMgr). A power state is allocated as the generic
// part up to hardware plus the back end's byte count. Its hardware area starts 8-aligned, and its
// last word lies inside the block.
TEST(PowerState, CallersAllocateTheGenericPartAndTheBackEndsState) {
  EXPECT_EQ(KHM_GetExtensionSize(), sizeof(KHM_HwMgr));
  constexpr uint32_t kHardwareBytes = 40;
  void* block = std::calloc(1, offsetof(KT_PowerState, hardware) + kHardwareBytes);
  auto* state = static_cast<KT_PowerState*>(block);
  auto* hardware = reinterpret_cast<uint32_t*>(state->hardware);
  hardware[0] = KhwTX10_Magic;
  hardware[kHardwareBytes / 4 - 1] = 7;  // the last word belongs to the block
  EXPECT_EQ(reinterpret_cast<uintptr_t>(state->hardware) % 8, 0u);
  std::free(block);
}

// Each device ID gives an index into the ASIC table, and the identity call-out turns it into a
// family and revision. Vendor 0x1002 gives index 0 and family 0, yet 0x9591 keeps revision 81
// under both vendors.
TEST(AsicIdentity, DeviceIdsGiveFamilyAndRevision) {
  struct Case {
    uint16_t vendor, device;
    uint32_t index, family, revision;
  };
  const Case cases[] = {
      {0x1F3C, 0x950F, 12, 71, 41}, {0x1F3C, 0x9591, 11, 71, 81}, {0x1F3C, 0x95C5, 10, 71, 61},
      {0x1F3C, 0x9610, 34, 0, 0},   {0x1F3C, 0x9617, 34, 0, 0},   {0x1F3C, 0x9618, 0, 0, 0},
      {0x1F3C, 0x9400, 6, 70, 0},   {0x1F3C, 0x943F, 6, 70, 0},
      {0x1F3C, 0x9440, 13, 81, 0},  {0x1F3C, 0x957F, 15, 81, 0},  {0x1F3C, 0x9587, 7, 71, 0},
      {0x1F3C, 0x94C0, 8, 71, 0},   {0x1002, 0x9591, 0, 0, 81},   {0x1002, 0x9400, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LookupAsicIndex(c.vendor, c.device), c.index) << std::hex << c.device;
    power_test::FakeKeciHost host;  // any identity through the call-out
    host.vendorId = c.vendor;
    host.deviceId = c.device;
    KHM_InitInfo info;
    // Filling the struct with 0xFF first makes any field the call-out leaves unwritten fail its
    // check.
    std::memset(&info, 0xFF, sizeof info);
    ASSERT_EQ(KECI_GetAsicInfo(nullptr, &info), KT_Result_OK);
    EXPECT_EQ(info.chipId, c.device);
    EXPECT_EQ(info.chipFamily, c.family) << std::hex << c.device;
    EXPECT_EQ(info.hwRevision, c.revision) << std::hex << c.device;
    EXPECT_EQ(info.softKinetraTable, nullptr);
    EXPECT_EQ(info.softKinetraTableSize, 0u);
  }
}

// Each family maps to one back-end row: 71 and 72 share TX1x, and 81 and 82 share TX20. Families 0
// and 73 have no row. The dummy back end has its own row and does have an initialize function.
TEST(BackEnds, EachFamilyHasOneRowAndUnbuiltBackEndsAreEmpty) {
  struct Case {
    uint32_t family;
    const char* name;
    bool built;
  };
  for (const Case& c : {Case{70, "TX10", true}, Case{71, "TX1x", true}, Case{72, "TX1x", true},
                        Case{75, "TN20", true}, Case{81, "TX20", true}, Case{82, "TX20", true}}) {
    const KHM_BackEnd* backEnd = KHM_FindBackEnd(c.family);
    ASSERT_NE(backEnd, nullptr) << c.family;
    EXPECT_STREQ(backEnd->name, c.name);
    EXPECT_EQ(backEnd->initialize != nullptr, c.built) << c.family;
  }
  EXPECT_EQ(KHM_FindBackEnd(0), nullptr);
  EXPECT_EQ(KHM_FindBackEnd(73), nullptr);
  EXPECT_STREQ(KHM_DummyBackEnd()->name, "Dummy");
  EXPECT_NE(KHM_DummyBackEnd()->initialize, nullptr);
}

}  // namespace
