#pragma once
// The TX1x back end's tests' fixture: talmo adapters of revision 0 (0x94C0,
// one clock-info entry per state) and 41 (0x9500, three) started through the
// KT_ and KHM_ entry points and the device-library host, with their power
// states read, and access to the chip's registers and the back end's state.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "power/support/LibraryFixture.h"
#include "power/support/PowerBoard.h"
#include "power/support/ReaderBios.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/core/KHM_Tables.h"
#include "power/KT_Instance.h"
#include "power/backends/tx1x/KhwTX1x.h"
#include "tools/QupaDataTables.h"

namespace power_test::tx1x {

using namespace tools::qupa;
using power_test::Device;
using power_test::Machine;
using power_test::Slot;

constexpr uint16_t kBoot = 1 << 3;
constexpr uint32_t kDcModeReported = 1 << 5;  // platform flag of cap 25
constexpr uint8_t kGen2 = KhwTX1x_LevelFlagPCIeGen2;

// Revision 0: a boot state and two states around the gen-2 voltage, all with
// PCI Express gen 2 in the table but the last.
KinetraTable OneEntryStates();
// Revision 41: one state of three levels; the table's gen-2 flags stay.
KinetraTable ThreeEntryStates();
// With the divider table 60 of the readers' BIOS (reference divider 2) on
// revision 41 only.
std::vector<uint8_t> Bios(uint16_t device, const KinetraTable& states);

// Table 60 answers post divider 7 with an odd feedback divider: every clock
// runs its VCO at 9 times the clock, through reference divider 2 + 1; above
// revision 40 the feedback divider is halved, and the step keeps its low 8
// bits.
inline uint32_t StepPart1(uint32_t vco) { return 0x43u | ((vco * 3 / 2700) >> 1 & 0xFF) << 8 | 2u << 16 | 192u << 19; }

class Tx1x : public power_test::LibraryFixture {
 protected:
  void Start(Slot slot, std::optional<std::vector<uint8_t>> image = std::nullopt) {
    slot_ = slot;
    if (!image) image = slot == power_test::kTx1x ? Bios(0x94C0, OneEntryStates()) : Bios(0x9500, ThreeEntryStates());
    bios_.emplace(slot, *image);
    power_test::Select(slot);
    power_test::LogAssertions();
    StartLibrary();
  }
  static KhwTX1xPowerState Hw(const KT_PowerState* state) {
    KhwTX1xPowerState hardware;
    std::memcpy(&hardware, state->hardware, sizeof hardware);
    return hardware;
  }
  static void SetHw(KT_PowerState* state, const KhwTX1xPowerState& hardware) {
    std::memcpy(state->hardware, &hardware, sizeof hardware);
  }
  KHM_PerformanceLevel Level(const KT_PowerState* state, uint32_t index) {
    KHM_PerformanceLevel level{};
    EXPECT_EQ(KHM_GetPerformanceLevel(hwMgr_, state->hardware, 0, index, &level), KT_Result_OK);
    return level;
  }
  void Write(uint32_t offset, uint32_t value) { Device(slot_).WriteReg32(offset, value); }
  uint32_t Read(uint32_t offset) { return Device(slot_).ReadReg32(offset); }
  uint32_t ReadIndexed(uint32_t indexOffset, uint32_t index) {
    Write(indexOffset, index);
    return Read(indexOffset + 4);
  }
  void WriteIndexed(uint32_t indexOffset, uint32_t index, uint32_t value) {
    Write(indexOffset, index);
    Write(indexOffset + 4, value);
  }
  KhwTX1xPrivate& Private() { return *static_cast<KhwTX1xPrivate*>(hwMgr_->pBackEndPrivateData); }
  // Caps decide at construction which items a table keeps.
  void Rebuild(const KHM_MasterTableHeader& list, KHM_RuntimeTable& table) {
    ASSERT_EQ(KHM_DestroyTable(hwMgr_, &table), KT_Result_OK);
    ASSERT_EQ(KHM_ConstructTable(hwMgr_, &list, &table), KT_Result_OK);
  }
  void Run(KHM_TableFunction function, const void* input = nullptr) {
    EXPECT_EQ(function(hwMgr_, input, nullptr, nullptr, KT_Result_OK), KT_Result_OK);
  }

  Slot slot_ = power_test::kTx1x;
  std::optional<power_test::ScopedBios> bios_;
};

}  // namespace power_test::tx1x
