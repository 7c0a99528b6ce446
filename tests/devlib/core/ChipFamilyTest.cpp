// Chip generations by device ID, as one table of boundary IDs.

#include "devlib/core/CChipFamily.h"

#include <gtest/gtest.h>

#include <string>

#include "DevlibFixtures.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

using devlib_test::FakeGraphicsDevice;
using testing_support::AdapterMachine;
using testing_support::InstalledMachine;

namespace {

// One bit per predicate, so each device's answer becomes a single mask.
constexpr unsigned TX10 = 1 << 0, TX17 = 1 << 1, S9590 = 1 << 2, G9580 = 1 << 3, G94C0 = 1 << 4, G95C0 = 1 << 5,
                   TN20 = 1 << 6, PRE = 1 << 7, DUVOL = 1 << 8, TX20 = 1 << 9, TX23 = 1 << 10, G9540 = 1 << 11,
                   TX2X = 1 << 12;

unsigned Groups(const devlib::CChipFamily& f) {
  // Comparing the whole mask checks that the expected predicates are true and that every other one
  // is false.
  return (f.IsTX10() ? TX10 : 0u) | (f.IsTX17() ? TX17 : 0u) | (f.IsId9590Subset() ? S9590 : 0u) |
         (f.IsId9580Group() ? G9580 : 0u) | (f.IsId94C0Group() ? G94C0 : 0u) | (f.IsId95C0Group() ? G95C0 : 0u) |
         (f.IsTN20() ? TN20 : 0u) | (f.IsPreTX1x() ? PRE : 0u) | (f.IsDuvolBoard() ? DUVOL : 0u) |
         (f.IsTX20() ? TX20 : 0u) | (f.IsTX23() ? TX23 : 0u) | (f.IsId9540Group() ? G9540 : 0u) |
         (f.IsTX2x() ? TX2X : 0u);
}

TEST(ChipFamily, BoundaryIds) {
  // IDs sit at group edges. For example, 0x941F is TX10 while 0x9420 is only PRE. 0x9591 is S9590
  // without G9580, while 0x9592 is G9580 without S9590.
  const std::pair<uint16_t, unsigned> cases[] = {
      {0x7140, PRE},          {0x72FF, PRE},          {0x93FF, PRE},          {0x9400, TX10},
      {0x941F, TX10},         {0x9420, PRE},          {0x943F, PRE},          {0x9440, TX20 | TX2X | PRE},
      {0x947F, TX20 | TX2X | PRE}, {0x9480, TX23 | TX2X | PRE}, {0x94BF, TX23 | TX2X | PRE}, {0x94C0, G94C0},
      {0x94DF, G94C0},        {0x94E0, PRE},          {0x9500, TX17},         {0x950F, TX17 | DUVOL},
      {0x951F, TX17},         {0x9520, PRE},          {0x9540, G9540 | TX2X | PRE}, {0x957F, G9540 | TX2X | PRE},
      {0x9580, G9580},        {0x9590, G9580},        {0x9591, S9590},        {0x9592, G9580},
      {0x9593, S9590},        {0x9595, G9580},        {0x9596, S9590},        {0x9599, S9590},
      {0x959A, G9580},        {0x959F, G9580},        {0x95A0, PRE},          {0x95C0, G95C0},
      {0x95DF, G95C0},        {0x9610, TN20},         {0x9617, TN20},         {0x9618, PRE},
  };
  for (const auto& [id, groups] : cases) {
    InstalledMachine m = AdapterMachine(R"({"device": "0x9400"})");
    // Overwrites the 2 bytes at config offset 0x02 of the machine, which was built as 0x9400, with
    // the case's ID.
    m->pci().Find(1, 0)->SetRaw(0x02, id, 2);
    FakeGraphicsDevice device;
    EXPECT_EQ(Groups(devlib::CChipFamily(&device)), groups) << std::hex << id;
  }
}

TEST(ChipFamily, DuvolSecondaryChipReadsTheSubclass) {
  for (const auto& [id, klass, secondary] :
       {std::tuple{0x950F, 0x038000, true}, std::tuple{0x950F, 0x030000, false}, std::tuple{0x9500, 0x038000, false}}) {
    InstalledMachine m =
        AdapterMachine("{\"device\": " + std::to_string(id) + ", \"class\": " + std::to_string(klass) + "}");
    FakeGraphicsDevice device;
    EXPECT_EQ(devlib::CChipFamily(&device).IsDuvolSecondaryChip(), secondary) << id << " " << klass;
  }
}

}  // namespace
